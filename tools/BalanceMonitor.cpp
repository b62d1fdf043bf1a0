// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/BalanceMonitor.h"

#include "balance/LineParsers.h"

BalanceMonitor::BalanceMonitor(QChar decimalSeparator)
    : _decimalSeparator(decimalSeparator) {
    // The port opens wherever the balance is in its line, as the program's reader does.
    _collector.restartMidLine();
}

BalanceMonitor::BalanceMonitor(QChar decimalSeparator, const BalanceLineFormat &format, bool requestMode)
    : _decimalSeparator(decimalSeparator)
    , _format(format)
    , _showReading(true) {
    if (requestMode)
        _collector.restartAtBoundary();
    else
        _collector.restartMidLine();
}

QStringList BalanceMonitor::feed(const QByteArray &bytes) {
    QStringList reports;
    // A fragment or an overlong text is skipped by the reader, so it has nothing to report.
    _collector.add(bytes, [this, &reports](const QByteArray &raw) {
        reports.append(report(raw));
        return true;
    });
    return reports;
}

QStringList BalanceMonitor::flush() {
    QStringList reports;
    _collector.flush([this, &reports](const QByteArray &raw) { reports.append(report(raw)); });
    return reports;
}

QString BalanceMonitor::report(const QByteArray &raw) {
    const BalanceReading reading = _format.read(raw);
    // As the weight field: a stable value is fresh, a moving one is shown without the mark.
    if (reading.grams &&
        (reading.status == ReadingStatus::Stable || reading.status == ReadingStatus::Unstable))
        _text = formatWeight(*reading.grams, _decimalSeparator);
    const int mark = reading.isWeight() ? 99 : 0;
    QString text = QString::number(mark) + QLatin1Char('\t') + _text + QLatin1Char('\t');
    if (_showReading)
        text += readingStatusName(reading.status) + QLatin1Char('\t');
    return text + escapeRawLine(raw);
}
