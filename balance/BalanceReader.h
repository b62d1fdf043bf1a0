// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "balance/BalanceProtocols.h"
#include "balance/BalanceReading.h"
#include "balance/SerialSettings.h"

#include <QObject>
#include <QSerialPort>

#include <condition_variable>
#include <memory>
#include <mutex>

// Reads the balance: an object that lives on a thread of its own (BalanceLink gives it one),
// waits on the port in that thread's event loop, cuts the bytes into lines, reads each line under
// the protocol and emits the typed reading. It never waits for anyone: receivers on other threads
// get each reading through a queued signal, in order, so a busy window loses no line and shows the
// newest one once it is free. It touches no widget and knows nothing of measurements.
//
// Bytes of a line that is still arriving are left to gather for about the time the rest of the line
// takes at the port's speed (judged by the last line) before the reader looks again, so a balance
// that sends one byte at a time wakes it about twice per line, not once per byte. The pause ends
// at once when the reader is told to stop. In request mode the balance speaks only when asked: the reader
// sends the command, waits for one answer, and asks again once the interval since the last request has
// passed. Only one request is ever outstanding; an answer that does not come within the time-out
// is reported as NoAnswer, and the next request waits at least the interval, longer after each
// further silence, so a balance that stopped answering is not flooded.
//
// Where the protocol has a serial number command, the reader asks it once after opening (in
// stream mode once the first whole line or a quiet port shows where lines begin, so the answer is
// not taken for the tail of a line). The answer, or a refusal, is taken out of the readings; a
// balance that never answers only never names itself: no reading waits for it.
class BalanceReader : public QObject {
    Q_OBJECT

public:
    // A port quiet this long after opening stands between lines: no balance pauses inside a line
    // (at 1200 baud a character takes 8 ms, a USB adapter holds bytes up to 16 ms).
    static constexpr int kQuietBeforeLineMs = 50;
    // The longest pause for the bytes of a line that is still arriving.
    static constexpr int kMaxGatherMs = 50;
    // How long a CR waits for an LF before it ends its line alone.
    static constexpr int kLineEndWaitMs = 20;
    // The shortest pause between an answer and the next request.
    static constexpr int kPauseAfterAnswerMs = 10;
    // The longest wait between requests to a balance that keeps silent.
    static constexpr int kMaxSilentWaitMs = 5000;

    explicit BalanceReader(const SerialSettings &settings, QObject *parent = nullptr);
    ~BalanceReader() override;

    const SerialSettings &settings() const { return _settings; }

    // On the reader's thread: opens the port and begins reading. In stream mode the first line
    // counts only from the first line end on, unless the port stays quiet kQuietBeforeLineMs
    // first (a balance that prints once, when stable or at its print key).
    void open();
    // On the reader's thread: stops reading and closes the port.
    void close();
    // From any thread: ends a pause for a line's bytes at once; the thread is about to stop.
    void interrupt();

signals:
    void readingArrived(const BalanceReading &reading);
    // The balance said its serial number.
    void serialNumberArrived(const QString &serialNumber);
    // The port does not open, or failed while reading (the cable was pulled): the reader has
    // stopped. `error` is the system's description.
    void portFailed(const QString &error);

private:
    struct Session;

    void onReadyRead();
    void onErrorOccurred(QSerialPort::SerialPortError error);
    void onQuietAfterOpening();
    void onLineEndWait();
    void sendRequest();
    // Sends the serial number command, once per opening, where the protocol has one.
    void askSerialNumber();
    // Whether `raw` answers the serial number command (then it is no reading).
    bool takeSerialNumberAnswer(const QByteArray &raw);
    void onAnswerTimeout();
    void takeLine(const QByteArray &raw);
    void fail(const QString &error);
    bool requestMode() const { return _settings.requestMode(); }
    // Waits up to `ms` for the rest of a line, unless interrupted.
    void gather(int ms);
    int gatherMs(qsizetype bytesOfLine) const;

    SerialSettings _settings;
    BalanceLineFormat _format;
    std::unique_ptr<Session> _session; // exists while the port is open, on the reader's thread
    qsizetype _lastLineLength = 20;    // bytes of the last whole line, line end included

    std::mutex _pauseMutex;
    std::condition_variable _pauseEnd;
    bool _interrupted = false;
};
