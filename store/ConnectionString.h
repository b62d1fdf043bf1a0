// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// What a `ConnectionString` of config.ini names: a list of Key=Value pairs separated by ";", a
// value holding ";" written in braces (braces may nest, as in an ODBC driver name). Keys are
// compared without case. An old-style Jet OLE DB string (Provider=Microsoft.Jet.OLEDB.4.0;
// Data Source=...) is mapped to the Access ODBC driver on Windows and refused elsewhere.
struct ConnectionSettings {
    QString driver;   // "QSQLITE", "QPSQL" or "QODBC"
    QString database; // SQLite: an absolute file path or ":memory:"
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString options;

    bool isSqlite() const { return driver == QLatin1String("QSQLITE"); }
    bool isSqliteFile() const { return isSqlite() && database != QLatin1String(":memory:"); }
};

// Raises DatabaseError with a clear message (never echoing a password) when the text is empty,
// malformed, names an unknown key or driver, or is a Jet string outside Windows. Relative SQLite
// paths are taken relative to baseDirectory (the program's data folder).
ConnectionSettings parseConnectionString(const QString &text, const QString &baseDirectory);

// The text with every password replaced by "***", for messages and logs: the Password (Pwd) key
// in any brace form, a password inside a braced ODBC string, and password=... among libpq's
// Options. A malformed text is masked too (an unclosed brace hides the rest of it).
QString redactConnectionString(const QString &text);

// The secrets of a connection: its password and any password among its Options.
QStringList connectionSecrets(const ConnectionSettings &settings);
// `text` with every whole-word occurrence of a secret replaced by "***": for the database's own
// messages, which may quote a piece of the connection options.
QString withoutSecrets(const QString &text, const QStringList &secrets);
