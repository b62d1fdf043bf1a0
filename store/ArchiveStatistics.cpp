// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ArchiveStatistics.h"

#include "store/DataSet.h"
#include "store/FieldFormats.h"
#include "store/StoreExceptions.h"
#include "support/DateTimeHelpers.h"

#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace {

constexpr std::array<StatisticsResult, kStatisticsResultCount> kResults = {
    StatisticsResult::WaterContent, StatisticsResult::Dampness, StatisticsResult::DryMatter};

bool isPostgres(const QString &driverName) {
    return driverName == QLatin1String("QPSQL");
}

// Without the pattern conditions the summary reads only columns of the index Measurement_Summary,
// which the database can then read instead of the table.
const QString &summaryWhereFor(const QString &driverName, const ArchiveFilter &filter) {
    if (!filter.matchesEveryText())
        return archiveWhereClauseFor(driverName);
    return driverName == QLatin1String("QSQLITE") ? ArchiveFilter::sqliteTimeAndIdClause()
                                                  : ArchiveFilter::timeAndIdClause();
}

std::optional<double> relativeOf(std::optional<double> standardDeviation, double mean) {
    if (!standardDeviation || mean == 0.0)
        return std::nullopt;
    return *standardDeviation / std::fabs(mean) * 100.0;
}

double number(const QSqlQuery &query, int column) {
    return query.value(column).toDouble();
}

} // namespace

const QString &archiveWhereClauseFor(const QString &driverName) {
    return driverName == QLatin1String("QSQLITE") ? ArchiveFilter::sqliteWhereClause()
                                                  : ArchiveFilter::whereClause();
}

QSqlQuery runOverArchiveFilter(const QSqlDatabase &database, const QString &text, const ArchiveFilter &filter,
                               const QString &what) {
    QueryParameters parameters;
    parameters.parse(text);
    filter.bindTo(parameters);
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!query.prepare(parameters.positionalText()))
        throw DatabaseError(what, query.lastError());
    for (int i = 0; i < parameters.count(); ++i) {
        QVariant value = parameters.value(i);
        if (value.typeId() == QMetaType::QDateTime)
            value = sqlDateTimeText(daysFromDateTime(value.toDateTime()));
        query.addBindValue(value);
    }
    if (!query.exec())
        throw DatabaseError(what, query.lastError());
    return query;
}

QString statisticsColumn(StatisticsResult result) {
    switch (result) {
    case StatisticsResult::WaterContent:
        return QStringLiteral("Wassergehalt");
    case StatisticsResult::Dampness:
        return QStringLiteral("Feuchte");
    case StatisticsResult::DryMatter:
        return QStringLiteral("Trockensubstanz");
    }
    return {};
}

std::optional<StatisticsResult> statisticsResultNamed(const QString &name) {
    for (const StatisticsResult result : kResults) {
        if (statisticsColumn(result).compare(name, Qt::CaseInsensitive) == 0)
            return result;
    }
    return std::nullopt;
}

ResultStatistics statisticsFromShiftedSums(StatisticsResult result, qint64 count, double shift, double sum,
                                           double sumOfSquares, double minimum, double maximum) {
    ResultStatistics statistics;
    statistics.result = result;
    statistics.count = count;
    if (count <= 0)
        return statistics;
    const double n = static_cast<double>(count);
    statistics.mean = shift + sum / n;
    statistics.minimum = minimum;
    statistics.maximum = maximum;
    if (count >= 2) {
        // Rounding can leave a hair below zero for values that are all equal.
        const double squares = std::max(0.0, sumOfSquares - sum * sum / n);
        statistics.standardDeviation = std::sqrt(squares / (n - 1.0));
    }
    statistics.relativeStandardDeviation = relativeOf(statistics.standardDeviation, *statistics.mean);
    return statistics;
}

ResultStatistics statisticsFromAggregates(StatisticsResult result, qint64 count, double mean,
                                          std::optional<double> standardDeviation, double minimum,
                                          double maximum) {
    ResultStatistics statistics;
    statistics.result = result;
    statistics.count = count;
    if (count <= 0)
        return statistics;
    statistics.mean = mean;
    statistics.minimum = minimum;
    statistics.maximum = maximum;
    if (count >= 2)
        statistics.standardDeviation = standardDeviation.value_or(0.0);
    statistics.relativeStandardDeviation = relativeOf(statistics.standardDeviation, mean);
    return statistics;
}

QString archiveSummaryCommandText(const QString &driverName, const ArchiveFilter &filter) {
    const QString &where = summaryWhereFor(driverName, filter);
    QStringList columns{QStringLiteral("count(*)")};
    if (isPostgres(driverName)) {
        for (const StatisticsResult result : kResults) {
            const QString c = statisticsColumn(result);
            columns << QStringLiteral("count(%1), avg(%1), stddev_samp(%1), min(%1), max(%1)").arg(c);
        }
        return QStringLiteral("SELECT ") + columns.join(QStringLiteral(",\r\n")) +
               QStringLiteral("\r\nFROM Measurement\r\n") + where;
    }
    // Each result is shifted by its first value in the filter: the sums of the shifted values
    // and of their squares stay as small as the spread, so s keeps its digits.
    QStringList shifts;
    for (const StatisticsResult result : kResults) {
        const QString c = statisticsColumn(result);
        const int i = static_cast<int>(result);
        shifts << QStringLiteral("(SELECT %1 FROM Measurement %2\r\nAND %1 IS NOT NULL LIMIT 1) AS k%3")
                      .arg(c, where)
                      .arg(i);
        columns << QStringLiteral("count(%1), sum(%1 - k.k%2), sum((%1 - k.k%2) * (%1 - k.k%2)), "
                                  "min(%1), max(%1), max(k.k%2)")
                       .arg(c)
                       .arg(i);
    }
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(",\r\n")) +
           QStringLiteral("\r\nFROM (SELECT ") + shifts.join(QStringLiteral(",\r\n")) +
           QStringLiteral(") AS k\r\nCROSS JOIN Measurement\r\n") + where;
}

ArchiveSummary readArchiveSummary(const QSqlDatabase &database, const ArchiveFilter &filter) {
    const QString driver = database.driverName();
    const QString what = QStringLiteral("Statistik");
    QSqlQuery query = runOverArchiveFilter(database, archiveSummaryCommandText(driver, filter), filter, what);
    if (!query.next())
        throw DatabaseError(what, query.lastError());
    ArchiveSummary summary;
    summary.rows = query.value(0).toLongLong();
    const bool postgres = isPostgres(driver);
    for (const StatisticsResult result : kResults) {
        const int at = 1 + static_cast<int>(result) * (postgres ? 5 : 6);
        const qint64 count = query.value(at).toLongLong();
        ResultStatistics &statistics = summary.results.at(static_cast<std::size_t>(result));
        if (postgres) {
            const QVariant s = query.value(at + 2);
            statistics =
                statisticsFromAggregates(result, count, number(query, at + 1),
                                         s.isNull() ? std::nullopt : std::optional<double>(s.toDouble()),
                                         number(query, at + 3), number(query, at + 4));
        } else {
            statistics = statisticsFromShiftedSums(result, count, number(query, at + 5),
                                                   number(query, at + 1), number(query, at + 2),
                                                   number(query, at + 3), number(query, at + 4));
        }
    }
    return summary;
}

std::vector<ResultPoint> readResultSeries(const QSqlDatabase &database, const ArchiveFilter &filter,
                                          StatisticsResult result) {
    const QString driver = database.driverName();
    // The column comes from the fixed list of results, never from outside text.
    const QString column = statisticsColumn(result);
    const QString text =
        QStringLiteral("SELECT ID, Startzeit, %1 FROM Measurement %2\r\nAND %1 IS NOT NULL\r\n"
                       "ORDER BY Startzeit, ID")
            .arg(column, archiveWhereClauseFor(driver));
    QSqlQuery query = runOverArchiveFilter(database, text, filter, QStringLiteral("Diagramm"));
    std::vector<ResultPoint> points;
    while (query.next()) {
        ResultPoint point;
        point.id = query.value(0).toInt();
        const QVariant start = query.value(1);
        if (start.typeId() == QMetaType::QDateTime) {
            // Stored as local time without a zone, as the datasets read it.
            const QDateTime stored = start.toDateTime();
            point.startTime = QDateTime(stored.date(), stored.time());
        } else if (const std::optional<OleDateTime> days = parseSqlDateTime(start.toString())) {
            point.startTime = dateTimeFromDays(*days);
        }
        point.value = query.value(2).toDouble();
        points.push_back(point);
    }
    if (query.lastError().isValid())
        throw DatabaseError(QStringLiteral("Diagramm"), query.lastError());
    return points;
}
