#pragma once

#include "LineCollector.h"

#include <QByteArray>
#include <QChar>
#include <QString>

// The raw bytes of a line as printable text: CR and LF as \r and \n, other control characters
// (tab included) and bytes above 127 as \xNN, a backslash doubled.
QString escapeRawLine(const QByteArray &bytes);

// What the balance monitor prints: for every received line the fresh-weight mark, the text the
// weight field would show after that line (empty while no valid value has arrived) and the raw
// line, tab-separated.
class TBalanceMonitor {
public:
    explicit TBalanceMonitor(QChar decimalSeparator);

    // Feeds received bytes; returns the report lines (without line end) of the lines completed.
    QStringList feed(const QByteArray &bytes);

private:
    QString report(const QByteArray &raw) const;

    QChar _decimalSeparator;
    TLineCollector _collector;
    QString _text;
    int _tag = 0;
};
