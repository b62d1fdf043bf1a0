// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "balance/LineCollector.h"
#include "balance/LineParsers.h"

#include <QChar>
#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <functional>

// The worker side of a balance reader: lives on the reader's thread beside its open port and is
// driven by that thread's event loop, so it waits on the port without polling.
//
// Per line: throw away what arrived since the previous line, collect one line up to CR LF, read it
// under the protocol, hand the reading over (the hand-off returns once the user-interface thread
// has shown it, or false when the reader is told to stop), pause 10 ms, start over.
//
// In request mode the balance speaks only when asked: the reader sends the command, waits for one
// answer line, and asks again once the interval since the last request has passed. Only one
// request is ever outstanding; an answer that does not come within the time-out is handed over as
// NoAnswer and the next request waits at least the interval, longer after each further silence,
// so a balance that stopped answering is not flooded.
class BalanceLineReader : public QObject {
    Q_OBJECT

public:
    // Hands a reading, or a reading error, to the user-interface thread and waits for it; false
    // when the reader was told to terminate meanwhile.
    using HandOff = std::function<bool(const BalanceReading &reading, bool readingError)>;

    struct Request {
        QByteArray command; // sent with CR LF; empty: the balance sends by itself
        int intervalMs = 500;
        int timeoutMs = 1000;
    };

    static constexpr int kPauseAfterLineMs = 10;
    // A port quiet this long after opening stands between lines: no balance pauses inside a line
    // (at 1200 baud a character takes 8 ms, a USB adapter holds bytes up to 16 ms).
    static constexpr int kQuietBeforeLineMs = 50;
    // The longest wait between requests to a balance that keeps silent.
    static constexpr int kMaxSilentWaitMs = 5000;

    BalanceLineReader(QSerialPort &port, QChar decimalSeparator, HandOff handOff, QObject *parent = nullptr);
    BalanceLineReader(QSerialPort &port, QChar decimalSeparator, BalanceProtocol protocol,
                      const Request &request, HandOff handOff, QObject *parent = nullptr);

    // Begins reading on a port that has just been opened; in stream mode the first line counts
    // only from the first line end on, unless the port stays quiet kQuietBeforeLineMs first (a
    // balance that prints once, when stable or at its print key).
    void start();

signals:
    // The reader has nothing more to do: a read failed or it was told to terminate.
    void finished();

private:
    void readWeightLine();
    void sendRequest();
    void onReadyRead();
    void onErrorOccurred(QSerialPort::SerialPortError error);
    void onAnswerTimeout();
    void onQuietAfterOpening();
    void handleLine(const QByteArray &line);
    void fail();
    void finish();
    bool requestMode() const { return !_request.command.isEmpty(); }

    QSerialPort &_port;
    QChar _decimalSeparator;
    BalanceProtocol _protocol = BalanceProtocol::Standard;
    Request _request;
    HandOff _handOff;
    LineCollector _collector;
    QTimer _pause;
    QTimer _answerTimeout;
    QTimer _quietAfterOpening;
    QElapsedTimer _sinceRequest;
    int _silentRequests = 0; // requests in a row that got no answer
    bool _collecting = false;
    bool _heardSinceOpening = false; // a byte arrived since start()
    bool _finished = false;
    bool _readingError = false; // cleared at the start of every line
};
