// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "balance/LineCollector.h"
#include "balance/LineParsers.h"

#include <QByteArray>
#include <QChar>
#include <QString>

// What the balance monitor prints: for every received line the fresh-weight mark, the text the
// weight field would show after that line (empty while no valid value has arrived) and the raw
// line, tab-separated. With a protocol given, a column between text and raw line says how the
// line was read: "stable", "unstable", "overload", "underload", "error", "unit-refused",
// "unreadable", or for a value that gives no weight "out-of-range" or "no-value".
class BalanceMonitor {
public:
    explicit BalanceMonitor(QChar decimalSeparator);
    // Reads under `protocol` and prints the reading column; in request mode the balance answers
    // at the line boundary it was asked at, so no first fragment is dropped.
    BalanceMonitor(QChar decimalSeparator, BalanceProtocol protocol, bool requestMode = false);

    // Feeds received bytes; returns the report lines (without line end) of the lines completed.
    QStringList feed(const QByteArray &bytes);

private:
    QString report(const QByteArray &raw, const QString &readAs) const;

    QChar _decimalSeparator;
    BalanceProtocol _protocol = BalanceProtocol::Standard;
    bool _showReading = false;
    LineCollector _collector;
    QString _text;
    int _tag = 0;
};
