// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "balance/BalanceProtocols.h"
#include "balance/LineCollector.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

// What the balance monitor prints: for every received line the fresh-weight mark (99 when the
// line gives a stable weight that a weighing window would save, 0 otherwise), the text the weight
// field would show after that line (empty while no value has arrived) and the raw line,
// tab-separated. With a protocol given, a column between text and raw line says how the line was
// read: "stable", "unstable", "overload", "underload", "error", "unit-refused", "out-of-range",
// "not-a-weight", "unreadable".
class BalanceMonitor {
public:
    // Reads under `standard`, without the reading column.
    explicit BalanceMonitor(QChar decimalSeparator);
    // Reads under `format` and prints the reading column; in request mode the balance answers at
    // the line boundary it was asked at, so no first fragment is dropped.
    BalanceMonitor(QChar decimalSeparator, const BalanceLineFormat &format, bool requestMode = false);

    // Feeds received bytes; returns the report lines (without line end) of the lines completed.
    QStringList feed(const QByteArray &bytes);
    // A CR that ended what arrived ends its line: its report, if it counts.
    QStringList flush();
    // True while a CR waits for a possible LF; call flush() when no byte follows soon.
    bool holdsCr() const { return _collector.holdsCr(); }

private:
    QString report(const QByteArray &raw);

    QChar _decimalSeparator;
    BalanceLineFormat _format;
    bool _showReading = false;
    LineCollector _collector;
    QString _text;
};
