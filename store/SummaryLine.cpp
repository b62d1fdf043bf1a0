// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SummaryLine.h"

#include "store/FieldFormats.h"
#include "store/MeasurementFields.h"

namespace {

// The results as the archive shows them; s one digit finer, since it is the smaller number.
QString resultFormat() {
    return measurementField(MeasurementFieldId::DryMatter).displayFormat;
}
const QString kDeviationFormat = QStringLiteral("0.000");
const QString kRelativeFormat = QStringLiteral("0.00");

} // namespace

// An empty optional shows kNoStatistic rather than a formatted zero.
QString formatStatistic(std::optional<double> value, const QString &format, const QLocale &locale) {
    if (!value)
        return kNoStatistic;
    return formatFloatDisplay(*value, format, locale);
}

QString formatSummaryLine(const ArchiveSummary &summary, const SummaryLineTexts &texts,
                          const QLocale &locale) {
    // A filter without rows returns only noRows, even when summary.results holds entries.
    if (summary.rows == 0)
        return texts.noRows;
    QStringList parts;
    for (const ResultStatistics &statistics : summary.results) {
        // Each arg call fills the lowest % number still in the text: the caption goes into %1 and
        // n into %2, then the five-string overload fills %3 to %7 in one pass. captions.at throws
        // for a result beyond the array.
        parts << texts.result.arg(texts.captions.at(static_cast<std::size_t>(statistics.result)))
                     .arg(statistics.count)
                     .arg(formatStatistic(statistics.mean, resultFormat(), locale),
                          formatStatistic(statistics.standardDeviation, kDeviationFormat, locale),
                          formatStatistic(statistics.relativeStandardDeviation, kRelativeFormat, locale),
                          formatStatistic(statistics.minimum, resultFormat(), locale),
                          formatStatistic(statistics.maximum, resultFormat(), locale));
    }
    // Parts join in the order of summary.results.
    return parts.join(QStringLiteral("   ·   "));
}

QStringList summaryTableLines(const ArchiveSummary &summary) {
    // The C locale gives a decimal point and no group separators, whatever the user's locale.
    const QLocale c = QLocale::c();
    // A missing statistic becomes an empty cell, not kNoStatistic, so a script sees an empty field
    // between two tabs.
    const auto cell = [&c](std::optional<double> value, const QString &format) {
        return value ? formatFloatDisplay(*value, format, c) : QString();
    };
    QStringList lines;
    for (const ResultStatistics &statistics : summary.results) {
        // These fixed formats (four decimals, three for RSD) do not follow the archive's display
        // format, so the table keeps the same precision whatever the screen shows.
        lines << QStringList{statisticsColumn(statistics.result),
                             QString::number(statistics.count),
                             cell(statistics.mean, QStringLiteral("0.0000")),
                             cell(statistics.standardDeviation, QStringLiteral("0.0000")),
                             cell(statistics.relativeStandardDeviation, QStringLiteral("0.000")),
                             cell(statistics.minimum, QStringLiteral("0.0000")),
                             cell(statistics.maximum, QStringLiteral("0.0000"))}
                     .join(QLatin1Char('\t'));
    }
    return lines;
}
