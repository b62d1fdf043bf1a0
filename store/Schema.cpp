// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Schema.h"

#include "store/SchemaScript.h"
#include "store/SchemaSteps.h"
#include "store/SchemaTransaction.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// Compares without regard to case, so a name the driver reports in other letter case still
// matches.
bool hasTable(const QStringList &tables, QLatin1String name) {
    for (const QString &table : tables)
        if (table.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The files of schema/ hold the tables as of step 1; the later steps are added to them as they
// are to an upgraded database.
constexpr int kBaseFilesVersion = 1;

// A step's statements (its file for the dialect, else the shared one) and what follows them.
void runStepStatements(QSqlDatabase db, const SchemaStep &step, SqlDialect dialect, const QString &context) {
    // The dialect's own step file wins over the shared one. When neither exists, only the step's
    // `after` hook runs.
    const QString own = QStringLiteral("steps/%1.%2.sql").arg(step.file, dialectFileName(dialect));
    const QString shared = QStringLiteral("steps/%1.sql").arg(step.file);
    if (schemaFileExists(own))
        executeStatements(db, schemaFileStatements(own, dialect), context);
    else if (schemaFileExists(shared))
        executeStatements(db, schemaFileStatements(shared, dialect), context);
    if (step.after)
        step.after(db);
}

} // namespace

// A SchemaVersion table alone already makes the database non-empty. An empty SchemaVersion table
// gives a NULL maximum, which toInt turns into version 0.
SchemaState readSchemaState(const QSqlDatabase &db) {
    const QStringList tables = db.tables(QSql::Tables);
    SchemaState state;
    state.empty = !hasTable(tables, QLatin1String("Measurement"));
    if (!hasTable(tables, QLatin1String("SchemaVersion")))
        return state;
    state.empty = false;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT MAX(Version) FROM SchemaVersion")) || !query.next())
        throw DatabaseError(QStringLiteral("Lesen des Schemastands nicht möglich"), query.lastError());
    state.version = query.value(0).toInt();
    return state;
}

bool measurementTableExists(const QSqlDatabase &db) {
    return hasTable(db.tables(QSql::Tables), QLatin1String("Measurement"));
}

bool tableExists(const QSqlDatabase &db, QLatin1String table) {
    return hasTable(db.tables(QSql::Tables), table);
}

// The base files build the tables as of version 1. Every later step is then run in the same
// transaction, and the current version is recorded. A throw anywhere leaves before commit(), so
// the changes are never committed.
void createSchema(QSqlDatabase db) {
    const QString driver = db.driverName();
    if (!hasSchemaFor(driver))
        throw DatabaseError(
            QStringLiteral(
                "Für den Treiber %1 gibt es kein Schema; die Tabelle bitte im Datenbankprogramm anlegen.")
                .arg(driver));
    const SqlDialect dialect = sqlDialectOf(driver);
    const QStringList statements =
        schemaFileStatements(dialectFileName(dialect) + QStringLiteral(".sql"), dialect);
    const QString context = QStringLiteral("Anlegen der Tabellen nicht möglich");
    SchemaTransaction transaction(db, context);
    // Looked at inside the transaction: a second set-up at the same moment waits and then finds
    // what the first one made.
    if (!readSchemaState(db).empty)
        throw DatabaseError(
            QStringLiteral("Die Tabelle Measurement gibt es in dieser Datenbank schon; es wurde "
                           "nichts geändert. Eine Datenbank einer früheren Quarvel-Version "
                           "bringt \"quarvel-admin upgrade\" auf den neuesten Stand."));
    executeStatements(db, statements, context);
    for (const SchemaStep &step : schemaSteps())
        if (step.version > kBaseFilesVersion)
            runStepStatements(db, step, dialect, context);
    recordSchemaVersion(db, currentSchemaVersion());
    transaction.commit();
}

// Only a failed exec raises here; a failed prepare shows up as that failure.
void recordSchemaVersion(QSqlDatabase db, int version) {
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO SchemaVersion (Version) VALUES (?)"));
    query.addBindValue(version);
    if (!query.exec())
        throw DatabaseError(QStringLiteral("Schemastand %1 kann nicht eingetragen werden").arg(version),
                            query.lastError());
}

// A negative `supported` means the current version. Anything but an exact match throws: version 3
// against 5 is too old, 6 against 5 too new.
void checkSchemaVersion(const QSqlDatabase &db, const QString &where, const SchemaVersionTexts &texts,
                        int supported) {
    if (supported < 0)
        supported = currentSchemaVersion();
    const SchemaState state = readSchemaState(db);
    if (state.empty)
        throw SchemaVersionError(SchemaVersionError::Reason::NoSchema, texts.noSchema.arg(where));
    if (state.version < supported)
        throw SchemaVersionError(
            SchemaVersionError::Reason::TooOld,
            texts.tooOld.arg(where, QString::number(state.version), QString::number(supported)));
    if (state.version > supported)
        throw SchemaVersionError(
            SchemaVersionError::Reason::TooNew,
            texts.tooNew.arg(where, QString::number(state.version), QString::number(supported)));
}

// The steps are run in the given order, and the last one's version is the target. A database below
// the first step's version minus one cannot be upgraded: with a first step of 5 it needs at least
// 4. Each step records its version as soon as it has run.
SchemaUpgrade upgradeSchema(QSqlDatabase db, const QVector<SchemaStep> &steps,
                            const SchemaVersionTexts &texts) {
    const QString driver = db.driverName();
    if (!hasSchemaFor(driver))
        throw DatabaseError(texts.noSchemaForDriver.arg(driver));
    const SqlDialect dialect = sqlDialectOf(driver);
    const QString context = texts.upgradeFailed;
    // Everything below, the reading of the version included, happens in the one transaction.
    SchemaTransaction transaction(db, context);
    const SchemaState state = readSchemaState(db);
    const QString where = db.databaseName();
    // With no steps the target is 0, so any database above version 0 counts as too new.
    const int current = steps.isEmpty() ? 0 : steps.last().version;
    if (state.empty)
        throw SchemaVersionError(SchemaVersionError::Reason::NoSchema, texts.noSchema.arg(where));
    if (state.version > current)
        throw SchemaVersionError(
            SchemaVersionError::Reason::TooNew,
            texts.tooNew.arg(where, QString::number(state.version), QString::number(current)));
    if (!steps.isEmpty() && state.version < steps.first().version - 1)
        throw SchemaVersionError(SchemaVersionError::Reason::NotUpgradable,
                                 texts.notUpgradable.arg(where, QString::number(state.version),
                                                         QString::number(steps.first().version - 1)));
    for (const SchemaStep &step : steps) {
        if (step.version <= state.version)
            continue;
        const QString stepContext = texts.upgradeFailedInStep.arg(step.version).arg(step.file);
        if (step.before)
            step.before(db, texts);
        runStepStatements(db, step, dialect, stepContext);
        recordSchemaVersion(db, step.version);
    }
    transaction.commit();
    // A database already at the target runs no step and returns the same version twice.
    return {state.version, current};
}
