// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/ArchiveFilter.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// The statistics of the archive's three results over the rows of a filter, in one pass over the
// archive's own condition: an aggregate query; on SQLite with an aggregate function of the
// program's own where it can add one.

// The archive's condition as `driverName`'s database reads it fastest (slots ":1" to ":6").
const QString &archiveWhereClauseFor(const QString &driverName);
// Prepares and runs `text` with the filter bound to its slots: a date-time as the text the
// database stores and compares, the patterns as values. Raises DatabaseError (saying `what`
// failed) when the database refuses it.
QSqlQuery runOverArchiveFilter(const QSqlDatabase &database, const QString &text, const ArchiveFilter &filter,
                               const QString &what);

// The three results, in the order the summary lists them.
enum class StatisticsResult { WaterContent, Dampness, DryMatter };
constexpr std::size_t kStatisticsResultCount = 3;

// The stored column of a result ("Wassergehalt", "Feuchte", "Trockensubstanz").
QString statisticsColumn(StatisticsResult result);
// The result whose column is `name` (case ignored); nothing for any other name.
std::optional<StatisticsResult> statisticsResultNamed(const QString &name);

struct ResultStatistics {
    StatisticsResult result = StatisticsResult::WaterContent;
    qint64 count = 0; // rows with a value of the result
    std::optional<double> mean;
    std::optional<double> minimum;
    std::optional<double> maximum;
    // Sample standard deviation (n - 1); from two values on.
    std::optional<double> standardDeviation;
    // s in percent of the mean; nothing without s or with a mean of 0.
    std::optional<double> relativeStandardDeviation;
};

struct ArchiveSummary {
    qint64 rows = 0; // rows the filter selects
    std::array<ResultStatistics, kStatisticsResultCount> results;

    const ResultStatistics &of(StatisticsResult result) const {
        return results.at(static_cast<std::size_t>(result));
    }
};

// The statistics of `count` values from sums taken after shifting each value by `shift` (a value
// of the set, so that the sums stay small and s loses no digits to cancellation).
ResultStatistics statisticsFromShiftedSums(StatisticsResult result, qint64 count, double shift, double sum,
                                           double sumOfSquares, double minimum, double maximum);
// The statistics from values the database aggregated itself (mean and s as it gives them).
ResultStatistics statisticsFromAggregates(StatisticsResult result, qint64 count, double mean,
                                          std::optional<double> standardDeviation, double minimum,
                                          double maximum);

// The aggregate query over the archive's condition for `driverName`, with the same ":1" to ":6"
// slots, or only ":1" to ":4" for a filter that matches every text (ArchiveFilter::bindTo binds
// both). SQLite has no standard deviation: it gives shifted sums; PostgreSQL gives avg and
// stddev_samp.
QString archiveSummaryCommandText(const QString &driverName, const ArchiveFilter &filter);

// The summary query on SQLite when the program's own aggregate function (shifted sums, least and
// greatest of a result, as a blob) is taught to the connection; with the slots of
// archiveSummaryCommandText, except that for a filter that matches every text and whose ID range
// `rangeHoldsEveryId` of the table it compares no ID and has only ":1" and ":2".
QString sqliteSummaryCommandText(const ArchiveFilter &filter, bool rangeHoldsEveryId);

// Runs the summary over the rows of `filter`; raises DatabaseError on a failed query.
ArchiveSummary readArchiveSummary(const QSqlDatabase &database, const ArchiveFilter &filter);

// One point of a result over time.
struct ResultPoint {
    QDateTime startTime;
    double value = 0;
    int id = 0;
};

// The values of `result` of the rows of `filter` that have one, in the archive's order (start
// time, then ID).
std::vector<ResultPoint> readResultSeries(const QSqlDatabase &database, const ArchiveFilter &filter,
                                          StatisticsResult result);
