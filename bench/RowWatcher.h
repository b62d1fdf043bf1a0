// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "bench/BenchFigures.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

// A second connection to the SQLite file on a thread of its own, asking every millisecond
// whether the measurement `barcode` has its empty weight: the moment another workstation could
// see the row.
class RowWatcher {
public:
    RowWatcher(const QString &databaseFile, const QString &barcode)
        : _thread([this, databaseFile, barcode] {
            const QString name = QStringLiteral("watcher");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(databaseFile);
                db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
                if (db.open()) {
                    QSqlQuery query(db);
                    query.prepare(QStringLiteral("SELECT COUNT(*) FROM Measurement WHERE Barcode_schale = ? "
                                                 "AND Leergewicht IS NOT NULL"));
                    while (!_stop) {
                        query.addBindValue(barcode);
                        if (query.exec() && query.next() && query.value(0).toInt() > 0) {
                            _seenAt = steadyNanoseconds(SteadyClock::now());
                            break;
                        }
                        query.finish();
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                }
            }
            QSqlDatabase::removeDatabase(name);
        }) {}
    ~RowWatcher() {
        _stop = true;
        _thread.join();
    }
    RowWatcher(const RowWatcher &) = delete;
    RowWatcher &operator=(const RowWatcher &) = delete;

    // The steady clock in nanoseconds when the row was seen; 0 while it is not.
    qint64 seenAt() const { return _seenAt; }

private:
    std::atomic<bool> _stop{false};
    std::atomic<qint64> _seenAt{0};
    std::thread _thread;
};
