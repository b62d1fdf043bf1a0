// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The SQL files of the schema (store/schema/, built into the program) and how they are run.

// How the statements of a file are told apart: both dialects know quoted texts and names and
// comments; SQLite's CREATE TRIGGER holds statements up to its END, PostgreSQL's function bodies
// are dollar-quoted ($$ ... $$ or $tag$ ... $tag$).
enum class SqlDialect { Sqlite, Postgres };

// The dialect of a Qt driver ("QSQLITE", "QPSQL"), or none for a driver Quarvel has no schema
// for (an Access file through ODBC is used as it is).
bool hasSchemaFor(const QString &driverName);
SqlDialect sqlDialectOf(const QString &driverName);

// The statements of an SQL text, each without its closing semicolon and without comments;
// semicolons inside quotes, comments, trigger bodies and dollar quotes do not end a statement.
QStringList splitSqlScript(const QString &text, SqlDialect dialect);

// The dialect's part of a file name: "sqlite" or "postgresql".
QString dialectFileName(SqlDialect dialect);

// Whether the program holds a file of store/schema/, named relative to it ("sqlite.sql",
// "steps/001-schema-versions.postgresql.sql").
bool schemaFileExists(const QString &file);

// The statements of a file of store/schema/; raises DatabaseError when the program lacks it.
QStringList schemaFileStatements(const QString &file, SqlDialect dialect);

// Runs the statements one after the other on `db` (inside the caller's transaction); raises
// DatabaseError with `context` and the database's text at the first that fails.
void executeStatements(QSqlDatabase db, const QStringList &statements, const QString &context);
