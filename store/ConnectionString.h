// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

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

// The text with every password value replaced by "***", for messages and logs.
QString redactConnectionString(const QString &text);
