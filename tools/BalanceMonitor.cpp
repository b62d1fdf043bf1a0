// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/BalanceMonitor.h"

#include "balance/LineParsers.h"

BalanceMonitor::BalanceMonitor(QChar decimalSeparator)
    : _decimalSeparator(decimalSeparator) {
    // The port opens wherever the balance is in its line, as the program's reader does.
    _collector.restartMidLine();
}

BalanceMonitor::BalanceMonitor(QChar decimalSeparator, BalanceProtocol protocol, bool requestMode)
    : _decimalSeparator(decimalSeparator)
    , _protocol(protocol)
    , _showReading(true) {
    if (requestMode)
        _collector.restartAtBoundary();
    else
        _collector.restartMidLine();
}

QStringList BalanceMonitor::feed(const QByteArray &bytes) {
    QStringList reports;
    // A fragment or an overlong text is skipped by the reader, so it has nothing to report.
    _collector.addLines(bytes, [this, &reports](const QByteArray &raw) {
        const BalanceReading reading =
            readBalanceLine(_protocol, QString::fromLatin1(raw), _decimalSeparator);
        // As the weight field: a stable value is fresh, a moving one is shown without the mark.
        _tag = 0;
        QString readAs = readingStatusName(reading.status);
        if (reading.status == ReadingStatus::Stable || reading.status == ReadingStatus::Unstable) {
            const WeightFieldUpdate update = weightFieldUpdateFor(reading.numberText, _decimalSeparator);
            if (reading.status == ReadingStatus::Stable)
                _tag = update.tag;
            if (update.text)
                _text = *update.text;
            else
                readAs = update.outOfRange ? QStringLiteral("out-of-range") : QStringLiteral("no-value");
        }
        reports.append(report(raw, readAs));
        return true;
    });
    return reports;
}

QString BalanceMonitor::report(const QByteArray &raw, const QString &readAs) const {
    QString text = QString::number(_tag) + QLatin1Char('\t') + _text + QLatin1Char('\t');
    if (_showReading)
        text += readAs + QLatin1Char('\t');
    return text + escapeRawLine(raw);
}
