// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/ArchiveStatistics.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The texts of the archive's statistics as the user reads them, in the chosen language.
struct SummaryLineTexts {
    // "%1: n = %2, x̄ = %3, s = %4, RSD = %5 %, Min. = %6, Max. = %7" (%1 the result's caption)
    QString result;
    QString noRows;
    // The captions of the three results, in StatisticsResult's order.
    std::array<QString, kStatisticsResultCount> captions;
};

// What a statistic that does not exist shows (s of one value, RSD of a mean of 0).
inline const QString kNoStatistic = QStringLiteral("–");

// A statistic through the program's number formatter ("0.00"); kNoStatistic when there is none.
QString formatStatistic(std::optional<double> value, const QString &format, const QLocale &locale);

// The summary line under the archive: one part per result, or texts.noRows for a filter without
// rows.
QString formatSummaryLine(const ArchiveSummary &summary, const SummaryLineTexts &texts,
                          const QLocale &locale = QLocale());

// One tab-separated line per result for `quarvel-admin stats`: the column name, n, mean, s, RSD,
// min, max, with a decimal point whatever the locale (a script reads it); a statistic that does
// not exist is an empty cell.
QStringList summaryTableLines(const ArchiveSummary &summary);
