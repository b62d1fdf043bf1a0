// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ArchiveStatistics.h"

#include "store/DataSet.h"
#include "store/FieldFormats.h"
#include "store/SqliteHandle.h"
#include "store/StoreExceptions.h"
#include "support/DateTimeHelpers.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sqlite3.h>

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

namespace {

// Count, sums and extremes of one result, gathered a row at a time. The sums are of the values
// shifted by the first one, as the aggregate query takes them.
struct ResultMoments {
    qint64 count = 0;
    double shift = 0;
    double sum = 0;
    double sumOfSquares = 0;
    double minimum = 0;
    double maximum = 0;

    void add(double value) {
        if (count == 0) {
            shift = value;
            minimum = value;
            maximum = value;
        }
        const double shifted = value - shift;
        sum += shifted;
        sumOfSquares += shifted * shifted;
        minimum = std::min(minimum, value);
        maximum = std::max(maximum, value);
        ++count;
    }
};

// The aggregate function that gathers ResultMoments of its argument inside SQLite's own loop and
// returns them as a blob: one call a row instead of the six aggregates and their expressions the
// plain query needs for a result.
constexpr char kMomentsFunction[] = "quarvel_result_moments";

void momentsStep(sqlite3_context *context, int, sqlite3_value **arguments) {
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL)
        return;
    // SQLite hands out the state zeroed on the first row, which is ResultMoments' start too.
    auto *moments = static_cast<ResultMoments *>(sqlite3_aggregate_context(context, sizeof(ResultMoments)));
    if (!moments) {
        sqlite3_result_error_nomem(context);
        return;
    }
    moments->add(sqlite3_value_double(arguments[0]));
}

void momentsFinal(sqlite3_context *context) {
    // No state: no row had a value.
    const auto *moments = static_cast<const ResultMoments *>(sqlite3_aggregate_context(context, 0));
    const ResultMoments none;
    sqlite3_result_blob(context, moments ? moments : &none, sizeof(ResultMoments), SQLITE_TRANSIENT);
}

bool installMoments(sqlite3 *handle) {
    return sqlite3_create_function_v2(handle, kMomentsFunction, 1,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr, nullptr,
                                      &momentsStep, &momentsFinal, nullptr) == SQLITE_OK;
}

// A prepared SQLite statement, finalized when it goes.
class SqliteStatement {
public:
    SqliteStatement(sqlite3 *handle, const QString &what)
        : _handle(handle)
        , _what(what) {}
    ~SqliteStatement() { sqlite3_finalize(_statement); }
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    bool prepare(const QString &text) {
        sqlite3_finalize(_statement);
        _statement = nullptr;
        return sqlite3_prepare_v2(_handle, text.toUtf8().constData(), -1, &_statement, nullptr) == SQLITE_OK;
    }
    sqlite3_stmt *get() const { return _statement; }
    // Raises DatabaseError with SQLite's message.
    [[noreturn]] void fail() const {
        throw DatabaseError(_what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(_handle)));
    }

private:
    sqlite3 *_handle;
    QString _what;
    sqlite3_stmt *_statement = nullptr;
};

// A savepoint around several reads, inside the caller's transaction or as a read transaction of
// its own, released when it goes.
class ReadTogether {
public:
    ReadTogether(sqlite3 *handle, const QString &what)
        : _handle(handle) {
        if (sqlite3_exec(handle, "SAVEPOINT quarvel_summary", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw DatabaseError(what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(handle)));
    }
    ~ReadTogether() { sqlite3_exec(_handle, "RELEASE quarvel_summary", nullptr, nullptr, nullptr); }
    ReadTogether(const ReadTogether &) = delete;
    ReadTogether &operator=(const ReadTogether &) = delete;

private:
    sqlite3 *_handle;
};

// Whether every ID of the table lies in the filter's range, so that the range need not be
// compared row by row (a quick look at the ends of the table's key).
bool rangeHoldsEveryId(sqlite3 *handle, const ArchiveFilter &filter, const QString &what) {
    SqliteStatement ends(handle, what);
    if (!ends.prepare(QStringLiteral("SELECT min(ID), max(ID) FROM Measurement")) ||
        sqlite3_step(ends.get()) != SQLITE_ROW)
        ends.fail();
    if (sqlite3_column_type(ends.get(), 0) == SQLITE_NULL)
        return true;
    return sqlite3_column_int64(ends.get(), 0) >= filter.idFrom &&
           sqlite3_column_int64(ends.get(), 1) <= filter.upperId();
}

// The summary on SQLite through the library itself, with the moments function taught to the
// connection when it does not know it yet. Nothing where Qt's driver brings an SQLite of its own
// or the function cannot be added; the plain aggregate query serves then.
std::optional<ArchiveSummary> readSqliteSummary(const QSqlDatabase &database, const ArchiveFilter &filter,
                                                const QString &what) {
    sqlite3 *handle = sqliteHandle(database);
    if (!handle)
        return std::nullopt;
    // The look at the IDs and the summary read the same state of the file, so a row written in
    // between cannot slip past a range that no longer holds every ID.
    const ReadTogether snapshot(handle, what);
    QueryParameters parameters;
    parameters.parse(sqliteSummaryCommandText(filter, rangeHoldsEveryId(handle, filter, what)));
    filter.bindTo(parameters);
    SqliteStatement summaryQuery(handle, what);
    // Added only when missing: adding it again would expire the connection's prepared statements.
    if (!summaryQuery.prepare(parameters.positionalText()) &&
        (!installMoments(handle) || !summaryQuery.prepare(parameters.positionalText())))
        return std::nullopt;
    sqlite3_stmt *statement = summaryQuery.get();
    for (int i = 0; i < parameters.count(); ++i) {
        const QVariant value = parameters.value(i);
        int bound = SQLITE_OK;
        if (value.typeId() == QMetaType::Int) {
            bound = sqlite3_bind_int64(statement, i + 1, value.toInt());
        } else {
            // A date-time as the text the database stores and compares, the patterns as values.
            const QByteArray text = (value.typeId() == QMetaType::QDateTime
                                         ? sqlDateTimeText(daysFromDateTime(value.toDateTime()))
                                         : value.toString())
                                        .toUtf8();
            bound = sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        if (bound != SQLITE_OK)
            summaryQuery.fail();
    }
    if (sqlite3_step(statement) != SQLITE_ROW)
        summaryQuery.fail();
    ArchiveSummary summary;
    summary.rows = sqlite3_column_int64(statement, 0);
    for (const StatisticsResult result : kResults) {
        const int column = 1 + static_cast<int>(result);
        ResultMoments m;
        const void *blob = sqlite3_column_blob(statement, column);
        if (!blob || sqlite3_column_bytes(statement, column) != int(sizeof m))
            summaryQuery.fail();
        std::memcpy(&m, blob, sizeof m);
        summary.results.at(static_cast<std::size_t>(result)) =
            statisticsFromShiftedSums(result, m.count, m.shift, m.sum, m.sumOfSquares, m.minimum, m.maximum);
    }
    return summary;
}

} // namespace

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

QString sqliteSummaryCommandText(const ArchiveFilter &filter, bool rangeHoldsEveryId) {
    QString where = ArchiveFilter::sqliteWhereClause();
    if (filter.matchesEveryText())
        where = rangeHoldsEveryId ? ArchiveFilter::timeClause() : ArchiveFilter::sqliteTimeAndIdClause();
    QStringList columns{QStringLiteral("count(*)")};
    for (const StatisticsResult result : kResults)
        columns << QStringLiteral("%1(%2)").arg(QLatin1String(kMomentsFunction), statisticsColumn(result));
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
           QStringLiteral("\r\nFROM Measurement\r\n") + where;
}

ArchiveSummary readArchiveSummary(const QSqlDatabase &database, const ArchiveFilter &filter) {
    const QString driver = database.driverName();
    const QString what = QStringLiteral("Statistik");
    if (driver == QLatin1String("QSQLITE")) {
        if (std::optional<ArchiveSummary> summary = readSqliteSummary(database, filter, what))
            return *summary;
    }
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
