// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/BalanceProbe.h"

#include "balance/BalanceReader.h"

#include <algorithm>

// Each of the four timers is single-shot, so nothing repeats unless a handler restarts it; every
// wait below is scheduled by hand.
BalanceProbe::BalanceProbe(QObject *parent)
    : QObject(parent) {
    _nextRequest.setSingleShot(true);
    _answerTimeout.setSingleShot(true);
    _lineEndWait.setSingleShot(true);
    _quietAfterOpening.setSingleShot(true);
    // A balance that stays quiet after opening sends no line to wait for: ask it at once.
    connect(&_quietAfterOpening, &QTimer::timeout, this, [this] {
        // The collector is moved to a line boundary first, so the answer to the question asked
        // next counts from its first byte instead of being dropped as the cut tail of a line.
        _collector.restartAtBoundary();
        askSerialNumber();
    });
    // A line closed by CR alone is handed to takeLine only once no LF has followed within the wait
    // armed in onReadyRead.
    connect(&_lineEndWait, &QTimer::timeout, this,
            [this] { _collector.flush([this](const QByteArray &line) { takeLine(line); }); });
    connect(&_nextRequest, &QTimer::timeout, this, &BalanceProbe::sendRequest);
    connect(&_answerTimeout, &QTimer::timeout, this, &BalanceProbe::onAnswerTimeout);
    connect(&_port, &QSerialPort::readyRead, this, &BalanceProbe::onReadyRead);
    connect(&_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        // Errors raised while the port is closed are ignored; a port that fails to open is
        // reported by start returning false.
        if (!_port.isOpen())
            return;
        if (error == QSerialPort::ReadError || error == QSerialPort::WriteError ||
            error == QSerialPort::ResourceError || error == QSerialPort::UnknownError) {
            // The text is taken before stop(), which closes the port, and only read, write,
            // resource and unknown errors end the test.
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
    // Settings, line format and port settings are fixed before opening; the port is opened for
    // writing only when a request or a serial number command will be sent.
    _format = lineFormatOf(settings);
    applySerialSettings(_port, settings);
    _serialNumberCommand = balanceProtocolRow(settings.protocol).serialNumberCommand;
    const bool speaks = settings.requestMode() || !_serialNumberCommand.isEmpty();
    if (!_port.open(speaks ? QIODevice::ReadWrite : QIODevice::ReadOnly))
        return false;
    _port.clear(QSerialPort::AllDirections);
    _silentRequests = 0;
    _serialNumberAsked = false;
    // The serial number command goes out before the first weight request, so both questions are
    // written back to back on a fresh boundary.
    if (settings.requestMode()) {
        _collector.restartAtBoundary();
        askSerialNumber();
        sendRequest();
    } else {
        // As in the weighing windows: the port opens in the middle of a line.
        _collector.restartMidLine();
        _quietAfterOpening.start(BalanceReader::kQuietBeforeLineMs);
    }
    return true;
}

void BalanceProbe::stop() {
    _serialNumberPending = false;
    _quietAfterOpening.stop();
    _nextRequest.stop();
    _answerTimeout.stop();
    _lineEndWait.stop();
    if (_port.isOpen())
        _port.close();
}

void BalanceProbe::onReadyRead() {
    _quietAfterOpening.stop();
    _lineEndWait.stop();
    // The callback's result tells the collector whether to go on; once a receiver of lineRead has
    // stopped the test, no further line of these bytes is taken.
    _collector.add(_port.readAll(), [this](const QByteArray &raw) {
        takeLine(raw);
        return _port.isOpen(); // a receiver may have stopped the test
    });
    // A trailing CR may still be followed by LF in the next chunk, so the line is only flushed
    // after kLineEndWaitMs of silence.
    if (_collector.holdsCr())
        _lineEndWait.start(BalanceReader::kLineEndWaitMs);
}

void BalanceProbe::takeLine(const QByteArray &raw) {
    // While the serial number answer is awaited, each line is first tried as that answer; a line
    // that is not one falls through and is read as a weight line.
    if (_serialNumberPending) {
        const SerialNumberAnswer answer = readSerialNumberAnswer(_settings.protocol, raw);
        if (answer.answer) {
            _serialNumberPending = false;
            emit serialNumberAnswered(raw, answer.serialNumber);
            return;
        }
    }
    // A stream balance is asked at its first line end, where its answer cannot be cut.
    askSerialNumber();
    const BalanceReading reading = _format.read(raw);
    // Only a weight reading answers the outstanding request; the next one waits out the rest of
    // the interval, at least kPauseAfterAnswerMs: interval 500 ms, answer after 120 ms, next
    // request in 380 ms.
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

void BalanceProbe::askSerialNumber() {
    if (_serialNumberAsked || !_port.isOpen())
        return;
    _serialNumberAsked = true;
    // A balance that cannot be written to still shows its lines; its serial number stays unknown.
    _serialNumberPending = !_serialNumberCommand.isEmpty() && _port.write(_serialNumberCommand + "\r\n") >= 0;
}

// The boundary restart makes the answer's first byte begin a line; the time-out armed here is what
// onAnswerTimeout counts as silence.
void BalanceProbe::sendRequest() {
    if (!_port.isOpen())
        return;
    _collector.restartAtBoundary();
    _port.write(_settings.requestCommand.toLatin1() + "\r\n");
    _sinceRequest.start();
    _answerTimeout.start(_settings.requestTimeoutMs);
}

void BalanceProbe::onAnswerTimeout() {
    // Backoff with interval 500 ms and time-out 1000 ms: 1000, 2000, 4000 ms, then capped at
    // kMaxSilentWaitMs; the shift is limited to six doublings, and an answer resets the count in
    // takeLine.
    ++_silentRequests;
    const int doubling = std::min(_silentRequests - 1, 6);
    const int wait = std::min(BalanceReader::kMaxSilentWaitMs,
                              std::max(_settings.requestIntervalMs, _settings.requestTimeoutMs) << doubling);
    _nextRequest.start(std::max(wait, _settings.requestIntervalMs));
    emit noAnswer();
}
