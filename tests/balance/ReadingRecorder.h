// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Records what a balance link hands on, on the thread that owns the link.

#include "balance/BalanceLink.h"
#include "balance/BalanceReading.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QThread>

// Collects what every attached link emits; the fields are public so a test can read them and clear
// them between steps.
struct ReadingRecorder : QObject {
    QList<BalanceReading> readings;
    QStringList failures; // "port: error"
    // Starts true and turns false for good once any reading is handled on a thread other than the
    // recorder's own.
    bool allOnOwnerThread = true;

    void attach(BalanceLink &link) {
        // With `this` as context and the default connection type, a signal emitted on the reader's
        // thread is queued to the recorder's thread, which the check below then sees.
        connect(&link, &BalanceLink::readingArrived, this, [this](const BalanceReading &reading) {
            // And-ing keeps one wrong-thread delivery visible even after later ones arrive
            // correctly.
            allOnOwnerThread = allOnOwnerThread && QThread::currentThread() == thread();
            readings.append(reading);
        });
        connect(&link, &BalanceLink::portFailed, this, [this](const QString &port, const QString &error) {
            failures.append(port + QStringLiteral(": ") + error);
        });
    }

    // The grams of every stable reading, with three decimals.
    QStringList weights() const {
        QStringList list;
        for (const BalanceReading &reading : readings) {
            // isWeight guards the dereference of grams; readings without a weight add nothing.
            if (reading.isWeight())
                list.append(QString::number(*reading.grams, 'f', 3));
        }
        return list;
    }

    // The bytes of every reading, weight or not, in the order they arrived.
    QList<QByteArray> rawLines() const {
        QList<QByteArray> lines;
        for (const BalanceReading &reading : readings)
            lines.append(reading.raw);
        return lines;
    }

    // Both checks are false on an empty recorder, so polling them before anything arrives simply
    // waits.
    bool lastIs(ReadingStatus status) const {
        return !readings.isEmpty() && readings.last().status == status;
    }
    bool lastWeightIs(double grams) const {
        return !readings.isEmpty() && readings.last().isWeight() &&
               qFuzzyCompare(*readings.last().grams, grams);
    }
};
