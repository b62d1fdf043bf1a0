// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/BalanceLink.h"

#include "balance/BalanceReader.h"
#include "support/Exceptions.h"

const QString BalanceLink::comPortFileName = QStringLiteral("comport.ini");

BalanceLink::BalanceLink(const QString &comPortPath, QObject *parent)
    : QObject(parent) {
    try {
        loadSerialSettings(_settings, comPortPath);
    } catch (const Exception &error) {
        _settingsError = error.message();
    }
    createReader();
}

BalanceLink::BalanceLink(const SerialSettings &settings, QObject *parent)
    : QObject(parent)
    , _settings(settings) {
    createReader();
}

void BalanceLink::createReader() {
    _reader = std::make_unique<BalanceReader>(_settings);
    _thread.setObjectName(QStringLiteral("balance reader"));
    _reader->moveToThread(&_thread);
    connect(&_thread, &QThread::started, _reader.get(), &BalanceReader::open);
    // The port and its timers belong to the reader's thread: they are closed there, as it ends.
    connect(&_thread, &QThread::finished, _reader.get(), &BalanceReader::close, Qt::DirectConnection);
}

BalanceLink::~BalanceLink() {
    stop();
}

void BalanceLink::start() {
    if (_started || _stopped)
        return;
    _started = true;
    if (!_settingsError.isEmpty()) {
        // Told once the window is up, as a port that does not open is.
        QMetaObject::invokeMethod(
            this, [this] { emit portFailed(_settings.port, _settingsError); }, Qt::QueuedConnection);
        return;
    }
    // Queued from the reader's thread to this one; dropped once the link is stopped.
    connect(_reader.get(), &BalanceReader::readingArrived, this, [this](const BalanceReading &reading) {
        if (!_stopped)
            emit readingArrived(reading);
    });
    connect(_reader.get(), &BalanceReader::serialNumberArrived, this, [this](const QString &serialNumber) {
        if (_stopped)
            return;
        _saidSerialNumber = serialNumber;
        emit serialNumberArrived(serialNumber);
    });
    connect(_reader.get(), &BalanceReader::portFailed, this, [this](const QString &error) {
        if (!_stopped)
            emit portFailed(_settings.port, error);
    });
    _thread.start();
}

QString BalanceLink::serialNumber() const {
    return _saidSerialNumber.isEmpty() ? _settings.serialNumber : _saidSerialNumber;
}

void BalanceLink::stop() {
    _stopped = true;
    _reader->interrupt();
    _thread.quit();
    _thread.wait();
}
