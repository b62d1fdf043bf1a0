// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "balance/BalanceReading.h"
#include "balance/SerialSettings.h"

#include <QObject>
#include <QThread>

#include <memory>

class BalanceReader;

// A weighing window's link to the balance: gives a BalanceReader a thread of its own, starts and
// stops it, and passes its readings on, on the thread that owns the link (the user-interface
// thread). Stopping returns once the reader's thread has ended, within a few milliseconds; no
// reading is passed on after it.
//
//     _balance = std::make_unique<BalanceLink>(programFilePath(BalanceLink::comPortFileName));
//     connect(_balance.get(), &BalanceLink::readingArrived, this, &Window::showReading);
//     connect(_balance.get(), &BalanceLink::portFailed, this, &Window::showPortFailure);
//     _balance->start();
class BalanceLink : public QObject {
    Q_OBJECT

public:
    // The settings file the weighing windows look for in the program directory.
    static const QString comPortFileName;

    // Loads the serial settings of `comPortPath`; a missing file keeps the start values. A file
    // that cannot be read is reported through portFailed once the link starts: the window still
    // takes a weight typed by hand.
    explicit BalanceLink(const QString &comPortPath, QObject *parent = nullptr);
    explicit BalanceLink(const SerialSettings &settings, QObject *parent = nullptr);
    ~BalanceLink() override;

    BalanceLink(const BalanceLink &) = delete;
    BalanceLink &operator=(const BalanceLink &) = delete;

    // Opens the port on the reader's thread and begins reading; a link starts at most once.
    void start();
    void stop();

    const SerialSettings &settings() const { return _settings; }
    // The balance's serial number: as the balance said it since the link started, else as typed
    // in the setup; empty when neither is known.
    QString serialNumber() const;
    // The reader, on its own thread (for tests and benchmarks).
    BalanceReader *reader() const { return _reader.get(); }

signals:
    void readingArrived(const BalanceReading &reading);
    // The balance said its serial number (see BalanceReader).
    void serialNumberArrived(const QString &serialNumber);
    // The balance cannot be read: `port` does not open, or failed while reading; `error` is the
    // system's description.
    void portFailed(const QString &port, const QString &error);

private:
    void createReader();

    SerialSettings _settings;
    QString _settingsError; // the settings file could not be read
    QString _saidSerialNumber;
    QThread _thread;
    std::unique_ptr<BalanceReader> _reader;
    bool _started = false;
    bool _stopped = false;
};
