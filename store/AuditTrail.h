// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <functional>

// The audit trail: every creation, change and deletion of a measurement leaves rows in table
// AuditTrail, written by the database's own triggers in the transaction of the change, so a
// change made with any client is recorded. A creation and a deletion leave one row holding the
// whole measurement as JSON (a deleted measurement stays readable); a change leaves one row per
// field, old and new value as text.
//
// Who made the change reaches the triggers through the transaction: on PostgreSQL as session
// settings local to it (quarvel.user, ...), on SQLite, whose triggers cannot read a connection's
// temporary tables, through the one row of table AuditContext that the program fills at the start
// of its write and empties before the commit (the database lock keeps other writers out meanwhile).
// A change made outside the program leaves rows without a user.
//
// Tamper evidence: before its commit the program seals the rows not sealed yet, under a lock, in
// order: each gets the next sequence number and a SHA-256 hash over its content and the previous
// row's hash. The triggers refuse to change or delete a row, except sealing one that is not sealed
// yet. verifyAuditTrail walks the chain.

// Who and what is behind the next write on a connection.
struct AuditContext {
    QString user;
    QString workstation;
    // Why an archive row is changed or deleted; empty otherwise.
    QString reason;
    // Where a weight came from ("balance", "typed") or which tool wrote ("quarvel-admin generate").
    QString source;
};

// The operating system's user name and the machine's name.
AuditContext currentUserContext();

// Whether the database holds table AuditTrail.
bool auditTrailExists(const QSqlDatabase &db);

// Creates the trail's tables and triggers (inside the caller's transaction); the triggers cover
// every stored field of a measurement. Raises DatabaseError.
void createAuditTrail(QSqlDatabase db);
// Makes the triggers that record a measurement anew for the fields a database of `schemaVersion`
// has (inside the caller's transaction): a schema step that adds a column to table Measurement
// calls it, so the new column is audited too. Raises DatabaseError.
void rebuildMeasurementAuditTriggers(QSqlDatabase db, int schemaVersion);

// Hands `context` to the triggers for the rest of the caller's transaction. A failure raises
// DatabaseError with `what` (the caller's words for the write, "Speichern nicht möglich").
void beginAuditedWrite(QSqlDatabase db, const AuditContext &context, const QString &what = QString());
// Seals the rows written so far and takes the context back; call just before the commit. Returns
// how many rows it sealed. Raises DatabaseError (the caller rolls back).
int finishAuditedWrite(QSqlDatabase db, const QString &what = QString());

// Records an event that is not a change of a measurement, such as a changed setting that decides
// results or a failed sign-in, as one sealed row in a transaction of its own. `field`, `oldValue`
// and `newValue` may be empty. Raises DatabaseError (nothing is written then). A database that
// keeps no trail (an Access file used as it is) records nothing.
void recordAuditEvent(QSqlDatabase db, const AuditContext &context, const QString &action,
                      const QString &field = QString(), const QVariant &oldValue = QVariant(),
                      const QVariant &newValue = QVariant());
// The same row inside the caller's transaction, which also makes the change the row records;
// the caller seals it with finishAuditedWrite before its commit.
void appendAuditEvent(QSqlDatabase db, const AuditContext &context, const QString &action,
                      const QString &field = QString(), const QVariant &oldValue = QVariant(),
                      const QVariant &newValue = QVariant());
// Runs `change` and appends its audit event row in one transaction, the row sealed before the
// commit: both are written or neither. Raises DatabaseError (worded with `what`) or whatever
// `change` raises, after the rollback.
void runAuditedChange(QSqlDatabase db, const AuditContext &context, const QString &what,
                      const std::function<void()> &change, const QString &action, const QString &field,
                      const QVariant &oldValue, const QVariant &newValue);

// The hash of one audit row: SHA-256, as 64 lower-case hexadecimal digits, over the previous
// row's hash and the row's cells in the order of auditHashedColumns(), each cell told apart from
// a missing one and from its neighbours.
QString auditRowHash(const QString &previousHash, const QVector<QVariant> &cells);
// The columns a row's hash covers, in order.
const QStringList &auditHashedColumns();

struct AuditVerification {
    enum Outcome {
        Intact,
        // There is no table AuditTrail.
        TableMissing,
        // The database keeps no trail (an Access file used as it is): nothing to check.
        NotKept,
        // Triggers of the trail are missing or switched off (`missingTriggers`): changes are no
        // longer recorded.
        TriggersMissing,
        // The sealed row `row` (sequence number `seq`) was changed after it was sealed.
        RowChanged,
        // Sealed rows were taken out before row `row`: its sequence number `seq` should have been
        // `expectedSeq`.
        RowsMissing,
    };
    Outcome outcome = Intact;
    qint64 sealedRows = 0;
    // Rows written for changes made outside the program since its last write.
    qint64 unsealedRows = 0;
    qint64 row = 0;
    qint64 seq = 0;
    qint64 expectedSeq = 0;
    QStringList missingTriggers;
    // The walk was stopped on request before its end; the outcome says nothing then.
    bool stopped = false;
};

// Walks the whole chain. Raises DatabaseError when it cannot be read. A check in the background
// passes `stop`, which is looked at every few thousand rows, so a program closing early need not
// wait for a long chain.
AuditVerification verifyAuditTrail(const QSqlDatabase &db, const std::atomic_bool *stop = nullptr);

// One row of the trail as it is shown.
struct AuditEntry {
    qint64 id = 0;
    QString changedAt;
    QString user;
    QString workstation;
    QString action;
    QVariant measurementId;
    QString barcode;
    QString field;
    QVariant oldValue;
    QVariant newValue;
    QString reason;
    QString source;
};

// Which rows to list; empty parts do not filter. Times compare as the stored UTC text
// ("2026-12-14T10:00:00.000Z"), so a day "2026-12-14" as `to` includes that whole day.
struct AuditFilter {
    QString barcode;
    QString user;
    QString action;
    QString from;
    QString to;
    QVariant measurementId;
};

// A part of the rows of a filter: those after the row with ID `afterId` (0: from the first),
// at most `limit` of them (0: all).
struct AuditPage {
    qint64 afterId = 0;
    int limit = 0;
};

// The rows that pass `filter`, oldest first, or the part of them `page` names; none from a
// database that keeps no trail. Raises DatabaseError.
QVector<AuditEntry> readAuditTrail(const QSqlDatabase &db, const AuditFilter &filter,
                                   const AuditPage &page = AuditPage());
// How many rows pass `filter`. Raises DatabaseError.
qint64 countAuditTrail(const QSqlDatabase &db, const AuditFilter &filter);
