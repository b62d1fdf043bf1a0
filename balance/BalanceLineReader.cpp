// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/BalanceLineReader.h"

#include <algorithm>

BalanceLineReader::BalanceLineReader(QSerialPort &port, QChar decimalSeparator, HandOff handOff,
                                     QObject *parent)
    : BalanceLineReader(port, decimalSeparator, BalanceProtocol::Standard, Request(), std::move(handOff),
                        parent) {}

BalanceLineReader::BalanceLineReader(QSerialPort &port, QChar decimalSeparator, BalanceProtocol protocol,
                                     const Request &request, HandOff handOff, QObject *parent)
    : QObject(parent)
    , _port(port)
    , _decimalSeparator(decimalSeparator)
    , _protocol(protocol)
    , _request(request)
    , _handOff(std::move(handOff)) {
    _pause.setSingleShot(true);
    _pause.setInterval(kPauseAfterLineMs);
    _pause.setTimerType(Qt::PreciseTimer);
    connect(&_pause, &QTimer::timeout, this, [this] {
        if (requestMode())
            sendRequest();
        else
            readWeightLine();
    });
    _answerTimeout.setSingleShot(true);
    connect(&_answerTimeout, &QTimer::timeout, this, &BalanceLineReader::onAnswerTimeout);
    _quietAfterOpening.setSingleShot(true);
    connect(&_quietAfterOpening, &QTimer::timeout, this, &BalanceLineReader::onQuietAfterOpening);
    connect(&_port, &QSerialPort::readyRead, this, &BalanceLineReader::onReadyRead);
    connect(&_port, &QSerialPort::errorOccurred, this, &BalanceLineReader::onErrorOccurred);
}

void BalanceLineReader::start() {
    _port.clear(QSerialPort::AllDirections);
    _readingError = false;
    if (requestMode()) {
        sendRequest();
        return;
    }
    // A balance in stream mode is in the middle of a line at almost any moment the port opens: its
    // tail ("5.000  g" of "ST,+00025.000  g") would read as a weight of its own. Only what follows
    // the first line end is trusted.
    _collector.restartMidLine();
    _collecting = true;
    _heardSinceOpening = false;
    _quietAfterOpening.start(kQuietBeforeLineMs);
}

void BalanceLineReader::onQuietAfterOpening() {
    if (_finished || !_collecting)
        return;
    // Bytes that arrived while this thread was busy are still in the system's buffer: take them
    // in first. Only a port that really stayed quiet stands between two lines.
    _port.waitForReadyRead(0);
    if (!_heardSinceOpening && _collecting)
        _collector.restartAtBoundary();
}

void BalanceLineReader::readWeightLine() {
    if (_finished)
        return;
    _readingError = false;
    // Clearing the port: whatever the balance sent while the previous line was being shown is old.
    // The bytes are read and dropped rather than flushed unseen, so the collector knows whether
    // the next byte begins a line.
    _collector.discard(_port.readAll());
    _collecting = true;
}

void BalanceLineReader::sendRequest() {
    if (_finished)
        return;
    _readingError = false;
    // A late answer to an earlier request is old; the answer to this one starts a line.
    _port.readAll();
    _collector.restartAtBoundary();
    if (_port.write(_request.command + "\r\n") < 0) {
        fail();
        return;
    }
    _sinceRequest.start();
    _collecting = true;
    _answerTimeout.start(_request.timeoutMs);
}

void BalanceLineReader::onReadyRead() {
    if (_finished)
        return;
    const QByteArray bytes = _port.readAll();
    if (!bytes.isEmpty()) {
        _heardSinceOpening = true;
        _quietAfterOpening.stop();
    }
    if (!_collecting) {
        if (!requestMode())
            _collector.discard(bytes);
        return;
    }
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        switch (_collector.add(bytes[i])) {
        case LineCollector::Result::Pending:
            break;
        case LineCollector::Result::Fragment:
        case LineCollector::Result::Overlong:
            _collector.takeLine(); // no value of its own: keep collecting
            break;
        case LineCollector::Result::Line: {
            const QByteArray line = _collector.takeLine();
            _collecting = false;
            _answerTimeout.stop();
            if (!requestMode())
                _collector.discard(bytes.mid(i + 1));
            handleLine(line);
            return;
        }
        }
    }
}

void BalanceLineReader::handleLine(const QByteArray &line) {
    // One character per byte; only ASCII matters to the parsers.
    const BalanceReading reading = readBalanceLine(_protocol, QString::fromLatin1(line), _decimalSeparator);
    if (!_handOff(reading, _readingError)) {
        finish();
        return;
    }
    if (requestMode()) {
        _silentRequests = 0;
        const int waited = static_cast<int>(_sinceRequest.elapsed());
        _pause.start(std::max(kPauseAfterLineMs, _request.intervalMs - waited));
        return;
    }
    _pause.start(kPauseAfterLineMs);
}

void BalanceLineReader::onAnswerTimeout() {
    if (_finished)
        return;
    _collecting = false;
    BalanceReading silence;
    silence.status = ReadingStatus::NoAnswer;
    if (!_handOff(silence, false)) {
        finish();
        return;
    }
    // Each further silence doubles the wait, up to a few seconds.
    ++_silentRequests;
    const int doubling = std::min(_silentRequests - 1, 6);
    const int wait =
        std::min(kMaxSilentWaitMs, std::max(_request.intervalMs, _request.timeoutMs) << doubling);
    _pause.start(std::max(wait, _request.intervalMs));
}

void BalanceLineReader::onErrorOccurred(QSerialPort::SerialPortError error) {
    if (_finished)
        return;
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
    case QSerialPort::UnknownError:
        break;
    default:
        return;
    }
    fail();
}

void BalanceLineReader::fail() {
    _readingError = true;
    _collecting = false;
    _answerTimeout.stop();
    _handOff(BalanceReading(), _readingError);
    finish();
}

void BalanceLineReader::finish() {
    _finished = true;
    _collecting = false;
    _pause.stop();
    _answerTimeout.stop();
    _quietAfterOpening.stop();
    emit finished();
}
