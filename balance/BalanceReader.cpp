// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/BalanceReader.h"

#include "balance/LineCollector.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

// What exists while the port is open; created and destroyed on the reader's thread.
struct BalanceReader::Session {
    QSerialPort port;
    LineCollector collector;
    QTimer quietAfterOpening;
    QTimer lineEndWait;
    QTimer nextRequest;
    QTimer answerTimeout;
    QElapsedTimer sinceRequest;
    int silentRequests = 0; // requests in a row that got no answer
    bool awaiting = false;  // request mode: a request is outstanding
    bool heardSinceOpening = false;
    bool failing = false; // a port failure is being reported
    bool serialNumberAsked = false;
    bool serialNumberPending = false; // asked, and neither answered nor refused yet
};

BalanceReader::BalanceReader(const SerialSettings &settings, QObject *parent)
    : QObject(parent)
    , _settings(settings) {
    qRegisterMetaType<BalanceReading>();
    _format = lineFormatOf(settings);
}

BalanceReader::~BalanceReader() = default;

void BalanceReader::open() {
    close();
    _session = std::make_unique<Session>();
    Session &s = *_session;
    for (QTimer *timer : {&s.quietAfterOpening, &s.lineEndWait, &s.nextRequest, &s.answerTimeout})
        timer->setSingleShot(true);
    s.lineEndWait.setTimerType(Qt::PreciseTimer);
    s.nextRequest.setTimerType(Qt::PreciseTimer);
    connect(&s.quietAfterOpening, &QTimer::timeout, this, &BalanceReader::onQuietAfterOpening);
    connect(&s.lineEndWait, &QTimer::timeout, this, &BalanceReader::onLineEndWait);
    connect(&s.nextRequest, &QTimer::timeout, this, &BalanceReader::sendRequest);
    connect(&s.answerTimeout, &QTimer::timeout, this, &BalanceReader::onAnswerTimeout);
    applySerialSettings(s.port, _settings);
    // Only request mode, and the question for the serial number, speak to the balance.
    const bool speaks = requestMode() || *balanceProtocolRow(_settings.protocol).serialNumberCommand;
    if (!s.port.open(speaks ? QIODevice::ReadWrite : QIODevice::ReadOnly)) {
        fail(s.port.errorString());
        return;
    }
    connect(&s.port, &QSerialPort::readyRead, this, &BalanceReader::onReadyRead);
    connect(&s.port, &QSerialPort::errorOccurred, this, &BalanceReader::onErrorOccurred);
    s.port.clear(QSerialPort::AllDirections);
    if (requestMode()) {
        // Both answers come while the first request is outstanding, the serial number's first.
        askSerialNumber();
        if (_session)
            sendRequest();
        return;
    }
    // A balance in stream mode is in the middle of a line at almost any moment the port opens: its
    // tail ("5.000  g" of "ST,+00025.000  g") would read as a weight of its own. Only what follows
    // the first line end is trusted.
    s.collector.restartMidLine();
    s.quietAfterOpening.start(kQuietBeforeLineMs);
}

void BalanceReader::close() {
    _session.reset();
}

void BalanceReader::onQuietAfterOpening() {
    Session &s = *_session;
    // Bytes that arrived while this thread was busy are still in the system's buffer: take them
    // in first. Only a port that really stayed quiet stands between two lines.
    s.port.waitForReadyRead(0);
    if (_session && !_session->heardSinceOpening) {
        _session->collector.restartAtBoundary();
        askSerialNumber();
    }
}

void BalanceReader::askSerialNumber() {
    if (!_session || _session->serialNumberAsked)
        return;
    Session &s = *_session;
    s.serialNumberAsked = true;
    const QByteArray command = balanceProtocolRow(_settings.protocol).serialNumberCommand;
    if (command.isEmpty())
        return;
    // A balance that cannot be written to still weighs: the serial number is then not known.
    s.serialNumberPending = s.port.write(command + "\r\n") >= 0;
}

bool BalanceReader::takeSerialNumberAnswer(const QByteArray &raw) {
    Session &s = *_session;
    if (!s.serialNumberPending)
        return false;
    const SerialNumberAnswer answer = readSerialNumberAnswer(_settings.protocol, raw);
    if (!answer.answer)
        return false;
    s.serialNumberPending = false;
    if (!answer.serialNumber.isEmpty())
        emit serialNumberArrived(answer.serialNumber);
    return true;
}

void BalanceReader::onReadyRead() {
    if (!_session || _session->failing)
        return;
    Session &s = *_session;
    const QByteArray bytes = s.port.readAll();
    if (bytes.isEmpty())
        return;
    s.heardSinceOpening = true;
    s.quietAfterOpening.stop();
    s.lineEndWait.stop();
    // In request mode only the answer to the outstanding request counts; anything else is old.
    if (requestMode() && !s.awaiting)
        return;
    const Session *const session = _session.get();
    s.collector.add(bytes, [this, session](const QByteArray &line) {
        takeLine(line);
        return _session.get() == session; // a failure may have ended the session
    });
    if (_session.get() != session)
        return;
    if (s.collector.holdsCr()) {
        s.lineEndWait.start(kLineEndWaitMs);
    } else if (s.collector.midLine()) {
        // The rest of the line is on its way: let it gather in the system's buffer rather than
        // waking for every byte.
        gather(gatherMs(s.collector.bytesCollected()));
    }
}

int BalanceReader::gatherMs(qsizetype bytesOfLine) const {
    // What is missing of a line as long as the last one, but at least a quarter of it, at ten bits
    // a character (start, eight data, stop).
    const qsizetype missing = std::max(_lastLineLength - bytesOfLine, (_lastLineLength + 3) / 4);
    const double byteMs = 10'000.0 / std::max(_settings.bitsPerSecond(), 1);
    return std::clamp(static_cast<int>(missing * byteMs) + 1, 1, kMaxGatherMs);
}

void BalanceReader::gather(int ms) {
    std::unique_lock<std::mutex> lock(_pauseMutex);
    _pauseEnd.wait_for(lock, std::chrono::milliseconds(ms), [this] { return _interrupted; });
}

void BalanceReader::interrupt() {
    {
        std::lock_guard<std::mutex> lock(_pauseMutex);
        _interrupted = true;
    }
    _pauseEnd.notify_all();
}

void BalanceReader::onLineEndWait() {
    if (_session)
        _session->collector.flush([this](const QByteArray &line) { takeLine(line); });
}

void BalanceReader::takeLine(const QByteArray &raw) {
    _lastLineLength = std::max<qsizetype>(raw.size(), 2);
    if (takeSerialNumberAnswer(raw))
        return;
    // In stream mode the first whole line shows where lines begin: the answer will be a line.
    if (!requestMode())
        askSerialNumber();
    if (!_session)
        return;
    const BalanceReading reading = _format.read(raw);
    if (requestMode()) {
        Session &s = *_session;
        if (!s.awaiting)
            return;
        // An acknowledgement ("S A") or an identity line comes before the answer; it is not the
        // answer, and neither is a garbled line.
        if (reading.status != ReadingStatus::NotWeight && reading.status != ReadingStatus::Unreadable) {
            s.awaiting = false;
            s.answerTimeout.stop();
            s.silentRequests = 0;
            const int waited = static_cast<int>(s.sinceRequest.elapsed());
            s.nextRequest.start(std::max(kPauseAfterAnswerMs, _settings.requestIntervalMs - waited));
        }
    }
    emit readingArrived(reading);
}

void BalanceReader::sendRequest() {
    if (!_session)
        return;
    Session &s = *_session;
    // A late answer to an earlier request is old; the answer to this one starts a line.
    s.port.readAll();
    s.collector.restartAtBoundary();
    if (s.port.write(_settings.requestCommand.toLatin1() + "\r\n") < 0) {
        fail(s.port.errorString());
        return;
    }
    s.sinceRequest.start();
    s.awaiting = true;
    s.answerTimeout.start(_settings.requestTimeoutMs);
}

void BalanceReader::onAnswerTimeout() {
    if (!_session)
        return;
    Session &s = *_session;
    s.awaiting = false;
    BalanceReading silence;
    silence.status = ReadingStatus::NoAnswer;
    emit readingArrived(silence);
    // Each further silence doubles the wait, up to a few seconds.
    ++s.silentRequests;
    const int doubling = std::min(s.silentRequests - 1, 6);
    const int wait = std::min(kMaxSilentWaitMs,
                              std::max(_settings.requestIntervalMs, _settings.requestTimeoutMs) << doubling);
    s.nextRequest.start(std::max(wait, _settings.requestIntervalMs));
}

void BalanceReader::onErrorOccurred(QSerialPort::SerialPortError error) {
    if (!_session)
        return;
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
    case QSerialPort::UnknownError:
        // Not while the port is still inside its own signal: once it has returned.
        if (!_session->failing) {
            _session->failing = true;
            const QString text = _session->port.errorString();
            QMetaObject::invokeMethod(
                this, [this, text] { fail(text); }, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
}

void BalanceReader::fail(const QString &error) {
    if (!_session)
        return;
    close();
    emit portFailed(error);
}
