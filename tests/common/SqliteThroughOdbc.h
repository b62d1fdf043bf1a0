// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// An SQLite file opened through ODBC, the way the program opens an Access file: unixODBC's SQLite3
// driver stands in for Access's, so the "used as it is" path runs on Linux.

// The ODBC database text that opens the SQLite file at `path`.
inline QString sqliteOdbcDatabase(const QString &path) {
    return QStringLiteral("DRIVER={SQLite3};Database=") + path;
}

// Why the SQLite file at `path` cannot be opened through ODBC here (Qt's ODBC driver or the
// SQLite3 one missing), for QSKIP; empty when it can.
inline QString sqliteOdbcUnavailable(const QString &path) {
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
        return QStringLiteral("Qt's ODBC driver is not installed (Debian: libqt6sql6-odbc; "
                              "scripts/setup-debian.sh installs it)");
    QString failure;
    {
        QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("odbc-probe"));
        probe.setDatabaseName(sqliteOdbcDatabase(path));
        if (!probe.open())
            failure =
                QStringLiteral("the SQLite3 ODBC driver is not installed (Debian: unixodbc, libsqliteodbc; "
                               "scripts/setup-debian.sh installs them): ") +
                probe.lastError().text();
        probe.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("odbc-probe"));
    return failure;
}
