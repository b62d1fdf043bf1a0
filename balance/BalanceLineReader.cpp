#include "BalanceLineReader.h"

#include "LineParsers.h"

TBalanceLineReader::TBalanceLineReader(QSerialPort &port, QChar decimalSeparator, HandOff handOff,
                                       QObject *parent)
    : QObject(parent)
    , _port(port)
    , _decimalSeparator(decimalSeparator)
    , _handOff(std::move(handOff)) {
    _pause.setSingleShot(true);
    _pause.setInterval(kPauseAfterLineMs);
    _pause.setTimerType(Qt::PreciseTimer);
    connect(&_pause, &QTimer::timeout, this, &TBalanceLineReader::ReadWeightLine);
    connect(&_port, &QSerialPort::readyRead, this, &TBalanceLineReader::onReadyRead);
    connect(&_port, &QSerialPort::errorOccurred, this, &TBalanceLineReader::onErrorOccurred);
}

void TBalanceLineReader::start() {
    _port.clear(QSerialPort::AllDirections);
    // A balance in stream mode is in the middle of a line at almost any moment the port opens: its
    // tail ("5.000  g" of "ST,+00025.000  g") would read as a weight of its own. Only what follows
    // the first line end is trusted.
    _collector.restartMidLine();
    _readingerror = false;
    _collecting = true;
}

void TBalanceLineReader::ReadWeightLine() {
    if (_finished)
        return;
    _readingerror = false;
    // Clearing the port: whatever the balance sent while the previous line was being shown is old.
    // The bytes are read and dropped rather than flushed unseen, so the collector knows whether
    // the next byte begins a line.
    _collector.discard(_port.readAll());
    _collecting = true;
}

void TBalanceLineReader::onReadyRead() {
    if (_finished)
        return;
    const QByteArray bytes = _port.readAll();
    if (!_collecting) {
        _collector.discard(bytes);
        return;
    }
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        switch (_collector.add(bytes[i])) {
        case TLineCollector::Result::Pending:
            break;
        case TLineCollector::Result::Fragment:
        case TLineCollector::Result::Overlong:
            _collector.takeLine(); // no value of its own: keep collecting
            break;
        case TLineCollector::Result::Line: {
            const QByteArray line = _collector.takeLine();
            _collecting = false;
            _collector.discard(bytes.mid(i + 1));
            handleLine(line);
            return;
        }
        }
    }
}

void TBalanceLineReader::handleLine(const QByteArray &line) {
    // One character per byte; only ASCII matters to the parsers.
    _data = weightTextOfLine(QString::fromLatin1(line), _decimalSeparator);
    if (!_handOff(_data, _readingerror)) {
        finish();
        return;
    }
    _pause.start();
}

void TBalanceLineReader::onErrorOccurred(QSerialPort::SerialPortError error) {
    if (_finished)
        return;
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError:
    case QSerialPort::UnknownError:
        break;
    default:
        return;
    }
    _readingerror = true;
    _collecting = false;
    _handOff(QString(), _readingerror);
    finish();
}

void TBalanceLineReader::finish() {
    _finished = true;
    _collecting = false;
    _pause.stop();
    emit finished();
}
