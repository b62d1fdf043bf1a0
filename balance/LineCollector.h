// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// Collects the bytes of one balance line up to CR LF, byte by byte.
//
// A line counts only if it began at a line boundary. Bytes thrown away unread (the clearing before
// each line) may end in the middle of a line; its tail would otherwise read as a weight of its
// own ("ST,+00012.345  g" cut to "2.345  g" reads 2.345), so after such a discard the collector
// drops everything up to the next CR LF and delivers that as a Fragment, not as a Line.
//
// A balance on the wrong baud rate or one that never sends CR LF cannot grow the line without
// bound: once more than kMaxLineLength characters have arrived without CR LF, they are dropped as
// Overlong and the collector resumes at the next line boundary.
class LineCollector {
public:
    static constexpr int kMaxLineLength = 256; // characters before the closing CR LF

    enum class Result {
        Pending,  // the line goes on
        Line,     // a complete line: take it with takeLine()
        Fragment, // the end of a line whose beginning was thrown away: takeLine() has it
        Overlong  // too long without CR LF: takeLine() has the dropped bytes
    };

    Result add(char byte);

    // The bytes of the line, fragment or dropped text just completed, CR LF included; the collector
    // starts afresh.
    QByteArray takeLine();

    // Adds `bytes` and hands each complete line (CR LF included) to `onLine`, which returns false
    // to leave the rest unread; fragments and overlong texts are dropped, as the reader drops them.
    template <typename OnLine>
    void addLines(const QByteArray &bytes, OnLine &&onLine) {
        for (const char byte : bytes) {
            const Result result = add(byte);
            if (result == Result::Pending)
                continue;
            const QByteArray line = takeLine();
            if (result == Result::Line && !onLine(line))
                return;
        }
    }

    // Throws away the bytes collected so far together with `unread`, bytes that arrived but are
    // not looked at. The collector notes whether the stream now stands at a line boundary.
    void discard(const QByteArray &unread);

    // Forget everything; the next byte starts a line.
    void restartAtBoundary();
    // Forget everything; the stream may stand inside a line (a port just opened on a balance that
    // is already sending), so everything up to the next CR LF is a Fragment.
    void restartMidLine();

    const QByteArray &collected() const { return _buffer; }
    bool atLineStart() const { return _synced; }

private:
    QByteArray _buffer;
    QByteArray _completed;
    bool _synced = true; // the bytes in _buffer began at a line boundary
};
