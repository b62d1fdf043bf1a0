// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/BalanceDetector.h"

// Tries every protocol except `Standard` and `Pattern`; with a request command, only the protocols
// asked that way. The winner has the fewest unreadable lines, and ties go to more weights. For
// example, 3 weights with 0 unreadable beats 5 weights with 2 unreadable. A protocol that read no
// weight is never proposed.
std::optional<DetectedProtocol> proposeProtocol(const QList<QByteArray> &lines,
                                                const QString &requestCommand) {
    std::optional<DetectedProtocol> best;
    int bestUnreadable = 0;
    for (const BalanceProtocolRow &row : balanceProtocols()) {
        if (row.protocol == BalanceProtocol::Standard || row.protocol == BalanceProtocol::Pattern)
            continue;
        if (!requestCommand.isEmpty() && requestCommand != QLatin1String(row.requestCommand))
            continue;
        BalanceLineFormat format;
        format.protocol = row.protocol;
        int weights = 0;
        int unreadable = 0;
        for (const QByteArray &line : lines) {
            const BalanceReading reading = format.read(line);
            // Only lines with grams and a stable or unstable status count as weights. Other
            // readable statuses count in neither total.
            if (reading.grams &&
                (reading.status == ReadingStatus::Stable || reading.status == ReadingStatus::Unstable))
                ++weights;
            else if (reading.status == ReadingStatus::Unreadable)
                ++unreadable;
        }
        if (weights == 0)
            continue;
        // Strict comparisons let the earlier row in the protocol table win a full tie.
        if (!best || unreadable < bestUnreadable ||
            (unreadable == bestUnreadable && weights > best->weights)) {
            best = DetectedProtocol{row.protocol, requestCommand, weights};
            bestUnreadable = unreadable;
        }
    }
    return best;
}

BalanceDetector::BalanceDetector(QObject *parent)
    : QObject(parent) {
    _phase.setSingleShot(true);
    connect(&_phase, &QTimer::timeout, this, &BalanceDetector::onPhaseOver);
    connect(&_port, &QSerialPort::readyRead, this, &BalanceDetector::onReadyRead);
    // Only these errors, and only while open, end the detection. The queued call runs `finish`
    // after the port's signal has returned.
    connect(&_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (_port.isOpen() && (error == QSerialPort::ReadError || error == QSerialPort::WriteError ||
                               error == QSerialPort::ResourceError || error == QSerialPort::UnknownError))
            QMetaObject::invokeMethod(
                this, [this] { finish(std::nullopt); }, Qt::QueuedConnection);
    });
}

BalanceDetector::~BalanceDetector() {
    // Stops the timer and closes the port so no signal arrives after destruction.
    stop();
}

bool BalanceDetector::start(const SerialSettings &settings) {
    stop();
    SerialSettings lineOnly = settings;
    // The request command is cleared, so the port opens with the line settings only; the detector
    // sends its own commands later.
    lineOnly.requestCommand.clear();
    applySerialSettings(_port, lineOnly);
    // Written to only when asking.
    if (!_port.open(QIODevice::ReadWrite))
        return false;
    // Bytes buffered before the open are discarded so they are not read as an answer.
    _port.clear(QSerialPort::AllDirections);
    _lines.clear();
    _asking.clear();
    _commandsToTry.clear();
    // Each distinct non-empty request command is kept once, in table order, to be tried after
    // listening fails.
    for (const BalanceProtocolRow &row : balanceProtocols()) {
        const QString command = QString::fromLatin1(row.requestCommand);
        if (!command.isEmpty() && !_commandsToTry.contains(command))
            _commandsToTry.append(command);
    }
    // As in the weighing windows: the port opens in the middle of a line.
    _collector.restartMidLine();
    // The first phase only listens. `_asking` is empty, so `proposeProtocol` considers every
    // protocol.
    _phase.start(kListenMs);
    return true;
}

void BalanceDetector::stop() {
    _phase.stop();
    if (_port.isOpen())
        _port.close();
}

void BalanceDetector::onReadyRead() {
    _collector.add(_port.readAll(), [this](const QByteArray &line) {
        _lines.append(line);
        return true;
    });
}

void BalanceDetector::onPhaseOver() {
    // A partial line left at the end of the phase is still judged.
    _collector.flush([this](const QByteArray &line) { _lines.append(line); });
    // During the listen phase `_asking` is empty; afterwards it is the command just sent, which
    // limits the candidates to protocols that use it.
    if (const auto proposal = proposeProtocol(_lines, _asking)) {
        finish(proposal);
        return;
    }
    askNext();
}

void BalanceDetector::askNext() {
    if (_commandsToTry.isEmpty()) {
        finish(std::nullopt);
        return;
    }
    _asking = _commandsToTry.takeFirst();
    _lines.clear();
    // Input left from the previous phase is discarded, so only the answer to this command is
    // judged.
    _port.readAll();
    _collector.restartAtBoundary();
    // Each command is sent once, ended by CR LF.
    _port.write(_asking.toLatin1() + "\r\n");
    _phase.start(kAnswerMs);
}

void BalanceDetector::finish(std::optional<DetectedProtocol> proposal) {
    // A queued error `finish` can arrive after detection already ended; the closed port makes it
    // do nothing.
    if (!_port.isOpen())
        return;
    stop();
    // Without a proposal, `finished` reports false with a default `DetectedProtocol`.
    emit finished(proposal.has_value(), proposal.value_or(DetectedProtocol()));
}
