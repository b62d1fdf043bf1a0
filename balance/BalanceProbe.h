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
    // Request mode: no answer within the time-out.
    void noAnswer();
    // The port failed while the test ran (cable pulled); the test has stopped.
    void failed(const QString &error);

private:
    void onReadyRead();
    void takeLine(const QByteArray &raw);
    void sendRequest();
    void onAnswerTimeout();

    SerialSettings _settings;
    BalanceLineFormat _format;
    QSerialPort _port;
    LineCollector _collector;
    QTimer _lineEndWait;
    QTimer _nextRequest;
    QTimer _answerTimeout;
    QElapsedTimer _sinceRequest;
    int _silentRequests = 0;
};
