// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSqlDatabase>
#include <QString>

// The one transaction in which the schema is created or upgraded: everything in it is written, or
// nothing. It holds the database's write lock from its start (SQLite: BEGIN IMMEDIATE; PostgreSQL:
// a transaction-level advisory lock), so a second set-up run waits for the first and then sees
// what it did, instead of working from the same old state. Rolled back unless committed.
class SchemaTransaction {
public:
    // Raises DatabaseError, with `context` in front of the database's text, when it cannot begin.
    SchemaTransaction(QSqlDatabase db, const QString &context);
    ~SchemaTransaction();
    SchemaTransaction(const SchemaTransaction &) = delete;
    SchemaTransaction &operator=(const SchemaTransaction &) = delete;

    void commit();

private:
    QSqlDatabase _db;
    QString _context;
    bool _open = false;
};
