// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "balance/BalanceProtocols.h"
#include "balance/LineCollector.h"
#include "balance/SerialSettings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QTimer>

// The setup dialog's live test: opens the port with the chosen settings on the calling thread and
// reports every line the balance sends, with how the chosen protocol reads it. Unlike the weighing
// reader it drops no line in between, so a technician sees the balance's whole stream; in request
// mode it asks as the weighing reader does, one request at a time, backing off from silence.
// Where the protocol has a serial number command it asks that once after opening, as the weighing
// reader does (in stream mode at a line boundary, so the answer is not taken for the cut first
// line), and the technician sees whether the balance can name itself.
class BalanceProbe : public QObject {
    Q_OBJECT

public:
    explicit BalanceProbe(QObject *parent = nullptr);
    ~BalanceProbe() override;

    // Opens the port and begins; false (with errorString) when the port does not open. A running
    // test is stopped first.
    bool start(const SerialSettings &settings);
    void stop();
    bool running() const { return _port.isOpen(); }
    QString errorString() const { return _port.errorString(); }

signals:
    // One complete line, read under the protocol (the reading holds the raw line); the first
    // fragment after opening and overlong text are not lines.
    void lineRead(const BalanceReading &reading);
    // The balance answered the serial number command: with its number, or (empty) without one.
    // The answer's line is reported here instead of by lineRead.
    void serialNumberAnswered(const QByteArray &raw, const QString &serialNumber);
    // Request mode: no answer within the time-out.
    void noAnswer();
    // The port failed while the test ran (cable pulled); the test has stopped.
    void failed(const QString &error);

private:
    void onReadyRead();
    void takeLine(const QByteArray &raw);
    void sendRequest();
    void onAnswerTimeout();
    void askSerialNumber();

    SerialSettings _settings;
    BalanceLineFormat _format;
    QSerialPort _port;
    LineCollector _collector;
    QTimer _lineEndWait;
    QTimer _nextRequest;
    QTimer _answerTimeout;
    QTimer _quietAfterOpening;
    QElapsedTimer _sinceRequest;
    int _silentRequests = 0;
    QByteArray _serialNumberCommand;
    bool _serialNumberAsked = false;
    bool _serialNumberPending = false;
};
