// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/AuditTrail.h"

#include "store/MeasurementFields.h"
#include "store/SchemaScript.h"
#include "store/Sha256.h"
#include "store/SqliteHandle.h"
#include "store/StoreExceptions.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>

#include <charconv>
#include <sqlite3.h>
#include <string>
#include <string_view>

namespace {

// Taken for the sealing on PostgreSQL, so two workstations never give out the same number.
constexpr qint64 kSealLock = 0x5175617276656c01; // "Quarvel" 1

// How often a walk of the chain looks whether it is to stop: every 4096 rows.
constexpr qint64 kStopCheckMask = 4095;

const QString kContextColumns =
    QStringLiteral("UserName, Workstation, Action, MeasurementID, Barcode, Field, OldValue, NewValue, "
                   "Reason, Source");

// The triggers verifyAuditTrail expects for each dialect, compared lower-case. PostgreSQL gets
// three: the one measurement trigger plus the two refusal triggers. SQLite gets six: three on
// Measurement, two on AuditTrail and the one keeping the AuditContext row.
QStringList triggerNames(SqlDialect dialect) {
    if (dialect == SqlDialect::Postgres)
        return {QStringLiteral("measurement_audit"), QStringLiteral("audittrail_refuse"),
                QStringLiteral("audittrail_refuse_truncate")};
    return {QStringLiteral("Measurement_AuditCreate"), QStringLiteral("Measurement_AuditChange"),
            QStringLiteral("Measurement_AuditDelete"), QStringLiteral("AuditTrail_NoDelete"),
            QStringLiteral("AuditTrail_NoChange"),     QStringLiteral("AuditContext_Kept")};
}

// Runs one statement on `db`. If it fails, throws DatabaseError carrying `context` and the
// driver's error, so a creation or rebuild stops at the first failing statement.
void exec(QSqlDatabase db, const QString &sql, const QString &context) {
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw DatabaseError(context, query.lastError());
}

// The measurement's fields that a database of `schemaVersion` has: a trigger that named a column
// a later step adds would fail every write until that step ran.
QVector<MeasurementField> auditedFields(int schemaVersion) {
    // Keeps the catalogue order of measurementFields(). That order sets the order of the JSON
    // pairs and of the per-field change inserts.
    QVector<MeasurementField> fields;
    for (const MeasurementField &field : measurementFields())
        if (field.sinceSchemaVersion <= schemaVersion)
            fields << field;
    return fields;
}

// The measurement as a JSON object, for a creation and a deletion (`row` is NEW or OLD).
QString rowAsJson(SqlDialect dialect, const QString &row, int schemaVersion) {
    // Each field becomes a key/value pair, e.g. field Barcode_schale with row NEW gives
    // 'Barcode_schale', NEW.Barcode_schale.
    QStringList pairs;
    for (const MeasurementField &field : auditedFields(schemaVersion))
        pairs << QStringLiteral("'%1', %2.%1").arg(field.name, row);
    const QString list = pairs.join(QStringLiteral(", "));
    // On PostgreSQL the object is cast to text so it fits the TEXT columns OldValue and NewValue.
    return dialect == SqlDialect::Postgres ? QStringLiteral("json_build_object(%1)::text").arg(list)
                                           : QStringLiteral("json_object(%1)").arg(list);
}

// The triggers that record a measurement's creation, change and deletion on SQLite.
QStringList sqliteMeasurementTriggers(int schemaVersion) {
    // Builds three triggers. A creation stores the whole row as JSON in NewValue, a deletion
    // stores it in OldValue, and a change writes one row per field that differs.
    QStringList sql;
    // Whoever writes, the context row is read through an outer join, so a missing one still
    // leaves the change recorded.
    const QString context = QStringLiteral(" FROM (SELECT 1) LEFT JOIN AuditContext c ON c.Slot = 1");
    // Every trigger insert shares this head. The first two values come from the context row c, and
    // the action-specific values follow.
    const QString insert =
        QStringLiteral("INSERT INTO AuditTrail (%1) SELECT c.UserName, c.Workstation, ").arg(kContextColumns);
    // `c.Reason, c.Source` are read from the same joined context row as the user and workstation.
    sql << QStringLiteral("CREATE TRIGGER Measurement_AuditCreate AFTER INSERT ON Measurement BEGIN ") +
               insert +
               QStringLiteral("'create', NEW.ID, NEW.Barcode_schale, NULL, NULL, %1, c.Reason, c.Source")
                   .arg(rowAsJson(SqlDialect::Sqlite, QStringLiteral("NEW"), schemaVersion)) +
               context + QStringLiteral("; END");
    sql << QStringLiteral("CREATE TRIGGER Measurement_AuditDelete AFTER DELETE ON Measurement BEGIN ") +
               insert +
               QStringLiteral("'delete', OLD.ID, OLD.Barcode_schale, NULL, %1, NULL, c.Reason, c.Source")
                   .arg(rowAsJson(SqlDialect::Sqlite, QStringLiteral("OLD"), schemaVersion)) +
               context + QStringLiteral("; END");
    // All field inserts go into one trigger body, so one UPDATE fires a single trigger however
    // many fields change.
    QString change =
        QStringLiteral("CREATE TRIGGER Measurement_AuditChange AFTER UPDATE ON Measurement BEGIN ");
    for (const MeasurementField &field : auditedFields(schemaVersion))
        change += insert +
                  QStringLiteral("'change', NEW.ID, NEW.Barcode_schale, '%1', OLD.%1, NEW.%1, c.Reason, "
                                 "c.Source")
                      .arg(field.name) +
                  context + QStringLiteral(" WHERE OLD.%1 IS NOT NEW.%1; ").arg(field.name);
    // The body is closed once, after the last per-field insert.
    sql << change + QStringLiteral("END");
    return sql;
}

// Column order and types here must match auditHashedColumns and the inserts. Seq and Hash stay
// NULL until finishAuditedWrite seals the row.
QStringList sqliteStatements(int schemaVersion) {
    QStringList sql;
    // ChangedAt defaults to UTC with milliseconds, as ISO text. It therefore sorts as text in time
    // order, which the ChangedAt range filter relies on.
    sql << QStringLiteral(
        "CREATE TABLE AuditTrail (ID INTEGER PRIMARY KEY AUTOINCREMENT, ChangedAt TEXT NOT NULL DEFAULT "
        "(strftime('%Y-%m-%dT%H:%M:%fZ', 'now')), UserName TEXT, Workstation TEXT, Action TEXT NOT NULL, "
        "MeasurementID INTEGER, Barcode TEXT, Field TEXT, OldValue TEXT, NewValue TEXT, Reason TEXT, "
        "Source TEXT, Seq INTEGER UNIQUE, Hash TEXT)");
    // The CHECK allows Slot 1 only, so AuditContext holds at most one row. beginAuditedWrite
    // updates that row and the triggers join it.
    sql << QStringLiteral(
        "CREATE TABLE AuditContext (Slot INTEGER PRIMARY KEY CHECK (Slot = 1), UserName TEXT, "
        "Workstation TEXT, Reason TEXT, Source TEXT)");
    // The single context row must exist from the start: beginAuditedWrite only updates it and
    // never inserts it.
    sql << QStringLiteral("INSERT INTO AuditContext (Slot) VALUES (1)");
    sql << sqliteMeasurementTriggers(schemaVersion);
    // Any DELETE on the trail aborts the statement.
    sql << QStringLiteral(
        "CREATE TRIGGER AuditTrail_NoDelete BEFORE DELETE ON AuditTrail BEGIN SELECT "
        "RAISE(ABORT, 'AuditTrail: Zeilen des Prüfpfads können nicht gelöscht werden'); END");
    // Seq is left out because sealing sets it. Hash is not among the hashed columns at all, so
    // both may change from NULL exactly once.
    QStringList unchanged;
    for (const QString &column : auditHashedColumns())
        if (column != QLatin1String("Seq"))
            unchanged << QStringLiteral("NEW.%1 IS OLD.%1").arg(column);
    // An update passes only while the old row is unsealed and every hashed column but Seq keeps
    // its value. Any other update, including one on a sealed row, aborts. IS is SQLite's null-safe
    // equality, so NULL cells compare equal.
    sql << QStringLiteral(
               "CREATE TRIGGER AuditTrail_NoChange BEFORE UPDATE ON AuditTrail WHEN NOT (OLD.Seq IS NULL "
               "AND OLD.Hash IS NULL AND %1) BEGIN SELECT RAISE(ABORT, 'AuditTrail: Zeilen des "
               "Prüfpfads können nicht geändert werden'); END")
               .arg(unchanged.join(QStringLiteral(" AND ")));
    // Deleting the context row would leave beginAuditedWrite with nothing to update, so it is
    // refused.
    sql << QStringLiteral("CREATE TRIGGER AuditContext_Kept BEFORE DELETE ON AuditContext BEGIN SELECT "
                          "RAISE(ABORT, 'AuditContext: die Zeile wird gebraucht'); END");
    return sql;
}

// The function behind the trigger that records a measurement's creation, change and deletion
// on PostgreSQL; replacing it leaves the trigger as it is.
QString postgresMeasurementFunction(int schemaVersion) {
    // The four settings are read once per firing through quarvel_audit_setting, which turns an
    // empty or unset setting into NULL.
    QString body = QStringLiteral(
        "CREATE OR REPLACE FUNCTION quarvel_audit_measurement() RETURNS trigger LANGUAGE plpgsql AS $$\n"
        "DECLARE u text := quarvel_audit_setting('user'); w text := quarvel_audit_setting('workstation');\n"
        "r text := quarvel_audit_setting('reason'); s text := quarvel_audit_setting('source');\n"
        "BEGIN\n");
    // Unlike the SQLite triggers, these inserts take the context from the declared variables and
    // not from a table.
    const QString insert = QStringLiteral("INSERT INTO AuditTrail (%1) VALUES (u, w, ").arg(kContextColumns);
    // For INSERT the function returns right after recording the creation, so the per-field checks
    // below run only for UPDATE.
    body +=
        QStringLiteral("IF TG_OP = 'INSERT' THEN ") + insert +
        QStringLiteral("'create', NEW.ID, NEW.Barcode_schale, NULL, NULL, %1, r, s); RETURN NEW; END IF;\n")
            .arg(rowAsJson(SqlDialect::Postgres, QStringLiteral("NEW"), schemaVersion));
    // DELETE returns here too, so by the per-field checks TG_OP can only be UPDATE.
    body +=
        QStringLiteral("IF TG_OP = 'DELETE' THEN ") + insert +
        QStringLiteral("'delete', OLD.ID, OLD.Barcode_schale, NULL, %1, NULL, r, s); RETURN OLD; END IF;\n")
            .arg(rowAsJson(SqlDialect::Postgres, QStringLiteral("OLD"), schemaVersion));
    // IS DISTINCT FROM is null-safe, so a change from or to NULL is recorded. The values are cast
    // to text for the TEXT columns.
    for (const MeasurementField &field : auditedFields(schemaVersion))
        body +=
            QStringLiteral("IF OLD.%1 IS DISTINCT FROM NEW.%1 THEN ").arg(field.name) + insert +
            QStringLiteral("'change', NEW.ID, NEW.Barcode_schale, '%1', OLD.%1::text, NEW.%1::text, r, s); "
                           "END IF;\n")
                .arg(field.name);
    body += QStringLiteral("RETURN NEW;\nEND $$");
    return body;
}

// The statements that create the trail on PostgreSQL, in dependency order: table, setting helper,
// trigger function, then the triggers that call it.
QStringList postgresStatements(int schemaVersion) {
    QStringList sql;
    // ChangedAt uses clock_timestamp(), the time of the insert itself rather than the start of the
    // transaction, in the same text format as on SQLite.
    sql << QStringLiteral(
        "CREATE TABLE AuditTrail (ID BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, ChangedAt TEXT NOT "
        "NULL "
        "DEFAULT to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), "
        "UserName TEXT, Workstation TEXT, Action TEXT NOT NULL, MeasurementID BIGINT, Barcode TEXT, Field "
        "TEXT, "
        "OldValue TEXT, NewValue TEXT, Reason TEXT, Source TEXT, Seq BIGINT UNIQUE, Hash TEXT)");
    // The `true` argument makes current_setting return NULL for a setting never set instead of
    // raising. NULLIF then maps the empty string, which beginAuditedWrite writes for an empty
    // value, to NULL as well.
    sql << QStringLiteral(
        "CREATE FUNCTION quarvel_audit_setting(name text) RETURNS text LANGUAGE sql STABLE AS "
        "$$ SELECT NULLIF(current_setting('quarvel.' || name, true), '') $$");
    // Must come before the trigger that executes it.
    sql << postgresMeasurementFunction(schemaVersion);
    sql << QStringLiteral(
        "CREATE TRIGGER Measurement_Audit AFTER INSERT OR UPDATE OR DELETE ON Measurement FOR "
        "EACH ROW EXECUTE FUNCTION quarvel_audit_measurement()");
    // The same rule as AuditTrail_NoChange on SQLite: only an unsealed row may be updated, and
    // only in Seq and Hash.
    QStringList unchanged;
    for (const QString &column : auditHashedColumns())
        if (column != QLatin1String("Seq"))
            unchanged << QStringLiteral("NEW.%1 IS NOT DISTINCT FROM OLD.%1").arg(column);
    // One function serves UPDATE, DELETE and TRUNCATE. Anything but a permitted sealing update
    // reaches the RAISE.
    sql << QStringLiteral("CREATE FUNCTION quarvel_audit_refuse() RETURNS trigger LANGUAGE plpgsql AS $$\n"
                          "BEGIN\n"
                          "IF TG_OP = 'UPDATE' THEN\n"
                          "IF OLD.Seq IS NULL AND OLD.Hash IS NULL AND %1 THEN RETURN NEW; END IF;\n"
                          "END IF;\n"
                          "RAISE EXCEPTION 'AuditTrail: Zeilen des Prüfpfads können nicht geändert oder "
                          "gelöscht werden';\n"
                          "END $$")
               .arg(unchanged.join(QStringLiteral(" AND ")));
    sql << QStringLiteral(
        "CREATE TRIGGER AuditTrail_Refuse BEFORE UPDATE OR DELETE ON AuditTrail FOR EACH ROW "
        "EXECUTE FUNCTION quarvel_audit_refuse()");
    // TRUNCATE fires no row triggers, so a statement-level trigger is needed to refuse it.
    sql << QStringLiteral("CREATE TRIGGER AuditTrail_Refuse_Truncate BEFORE TRUNCATE ON AuditTrail FOR EACH "
                          "STATEMENT EXECUTE FUNCTION quarvel_audit_refuse()");
    return sql;
}

// The cells of a row in the order of auditHashedColumns(), read from `query` starting at `first`.
QVector<QVariant> hashedCells(const QSqlQuery &query, int first) {
    // Reads as many cells as auditHashedColumns lists, so the query must select those columns in
    // that order starting at `first`.
    QVector<QVariant> cells;
    const int count = static_cast<int>(auditHashedColumns().size());
    cells.reserve(count);
    for (int i = 0; i < count; ++i)
        cells << query.value(first + i);
    return cells;
}

// The hashed columns as a SELECT list, in the order auditRowHash expects.
QString hashedColumnList() {
    return auditHashedColumns().join(QStringLiteral(", "));
}

} // namespace

// Takes USER, then USERNAME, then the name of the home directory when both are empty. The
// workstation is the host name.
AuditContext currentUserContext() {
    AuditContext context;
    // qEnvironmentVariable's second argument is the default, used only when USER is unset.
    context.user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    if (context.user.isEmpty())
        context.user = QDir::home().dirName();
    context.workstation = QSysInfo::machineHostName();
    return context;
}

// Compared case-insensitively because PostgreSQL reports the unquoted table name in lower case.
bool auditTrailExists(const QSqlDatabase &db) {
    for (const QString &table : db.tables(QSql::Tables))
        if (table.compare(QLatin1String("AuditTrail"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Builds the whole trail in the dialect of `db`. The statements run one by one, and the first
// failure throws with the message below.
void createAuditTrail(QSqlDatabase db) {
    // The trail came with schema version 2; a later step that adds a column rebuilds the triggers.
    constexpr int kTrailSchemaVersion = 2;
    // Anything that is not PostgreSQL gets the SQLite statements.
    const SqlDialect dialect = sqlDialectOf(db.driverName());
    QStringList statements = dialect == SqlDialect::Postgres ? postgresStatements(kTrailSchemaVersion)
                                                             : sqliteStatements(kTrailSchemaVersion);
    // A partial index over unsealed rows. It serves the sealing query "WHERE Seq IS NULL ORDER BY
    // ID" and the unsealed count.
    statements << QStringLiteral("CREATE INDEX AuditTrail_Unsealed ON AuditTrail (ID) WHERE Seq IS NULL");
    // These two serve the MeasurementID and ChangedAt conditions of auditFilterCondition.
    statements << QStringLiteral("CREATE INDEX AuditTrail_Measurement ON AuditTrail (MeasurementID)");
    statements << QStringLiteral("CREATE INDEX AuditTrail_ChangedAt ON AuditTrail (ChangedAt)");
    const QString context = QStringLiteral("Anlegen des Prüfpfads nicht möglich");
    for (const QString &statement : statements)
        exec(db, statement, context);
}

// Brings the measurement triggers in line with the fields of `schemaVersion`. It touches neither
// the trail table nor its refusal triggers.
void rebuildMeasurementAuditTriggers(QSqlDatabase db, int schemaVersion) {
    const QString context = QStringLiteral("Erneuern der Trigger des Prüfpfads nicht möglich");
    // On PostgreSQL replacing the function is enough, because the trigger calls it by name.
    if (sqlDialectOf(db.driverName()) == SqlDialect::Postgres) {
        exec(db, postgresMeasurementFunction(schemaVersion), context);
        return;
    }
    // SQLite cannot replace a trigger, so the three are dropped first. IF EXISTS lets a missing
    // one pass.
    for (const QString &name :
         {QStringLiteral("Measurement_AuditCreate"), QStringLiteral("Measurement_AuditChange"),
          QStringLiteral("Measurement_AuditDelete")})
        exec(db, QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name), context);
    for (const QString &statement : sqliteMeasurementTriggers(schemaVersion))
        exec(db, statement, context);
}

// The order is part of the chain. Seq must stay at index 0 and ID at index 1, which
// finishAuditedWrite, walkChain and the SQLite walk read by position. Any change to the list
// changes every row's hash, so an existing chain no longer verifies.
const QStringList &auditHashedColumns() {
    static const QStringList columns = {
        QStringLiteral("Seq"),           QStringLiteral("ID"),          QStringLiteral("ChangedAt"),
        QStringLiteral("UserName"),      QStringLiteral("Workstation"), QStringLiteral("Action"),
        QStringLiteral("MeasurementID"), QStringLiteral("Barcode"),     QStringLiteral("Field"),
        QStringLiteral("OldValue"),      QStringLiteral("NewValue"),    QStringLiteral("Reason"),
        QStringLiteral("Source")};
    return columns;
}

namespace {

// One cell of a row as the hash takes it: its UTF-8 bytes, or none.
struct HashedCell {
    // Points into memory owned by the caller, which must stay valid until hash() returns.
    const char *data = nullptr;
    qsizetype size = 0;
    bool null = true;
};

// The hash of a row (64 lower-case hexadecimal digits) from the previous one and its cells. Keeps
// its buffer and its SHA-256 for the next row, so a walk of the chain allocates nothing per row.
class AuditRowHasher {
public:
    // Builds the message as the previous hash followed by each encoded cell, then returns its
    // SHA-256 as hex. For example, with no previous hash and the cells "7" and a missing one, the
    // message is "1:7-".
    Sha256::Hex hash(std::string_view previousHash, const HashedCell *cells, int count) {
        // clear() keeps the string's capacity, which is how rows after the first avoid allocating.
        _message.clear();
        _message.append(previousHash);
        for (int i = 0; i < count; ++i) {
            // A missing cell is "-", any other one its length in bytes, a colon and its UTF-8
            // text, so neither a missing value nor a value that holds the separators can pass for
            // another.
            if (cells[i].null) {
                _message.push_back('-');
                continue;
            }
            // 24 bytes hold any qint64 in decimal (at most 20 characters with sign). The last byte
            // is kept free for the colon written after the digits.
            char length[24];
            const auto end =
                std::to_chars(length, length + sizeof length - 1, static_cast<qint64>(cells[i].size)).ptr;
            *end = ':';
            _message.append(length, static_cast<std::size_t>(end + 1 - length));
            _message.append(cells[i].data, static_cast<std::size_t>(cells[i].size));
        }
        return _sha.hexDigest(_message.data(), _message.size());
    }

private:
    Sha256 _sha;
    std::string _message;
};

std::string_view viewOf(const Sha256::Hex &hex) {
    return std::string_view(hex.data(), hex.size());
}

} // namespace

// The QVariant form of the row hash used by sealing and walkChain. Each cell is hashed as the
// UTF-8 of its toString(). The SQLite walk hashes SQLite's own text of the cell, so both must give
// the same bytes for a chain to verify on either path.
QString auditRowHash(const QString &previousHash, const QVector<QVariant> &cells) {
    QVector<QByteArray> texts;
    QVector<HashedCell> hashed;
    texts.reserve(cells.size());
    hashed.reserve(cells.size());
    for (const QVariant &cell : cells) {
        // A null cell becomes "-" in the message, while an empty string becomes "0:", so the two
        // stay distinct.
        texts << (cell.isNull() ? QByteArray() : cell.toString().toUtf8());
        // The pointers refer to the byte arrays held in `texts`, which outlive the hash call
        // below.
        hashed << HashedCell{texts.last().constData(), texts.last().size(), cell.isNull()};
    }
    // One hasher per thread keeps its buffer between calls and is never shared across threads.
    thread_local AuditRowHasher hasher;
    // The previous hash is hex text, so Latin-1 gives the same bytes as UTF-8. An empty previous
    // hash starts the chain.
    const QByteArray previous = previousHash.toLatin1();
    const Sha256::Hex hash =
        hasher.hash(std::string_view(previous.constData(), static_cast<std::size_t>(previous.size())),
                    hashed.constData(), int(hashed.size()));
    return QString::fromLatin1(hash.data(), static_cast<qsizetype>(hash.size()));
}

// Records who changes what and why, before the write, for the measurement triggers to pick up. On
// PostgreSQL the settings are transaction-local, so this must run inside the transaction of the
// write.
void beginAuditedWrite(QSqlDatabase db, const AuditContext &context, const QString &callerWhat) {
    QSqlQuery query(db);
    const QString what =
        callerWhat.isEmpty() ? QStringLiteral("Prüfpfad: Angaben zur Änderung nicht möglich") : callerWhat;
    if (sqlDialectOf(db.driverName()) == SqlDialect::Postgres) {
        // set_config's third argument `true` limits each setting to the current transaction.
        query.prepare(
            QStringLiteral("SELECT set_config('quarvel.user', ?, true), set_config('quarvel.workstation', "
                           "?, true), set_config('quarvel.reason', ?, true), "
                           "set_config('quarvel.source', ?, true)"));
        // set_config takes no NULL; an empty setting reads as none.
        for (const QString &value : {context.user, context.workstation, context.reason, context.source})
            query.addBindValue(value.isNull() ? QString(QLatin1String("")) : value);
    } else {
        // On SQLite the values go into the single context row. An empty value is stored as NULL,
        // and finishAuditedWrite clears the row again.
        query.prepare(QStringLiteral(
            "UPDATE AuditContext SET UserName = ?, Workstation = ?, Reason = ?, Source = ? WHERE Slot = 1"));
        for (const QString &value : {context.user, context.workstation, context.reason, context.source})
            query.addBindValue(value.isEmpty() ? QVariant() : QVariant(value));
    }
    if (!query.exec())
        throw DatabaseError(what, query.lastError());
}

// Seals every unsealed row in ID order, continuing the chain from the highest sealed Seq, and
// returns the number sealed. It should run in the same transaction as the write it seals.
int finishAuditedWrite(QSqlDatabase db, const QString &callerWhat) {
    const bool postgres = sqlDialectOf(db.driverName()) == SqlDialect::Postgres;
    const QString what =
        callerWhat.isEmpty() ? QStringLiteral("Prüfpfad: Versiegeln nicht möglich") : callerWhat;
    QSqlQuery query(db);
    if (postgres) {
        // The advisory lock is held until the transaction ends, so concurrent sealers on
        // PostgreSQL take turns and never read the same last Seq.
        query.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
        query.addBindValue(kSealLock);
        if (!query.exec())
            throw DatabaseError(what, query.lastError());
    }
    if (!query.exec(QStringLiteral("SELECT Seq, Hash FROM AuditTrail WHERE Seq IS NOT NULL ORDER BY Seq DESC "
                                   "LIMIT 1")))
        throw DatabaseError(what, query.lastError());
    qint64 seq = 0;
    QString previous;
    // On an empty or wholly unsealed trail, Seq starts at 0 and the previous hash is empty, so the
    // first sealed row gets Seq 1.
    if (query.next()) {
        seq = query.value(0).toLongLong();
        previous = query.value(1).toString();
    }
    query.finish();
    // All unsealed rows are read into memory and the query is finished before any of them is
    // updated.
    if (!query.exec(QStringLiteral("SELECT %1 FROM AuditTrail WHERE Seq IS NULL ORDER BY ID")
                        .arg(hashedColumnList())))
        throw DatabaseError(what, query.lastError());
    QVector<QVector<QVariant>> unsealed;
    while (query.next())
        unsealed << hashedCells(query, 0);
    query.finish();
    QSqlQuery seal(db);
    seal.prepare(QStringLiteral("UPDATE AuditTrail SET Seq = ?, Hash = ? WHERE ID = ?"));
    for (QVector<QVariant> &cells : unsealed) {
        // Seq is set in the cells before hashing, so the hash covers the row's own sequence
        // number. For example, after Seq 41 the next row is hashed with 42, and its hash becomes
        // `previous` for 43.
        cells[0] = ++seq;
        previous = auditRowHash(previous, cells);
        seal.addBindValue(seq);
        seal.addBindValue(previous);
        // cells[1] is the ID column, which identifies the row to seal.
        seal.addBindValue(cells[1]);
        if (!seal.exec())
            throw DatabaseError(what, seal.lastError());
    }
    // Clearing the SQLite context row stops its values from being attributed to a later write that
    // did not set its own. PostgreSQL's settings end with the transaction anyway.
    if (!postgres &&
        !query.exec(QStringLiteral("UPDATE AuditContext SET UserName = NULL, Workstation = NULL, "
                                   "Reason = NULL, Source = NULL WHERE Slot = 1")))
        throw DatabaseError(what, query.lastError());
    return static_cast<int>(unsealed.size());
}

// Runs `change`, an explicit trail entry and the sealing in one transaction. Any exception, from
// the change or from the trail, rolls back all of it and is rethrown.
void runAuditedChange(QSqlDatabase db, const AuditContext &context, const QString &what,
                      const std::function<void()> &change, const QString &action, const QString &field,
                      const QVariant &oldValue, const QVariant &newValue) {
    if (!db.transaction())
        throw DatabaseError(what, db.lastError());
    try {
        change();
        // The explicit entry is written even when `change` does nothing, as recordAuditEvent
        // relies on.
        appendAuditEvent(db, context, action, field, oldValue, newValue);
        finishAuditedWrite(db, what);
        if (!db.commit())
            throw DatabaseError(what, db.lastError());
    } catch (...) {
        db.rollback();
        throw;
    }
}

// Writes an entry that belongs to no measurement: MeasurementID and Barcode are always NULL. The
// entry stays unsealed until finishAuditedWrite runs.
void appendAuditEvent(QSqlDatabase db, const AuditContext &context, const QString &action,
                      const QString &field, const QVariant &oldValue, const QVariant &newValue) {
    const QString what = QStringLiteral("Prüfpfad: Eintrag nicht möglich");
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO AuditTrail (%1) VALUES (?, ?, ?, NULL, NULL, ?, ?, ?, ?, ?)")
                       .arg(kContextColumns));
    // A null or empty value is stored as NULL, matching how beginAuditedWrite stores an empty
    // context on SQLite.
    const auto textOrNull = [](const QVariant &value) {
        return value.isNull() || value.toString().isEmpty() ? QVariant() : QVariant(value.toString());
    };
    insert.addBindValue(textOrNull(context.user));
    insert.addBindValue(textOrNull(context.workstation));
    insert.addBindValue(action);
    insert.addBindValue(textOrNull(field));
    insert.addBindValue(textOrNull(oldValue));
    insert.addBindValue(textOrNull(newValue));
    insert.addBindValue(textOrNull(context.reason));
    insert.addBindValue(textOrNull(context.source));
    if (!insert.exec())
        throw DatabaseError(what, insert.lastError());
}

namespace {

// An Access file used as it is has no trail, and Quarvel does not make one there: nothing is
// recorded and there is nothing to read or check.
bool trailNotKept(const QSqlDatabase &db) {
    // True only when the driver has no schema here and the database has no AuditTrail table. A
    // schema database without the table is reported as TableMissing instead.
    return !hasSchemaFor(db.driverName()) && !auditTrailExists(db);
}

} // namespace

// Does nothing where the trail is not kept. Otherwise it records one event in a transaction of its
// own and seals it.
void recordAuditEvent(QSqlDatabase db, const AuditContext &context, const QString &action,
                      const QString &field, const QVariant &oldValue, const QVariant &newValue) {
    if (trailNotKept(db))
        return;
    runAuditedChange(
        db, context, QStringLiteral("Prüfpfad: Eintrag nicht möglich"), [] {}, action, field, oldValue,
        newValue);
}

namespace {

// The chain through Qt's driver, for a database whose cells come only as QVariant. Read a batch
// of rows at a time by sequence number, since the driver holds a whole result in memory.
void walkChain(QSqlQuery &query, const QString &what, AuditVerification &result,
               const std::atomic_bool *stop) {
    // Rows are taken by Seq above the last one read, so each batch costs the same however deep in
    // the chain it starts.
    constexpr int kBatch = 20000;
    const QString batch =
        QStringLiteral("SELECT %1, Hash FROM AuditTrail WHERE Seq > ? ORDER BY Seq LIMIT %2")
            .arg(hashedColumnList())
            .arg(kBatch);
    QString previous;
    qint64 lastSeq = 0;
    const int hashColumn = static_cast<int>(auditHashedColumns().size());
    for (;;) {
        // The stop flag is looked at once per batch, before the batch runs.
        if (stop && stop->load()) {
            result.stopped = true;
            return;
        }
        query.prepare(batch);
        query.addBindValue(lastSeq);
        if (!query.exec())
            throw DatabaseError(what, query.lastError());
        int rows = 0;
        while (query.next()) {
            ++rows;
            const QVector<QVariant> cells = hashedCells(query, 0);
            const qint64 seq = cells[0].toLongLong();
            // Sequence numbers must run 1, 2, 3, … with no gap. A gap reports RowsMissing, and a
            // hash that differs at the right position reports RowChanged.
            const bool inOrder = seq == result.sealedRows + 1;
            const QString hash = auditRowHash(previous, cells);
            if (!inOrder || hash != query.value(hashColumn).toString()) {
                result.outcome = inOrder ? AuditVerification::RowChanged : AuditVerification::RowsMissing;
                result.seq = seq;
                result.expectedSeq = result.sealedRows + 1;
                // The reported row is the trail's own ID, from cells[1].
                result.row = cells[1].toLongLong();
                return;
            }
            previous = hash;
            lastSeq = seq;
            ++result.sealedRows;
        }
        query.finish();
        // A short batch means the end of the chain was reached.
        if (rows < kBatch)
            return;
    }
}

} // namespace

// Checks, in order, that the trail is kept, that the table exists and that every trigger is
// present. Then it walks the sealed chain and finally counts the unsealed rows. The first failing
// check decides the outcome.
AuditVerification verifyAuditTrail(const QSqlDatabase &db, const std::atomic_bool *stop) {
    AuditVerification result;
    if (trailNotKept(db)) {
        result.outcome = AuditVerification::NotKept;
        return result;
    }
    const SqlDialect dialect = sqlDialectOf(db.driverName());
    if (!auditTrailExists(db)) {
        result.outcome = AuditVerification::TableMissing;
        return result;
    }
    const QString what = QStringLiteral("Prüfpfad nicht lesbar");
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // PostgreSQL's internal triggers and disabled ones ('D') are not counted, so a trigger that
    // exists but is switched off is reported missing.
    const QString triggers =
        dialect == SqlDialect::Postgres
            ? QStringLiteral(
                  "SELECT lower(tgname) FROM pg_trigger WHERE NOT tgisinternal AND tgenabled <> 'D'")
            : QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type = 'trigger'");
    if (!query.exec(triggers))
        throw DatabaseError(what, query.lastError());
    QStringList present;
    while (query.next())
        present << query.value(0).toString();
    // Names are compared in lower case because PostgreSQL folds the unquoted names it was given at
    // creation.
    for (const QString &name : triggerNames(dialect))
        if (!present.contains(name.toLower()))
            result.missingTriggers << name;
    if (!result.missingTriggers.isEmpty()) {
        result.outcome = AuditVerification::TriggersMissing;
        return result;
    }
    const QString chain = QStringLiteral("SELECT %1, Hash FROM AuditTrail WHERE Seq IS NOT NULL ORDER BY Seq")
                              .arg(hashedColumnList());
    // With a raw SQLite handle, the chain is read in one statement straight from the library.
    // Otherwise walkChain reads it through Qt in batches.
    if (sqlite3 *handle = sqliteHandle(db)) {
        // SQLite hands out each cell's UTF-8 bytes as stored: a million rows are walked in
        // seconds, with no conversion to and from QString on the way.
        AuditRowHasher hasher;
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(handle, chain.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
            throw DatabaseError(what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(handle)));
        const int count = static_cast<int>(auditHashedColumns().size());
        std::vector<HashedCell> cells(static_cast<size_t>(count));
        // The first row follows no hash.
        Sha256::Hex previousHash{};
        std::string_view previous;
        // Kept after the loop, to tell SQLITE_DONE from an error that ended the walk.
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            // Checking only when sealedRows is a multiple of 4096 keeps the atomic load off most
            // rows.
            if (stop && (result.sealedRows & kStopCheckMask) == 0 && stop->load()) {
                sqlite3_finalize(statement);
                result.stopped = true;
                return result;
            }
            // The text pointers stay valid only until the next step. They are hashed before that
            // step.
            for (int i = 0; i < count; ++i) {
                HashedCell &cell = cells[static_cast<size_t>(i)];
                cell.null = sqlite3_column_type(statement, i) == SQLITE_NULL;
                cell.data =
                    cell.null ? nullptr : reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
                cell.size = cell.null ? 0 : sqlite3_column_bytes(statement, i);
            }
            // Column 0 is Seq and column 1 is ID, as in auditHashedColumns.
            const qint64 seq = sqlite3_column_int64(statement, 0);
            const bool inOrder = seq == result.sealedRows + 1;
            const Sha256::Hex hash = hasher.hash(previous, cells.data(), count);
            const char *stored = reinterpret_cast<const char *>(sqlite3_column_text(statement, count));
            // A NULL stored hash counts as changed.
            if (!inOrder || !stored ||
                viewOf(hash) != std::string_view(stored, static_cast<std::size_t>(
                                                             sqlite3_column_bytes(statement, count)))) {
                result.outcome = inOrder ? AuditVerification::RowChanged : AuditVerification::RowsMissing;
                result.seq = seq;
                result.expectedSeq = result.sealedRows + 1;
                result.row = sqlite3_column_int64(statement, 1);
                sqlite3_finalize(statement);
                return result;
            }
            // The hash is copied into previousHash so that `previous` still points at valid bytes
            // after the row's memory is gone.
            previousHash = hash;
            previous = viewOf(previousHash);
            ++result.sealedRows;
        }
        sqlite3_finalize(statement);
        if (step != SQLITE_DONE)
            throw DatabaseError(what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(handle)));
    } else {
        walkChain(query, what, result, stop);
        if (result.outcome != AuditVerification::Intact || result.stopped)
            return result;
    }
    // Unsealed rows are not a failure. They are reported as a count alongside an intact chain.
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM AuditTrail WHERE Seq IS NULL")) || !query.next())
        throw DatabaseError(what, query.lastError());
    result.unsealedRows = query.value(0).toLongLong();
    return result;
}

namespace {

// The WHERE clause of `filter` (" AND ..." parts after "WHERE 1 = 1") and its bound values.
QString auditFilterCondition(const AuditFilter &filter, QVariantList &binds) {
    // Each set filter field adds one condition and one bound value in the same order, so the
    // positional placeholders line up. An empty filter adds nothing.
    QString sql;
    const auto where = [&](const QString &condition, const QVariant &value) {
        sql += QStringLiteral(" AND ") + condition;
        binds << value;
    };
    if (!filter.barcode.isEmpty())
        where(QStringLiteral("Barcode = ?"), filter.barcode);
    if (!filter.user.isEmpty())
        where(QStringLiteral("UserName = ?"), filter.user);
    if (!filter.action.isEmpty())
        where(QStringLiteral("Action = ?"), filter.action);
    // The from and to bounds are compared as text against ChangedAt's ISO form.
    if (!filter.from.isEmpty())
        where(QStringLiteral("ChangedAt >= ?"), filter.from);
    // A bare day reaches to its end.
    if (!filter.to.isEmpty())
        where(QStringLiteral("ChangedAt <= ?"),
              filter.to.size() == 10 ? filter.to + QStringLiteral("T99") : filter.to);
    if (filter.measurementId.isValid())
        where(QStringLiteral("MeasurementID = ?"), filter.measurementId);
    return sql;
}

} // namespace

// Counts the entries matching `filter`, with no paging. It is 0 where no trail is kept.
qint64 countAuditTrail(const QSqlDatabase &db, const AuditFilter &filter) {
    if (trailNotKept(db))
        return 0;
    QVariantList binds;
    const QString sql =
        QStringLiteral("SELECT COUNT(*) FROM AuditTrail WHERE 1 = 1") + auditFilterCondition(filter, binds);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(sql);
    for (const QVariant &value : binds)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        throw DatabaseError(QStringLiteral("Prüfpfad nicht lesbar"), query.lastError());
    return query.value(0).toLongLong();
}

QVector<AuditEntry> readAuditTrail(const QSqlDatabase &db, const AuditFilter &filter, const AuditPage &page) {
    // Where no trail is kept, the result is empty and no query runs.
    if (trailNotKept(db))
        return {};
    QVariantList binds;
    QString sql =
        QStringLiteral("SELECT ID, ChangedAt, UserName, Workstation, Action, MeasurementID, Barcode, "
                       "Field, OldValue, NewValue, Reason, Source FROM AuditTrail WHERE 1 = 1") +
        auditFilterCondition(filter, binds);
    // Pages follow the key, not an offset: the next page starts where the last one ended, even
    // when rows were added meanwhile, and costs the same however deep it lies.
    if (page.afterId > 0) {
        // afterId is the ID of the last entry of the previous page. A value of 0 or below starts
        // at the first entry.
        sql += QStringLiteral(" AND ID > ?");
        binds << page.afterId;
    }
    sql += QStringLiteral(" ORDER BY ID");
    // A limit of 0 or below returns every remaining entry.
    if (page.limit > 0) {
        sql += QStringLiteral(" LIMIT ?");
        binds << page.limit;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(sql);
    for (const QVariant &value : binds)
        query.addBindValue(value);
    if (!query.exec())
        throw DatabaseError(QStringLiteral("Prüfpfad nicht lesbar"), query.lastError());
    QVector<AuditEntry> entries;
    while (query.next()) {
        AuditEntry entry;
        entry.id = query.value(0).toLongLong();
        entry.changedAt = query.value(1).toString();
        entry.user = query.value(2).toString();
        entry.workstation = query.value(3).toString();
        entry.action = query.value(4).toString();
        // MeasurementID, OldValue and NewValue stay as QVariant, so a NULL is kept apart from an
        // empty text.
        entry.measurementId = query.value(5);
        entry.barcode = query.value(6).toString();
        entry.field = query.value(7).toString();
        entry.oldValue = query.value(8);
        entry.newValue = query.value(9);
        entry.reason = query.value(10).toString();
        entry.source = query.value(11).toString();
        entries << entry;
    }
    return entries;
}
