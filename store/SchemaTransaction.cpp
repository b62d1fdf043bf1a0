// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SchemaTransaction.h"

#include "store/StoreExceptions.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// The advisory lock that set-up runs on one PostgreSQL database share ("Quarvel" in ASCII).
constexpr qint64 kSchemaLock = 0x517561727665LL;

void execute(QSqlDatabase db, const QString &statement, const QString &context) {
    QSqlQuery query(db);
    if (!query.exec(statement))
        throw DatabaseError(context, query.lastError());
}

} // namespace

SchemaTransaction::SchemaTransaction(QSqlDatabase db, const QString &context)
    : _db(std::move(db))
    , _context(context) {
    const bool postgres = _db.driverName() == QLatin1String("QPSQL");
    // BEGIN IMMEDIATE takes SQLite's write lock at once rather than at the first write.
    execute(_db, postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"), _context);
    if (!postgres) {
        _open = true;
        return;
    }
    try {
        // The transaction-level advisory lock is released by the COMMIT or ROLLBACK that ends the
        // transaction.
        execute(_db, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kSchemaLock), _context);
    } catch (...) {
        // A constructor that throws runs no destructor, so the begun transaction is rolled back
        // here.
        QSqlQuery(_db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    _open = true;
}

SchemaTransaction::~SchemaTransaction() {
    if (_open)
        QSqlQuery(_db).exec(QStringLiteral("ROLLBACK"));
}

void SchemaTransaction::commit() {
    // If COMMIT fails, _open stays true and the destructor rolls back.
    execute(_db, QStringLiteral("COMMIT"), _context);
    _open = false;
}
