// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SampleReplicates.h"

#include "store/ArchiveStatistics.h"
#include "store/StoreExceptions.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// Two results this close are equal: the stored results carry the noise of their division.
constexpr double kSpreadTolerance = 1e-9;

// Only the Qt PostgreSQL driver counts; every other driver gets the SQLite form of the SQL.
bool isPostgres(const QString &driverName) {
    return driverName == QLatin1String("QPSQL");
}

// The day of a dish's wet weighing (its start where none is recorded), as a date on PostgreSQL and
// as the date part of the stored text on SQLite.
QString dayOf(const QString &driverName, const QString &table) {
    // Falls back to the start time when no wet weighing time is stored. On SQLite the day is the
    // first ten characters of that text, which sampleLineOf reads as an ISO date.
    const QString time = QStringLiteral("coalesce(%1.Nasszeit, %1.Startzeit)").arg(table);
    return isPostgres(driverName) ? QStringLiteral("CAST(%1 AS date)").arg(time)
                                  : QStringLiteral("substr(%1, 1, 10)").arg(time);
}

// The columns of one sample over the dishes `dish` (a query with the columns named below).
QString sampleColumns(const QString &driverName) {
    // PostgreSQL orders the barcodes by dish ID explicitly. group_concat gets no ORDER BY of its
    // own and takes the rows as the inner query, ordered by ID, delivers them.
    const QString barcodes = isPostgres(driverName)
                                 ? QStringLiteral("string_agg(dish.Barcode_schale, ', ' ORDER BY dish.ID)")
                                 : QStringLiteral("group_concat(dish.Barcode_schale, ', ')");
    // The nine columns, in this order, are what sampleLineOf reads by index 0 to 8.
    // count(Wassergehalt) counts only dishes that have a water content.
    return QStringLiteral("SELECT min(dish.Probename), min(dish.Methode), min(dish.Tag),\r\n"
                          "count(dish.Wassergehalt), avg(dish.Wassergehalt), avg(dish.Feuchte),\r\n"
                          "avg(dish.Trockensubstanz), max(dish.Wassergehalt) - min(dish.Wassergehalt),\r\n") +
           barcodes;
}

// The dishes' own columns, the group keys among them.
QString dishColumns(const QString &driverName, const QString &table) {
    // A named dish gets 0 in Alleine, so named dishes group by name, method and day. An unnamed
    // dish gets its own ID and so forms a group of one. A null method becomes '', so it groups
    // with an empty one.
    return QStringLiteral("SELECT %1.ID, %1.Probename, coalesce(%1.Methode, '') AS Methode, %2 AS Tag,\r\n"
                          "%1.Wassergehalt, %1.Feuchte, %1.Trockensubstanz, %1.Barcode_schale,\r\n"
                          "CASE WHEN coalesce(%1.Probename, '') = '' THEN %1.ID ELSE 0 END AS Alleine\r\n")
        .arg(table, dayOf(driverName, table));
}

// Built once and shared by both queries.
const QString &groupKeys() {
    static const QString text =
        QStringLiteral("GROUP BY dish.Probename, dish.Methode, dish.Tag, dish.Alleine\r\n");
    return text;
}

// A null aggregate, as when no dish has a result, becomes no value rather than 0.
std::optional<double> optionalNumber(const QVariant &value) {
    if (value.isNull())
        return std::nullopt;
    return value.toDouble();
}

// On PostgreSQL the day arrives as a QDate, on SQLite as text. A single dish gets no spread, since
// max minus min would always be 0.
SampleLine sampleLineOf(const QSqlQuery &query) {
    SampleLine line;
    line.sampleName = query.value(0).toString();
    line.method = query.value(1).toString();
    const QVariant day = query.value(2);
    line.day =
        day.typeId() == QMetaType::QDate ? day.toDate() : QDate::fromString(day.toString(), Qt::ISODate);
    line.dishes = query.value(3).toInt();
    line.meanWaterContent = optionalNumber(query.value(4));
    line.meanDampness = optionalNumber(query.value(5));
    line.meanDryMatter = optionalNumber(query.value(6));
    if (line.dishes >= 2)
        line.spread = optionalNumber(query.value(7));
    line.barcodes = query.value(8).toString();
    return line;
}

} // namespace

// A missing or non-positive replicate count becomes 1.
ReplicateRule replicateRuleOf(const DryingMethod &method) {
    ReplicateRule rule;
    rule.replicates = std::max(1, method.value(MethodField::Replicates).toInt());
    rule.limit = method.number(MethodField::RepeatabilityLimit);
    return rule;
}

bool replicateRuleIsSet(const ReplicateRule &rule) {
    return rule.replicates > 1 || rule.limit.has_value();
}

// The checks run in order. A missing rule comes first, then too few dishes, then the limit. A
// missing limit or spread counts as within. The tolerance keeps a spread of 0.5000000001 within a
// limit of 0.5.
ReplicateVerdict judgeReplicates(const SampleLine &line, const ReplicateRule &rule) {
    if (!replicateRuleIsSet(rule))
        return ReplicateVerdict::NoRule;
    if (line.dishes < rule.replicates)
        return ReplicateVerdict::Incomplete;
    if (rule.limit && line.spread && *line.spread > *rule.limit + kSpreadTolerance)
        return ReplicateVerdict::OutsideLimit;
    return ReplicateVerdict::WithinLimit;
}

// The inner query selects the filtered, finished rows with their group keys; the outer one groups
// them into one row per sample.
QString sampleLinesCommandText(const QString &driverName) {
    return sampleColumns(driverName) + QStringLiteral("\r\nFROM (") +
           dishColumns(driverName, QStringLiteral("Measurement")) + QStringLiteral("FROM Measurement\r\n") +
           archiveWhereClauseFor(driverName) + QStringLiteral("\r\nORDER BY ID) AS dish\r\n") + groupKeys() +
           QStringLiteral("ORDER BY min(dish.Tag), min(dish.ID)");
}

std::vector<SampleLine> readSampleLines(const QSqlDatabase &database, const ArchiveFilter &filter) {
    // runOverArchiveFilter binds the filter's values to the placeholders of archiveWhereClauseFor.
    QSqlQuery query = runOverArchiveFilter(database, sampleLinesCommandText(database.driverName()), filter,
                                           QStringLiteral("Proben"));
    std::vector<SampleLine> lines;
    while (query.next())
        lines.push_back(sampleLineOf(query));
    return lines;
}

// A self that is not finished (Status below 4) or that has no sample name matches nothing, so no
// row comes back and the result is nothing. Every dish found shares self's name, so all of them
// fall into one group.
std::optional<SampleLine> readSampleOfMeasurement(const QSqlDatabase &database, int measurementId) {
    const QString driver = database.driverName();
    // The dish itself decides the sample's keys, so no date crosses the connection as text.
    const QString text = sampleColumns(driver) + QStringLiteral("\r\nFROM (") +
                         dishColumns(driver, QStringLiteral("other")) +
                         QStringLiteral("FROM Measurement AS other\r\n"
                                        "JOIN Measurement AS self ON self.ID = ?\r\n"
                                        "WHERE other.Status >= 4 AND self.Status >= 4\r\n"
                                        "AND coalesce(self.Probename, '') <> ''\r\n"
                                        "AND other.Probename = self.Probename\r\n"
                                        "AND coalesce(other.Methode, '') = coalesce(self.Methode, '')\r\n"
                                        "AND ") +
                         dayOf(driver, QStringLiteral("other")) + QStringLiteral(" = ") +
                         dayOf(driver, QStringLiteral("self")) +
                         QStringLiteral("\r\nORDER BY other.ID) AS dish\r\n") + groupKeys();
    QSqlQuery query(database);
    query.setForwardOnly(true);
    const QString what = QStringLiteral("Proben");
    // The same DatabaseError as readSampleLines raises, for a failed prepare or exec alike.
    if (!query.prepare(text))
        throw DatabaseError(what, query.lastError());
    query.addBindValue(measurementId);
    if (!query.exec())
        throw DatabaseError(what, query.lastError());
    if (!query.next())
        return std::nullopt;
    return sampleLineOf(query);
}
