// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// Cuts a balance's byte stream into lines. CR LF, CR alone and LF alone each end a line, as
// balances can be set to send them; a line keeps the line end it arrived with.
//
// A CR at the end of what has arrived may be the first half of CR LF: the collector holds it until
// the next byte shows whether an LF follows, or until flush() says that none is coming.
//
// A line counts only if it began at a line boundary: a port opened while the balance is in the
// middle of a line would otherwise deliver its tail ("ST,+00012.345  g" cut to "2.345  g" reads
// 2.345) as a weight of its own, so after restartMidLine() everything up to the next line end is
// dropped. A balance on the wrong baud rate, or one that never ends its lines, cannot grow a line
// without bound: more than kMaxLineLength characters without a line end are dropped up to the next
// line end, and that line alone is lost.
class LineCollector {
public:
    static constexpr int kMaxLineLength = 256; // characters before the line end

    // Adds received bytes; calls onLine(line) for each complete line, line end included. onLine
    // returns false to leave the rest of `bytes` unread (it is dropped).
    template <typename OnLine>
    void add(const QByteArray &bytes, OnLine &&onLine) {
        for (const char byte : bytes) {
            if (!addByte(byte))
                continue;
            if (!onLine(takeLine()))
                return;
        }
    }

    // A CR held at the end of what arrived ends its line: onLine gets it, if it counts.
    template <typename OnLine>
    void flush(OnLine &&onLine) {
        if (flushPendingCr())
            onLine(takeLine());
    }

    // True while a CR waits for a possible LF.
    bool holdsCr() const { return _crPending; }
    // True while part of a line has arrived (a CR waiting for its LF included).
    bool midLine() const { return _crPending || !_buffer.isEmpty(); }
    // The bytes of the line so far.
    qsizetype bytesCollected() const { return _buffer.size() + (_crPending ? 1 : 0); }

    // Forget everything; the next byte starts a line.
    void restartAtBoundary();
    // Forget everything; the stream may stand inside a line, so everything up to the next line end
    // is dropped.
    void restartMidLine();

private:
    // True when a line that counts is complete: takeLine() has it.
    bool addByte(char byte);
    bool flushPendingCr();
    bool complete(const QByteArray &lineEnd);
    QByteArray takeLine();

    QByteArray _buffer;
    QByteArray _completed;
    bool _crPending = false;
    bool _synced = true; // the bytes in _buffer began at a line boundary
};
