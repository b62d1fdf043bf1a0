// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/BalanceProbe.h"

#include "balance/BalanceLineReader.h"

#include <algorithm>

BalanceProbe::BalanceProbe(QChar decimalSeparator, QObject *parent)
    : QObject(parent)
    , _decimalSeparator(decimalSeparator) {
    _nextRequest.setSingleShot(true);
    _answerTimeout.setSingleShot(true);
    connect(&_nextRequest, &QTimer::timeout, this, &BalanceProbe::sendRequest);
    connect(&_answerTimeout, &QTimer::timeout, this, &BalanceProbe::onAnswerTimeout);
    connect(&_port, &QSerialPort::readyRead, this, &BalanceProbe::onReadyRead);
    connect(&_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (!_port.isOpen())
            return;
        if (error == QSerialPort::ReadError || error == QSerialPort::WriteError ||
            error == QSerialPort::ResourceError || error == QSerialPort::UnknownError) {
            const QString text = _port.errorString();
            stop();
            emit failed(text);
        }
    });
}

BalanceProbe::~BalanceProbe() {
    stop();
}

bool BalanceProbe::start(const SerialSettings &settings) {
    stop();
    _settings = settings;
    applySerialSettings(_port, settings);
    if (!_port.open(settings.requestMode() ? QIODevice::ReadWrite : QIODevice::ReadOnly))
        return false;
    _port.clear(QSerialPort::AllDirections);
    _silentRequests = 0;
    if (settings.requestMode()) {
        _collector.restartAtBoundary();
        sendRequest();
    } else {
        // As in the weighing windows: the port opens in the middle of a line.
        _collector.restartMidLine();
    }
    return true;
}

void BalanceProbe::stop() {
    _nextRequest.stop();
    _answerTimeout.stop();
    if (_port.isOpen())
        _port.close();
}

void BalanceProbe::onReadyRead() {
    _collector.addLines(_port.readAll(), [this](const QByteArray &raw) {
        const BalanceReading reading =
            readBalanceLine(_settings.protocol, QString::fromLatin1(raw), _decimalSeparator);
        if (_settings.requestMode() && _answerTimeout.isActive()) {
            _answerTimeout.stop();
            _silentRequests = 0;
            const int waited = static_cast<int>(_sinceRequest.elapsed());
            _nextRequest.start(
                std::max(BalanceLineReader::kPauseAfterLineMs, _settings.requestIntervalMs - waited));
        }
        emit lineRead(raw, reading);
        return _port.isOpen(); // a receiver may have stopped the test
    });
}

void BalanceProbe::sendRequest() {
    if (!_port.isOpen())
        return;
    _collector.restartAtBoundary();
    _port.write(_settings.requestCommand.toLatin1() + "\r\n");
    _sinceRequest.start();
    _answerTimeout.start(_settings.requestTimeoutMs);
}

void BalanceProbe::onAnswerTimeout() {
    ++_silentRequests;
    const int doubling = std::min(_silentRequests - 1, 6);
    const int wait = std::min(BalanceLineReader::kMaxSilentWaitMs,
                              std::max(_settings.requestIntervalMs, _settings.requestTimeoutMs) << doubling);
    _nextRequest.start(std::max(wait, _settings.requestIntervalMs));
    emit noAnswer();
}
