// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/BalanceProbe.h"

#include "balance/BalanceReader.h"

#include <algorithm>

BalanceProbe::BalanceProbe(QObject *parent)
    : QObject(parent) {
    _nextRequest.setSingleShot(true);
    _answerTimeout.setSingleShot(true);
    _lineEndWait.setSingleShot(true);
    connect(&_lineEndWait, &QTimer::timeout, this,
            [this] { _collector.flush([this](const QByteArray &line) { takeLine(line); }); });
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
    _format = lineFormatOf(settings);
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
    _lineEndWait.stop();
    if (_port.isOpen())
        _port.close();
}

void BalanceProbe::onReadyRead() {
    _lineEndWait.stop();
    _collector.add(_port.readAll(), [this](const QByteArray &raw) {
        takeLine(raw);
        return _port.isOpen(); // a receiver may have stopped the test
    });
    if (_collector.holdsCr())
        _lineEndWait.start(BalanceReader::kLineEndWaitMs);
}

void BalanceProbe::takeLine(const QByteArray &raw) {
    const BalanceReading reading = _format.read(raw);
    if (_settings.requestMode() && _answerTimeout.isActive() && reading.status != ReadingStatus::NotWeight &&
        reading.status != ReadingStatus::Unreadable) {
        _answerTimeout.stop();
        _silentRequests = 0;
        const int waited = static_cast<int>(_sinceRequest.elapsed());
        _nextRequest.start(
            std::max(BalanceReader::kPauseAfterAnswerMs, _settings.requestIntervalMs - waited));
    }
    emit lineRead(reading);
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
    const int wait = std::min(BalanceReader::kMaxSilentWaitMs,
                              std::max(_settings.requestIntervalMs, _settings.requestTimeoutMs) << doubling);
    _nextRequest.start(std::max(wait, _settings.requestIntervalMs));
    emit noAnswer();
}
