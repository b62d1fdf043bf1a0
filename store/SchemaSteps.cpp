// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SchemaSteps.h"

#include "store/AuditTrail.h"
#include "store/MeasurementFields.h"
#include "store/SchemaVersionError.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// A table Measurement that lacks a column every Quarvel wrote is not one to upgrade: it came
// from elsewhere, and the program would fail on it later in a way nobody could follow.
void refuseForeignMeasurementTable(QSqlDatabase db, const SchemaVersionTexts &texts) {
    // PostgreSQL folds the unquoted name to lower case; the driver looks up the name as given.
    QString table = QStringLiteral("Measurement");
    for (const QString &name : db.tables(QSql::Tables))
        if (name.compare(table, Qt::CaseInsensitive) == 0)
            table = name;
    const QSqlRecord record = db.record(table);
    QStringList missing;
    for (const MeasurementField &field : measurementFields())
        if (field.sinceSchemaVersion == 0 && record.indexOf(field.name) < 0)
            missing << field.name;
    if (!missing.isEmpty())
        throw SchemaVersionError(
            SchemaVersionError::Reason::NotUpgradable,
            texts.foreignTable.arg(db.databaseName(), missing.join(QStringLiteral(", "))));
}

// The unique index of active barcodes cannot be made while two active measurements share a
// barcode; which one is right is for the laboratory to decide, so they are listed and nothing
// is changed until they are cleared up.
void refuseDuplicateActiveBarcodes(QSqlDatabase db, const SchemaVersionTexts &texts) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT Barcode_schale, ID FROM Measurement WHERE Status IN (0,1,2,3) AND "
                                   "Barcode_schale IN (SELECT Barcode_schale FROM Measurement WHERE Status "
                                   "IN (0,1,2,3) GROUP BY Barcode_schale HAVING COUNT(*) > 1) "
                                   "ORDER BY Barcode_schale, ID")))
        throw DatabaseError(texts.upgradeFailed, query.lastError());
    QString list;
    QString barcode;
    QStringList ids;
    const auto flush = [&] {
        if (!ids.isEmpty())
            list += QStringLiteral("\n  ") +
                    texts.duplicateBarcodeLine.arg(barcode, ids.join(QStringLiteral(", ")));
        ids.clear();
    };
    while (query.next()) {
        if (query.value(0).toString() != barcode || ids.isEmpty()) {
            flush();
            barcode = query.value(0).toString();
        }
        ids << query.value(1).toString();
    }
    flush();
    if (!list.isEmpty())
        throw DatabaseError(texts.duplicateBarcodes + list);
}

} // namespace

const QVector<SchemaStep> &schemaSteps() {
    static const QVector<SchemaStep> steps = {
        {1,
         QStringLiteral("001-schema-versions"),
         [](QSqlDatabase db, const SchemaVersionTexts &texts) {
             refuseForeignMeasurementTable(db, texts);
             refuseDuplicateActiveBarcodes(db, texts);
         },
         {}},
        // The audit trail's tables and triggers are made from the table of measurement fields,
        // so they are built by the program rather than written out in a file.
        {2, QStringLiteral("002-audit-trail"), {}, createAuditTrail},
        {3, QStringLiteral("003-users"), {}, {}},
        // The measurement's new column Methode is audited like the others.
        {4,
         QStringLiteral("004-methods"),
         {},
         [](QSqlDatabase db) {
             rebuildMeasurementAuditTriggers(db, 4);
         }},
        // The new columns are audited as the others are.
        {5,
         QStringLiteral("005-weighing-attribution"),
         {},
         [](QSqlDatabase db) {
             rebuildMeasurementAuditTriggers(db, 5);
         }},
    };
    return steps;
}

int currentSchemaVersion() {
    return schemaSteps().last().version;
}
