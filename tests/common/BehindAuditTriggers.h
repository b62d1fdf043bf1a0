// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

// Runs `sql` as someone who wants to change the audit trail unnoticed would, with the trail's own
// triggers out of the way for that one statement: on SQLite the sqlite3 shell on `sqliteFile`
// drops them and puts them back, on PostgreSQL another session switches them off and on. Returns
// the client's complaint, empty when the statement ran.
inline QString runBehindAuditTriggers(const QSqlDatabase &db, const QString &sqliteFile, const QString &sql) {
    if (db.driverName() == QLatin1String("QSQLITE")) {
        QSqlQuery query(db);
        query.exec(QStringLiteral(
            "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'AuditTrail'"));
        QStringList drop;
        QStringList create;
        while (query.next()) {
            drop << QStringLiteral("DROP TRIGGER %1;").arg(query.value(0).toString());
            create << query.value(1).toString() + QLatin1Char(';');
        }
        query.finish();
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"),
                    {sqliteFile,
                     drop.join(QLatin1Char(' ')) + sql + QLatin1Char(';') + create.join(QLatin1Char(' '))});
        if (!shell.waitForFinished(30000))
            return QStringLiteral("sqlite3 did not finish");
        return QString::fromUtf8(shell.readAllStandardError()).trimmed();
    }
    QSqlQuery query(db);
    return query.exec(QStringLiteral(
                          "ALTER TABLE AuditTrail DISABLE TRIGGER USER; %1; ALTER TABLE AuditTrail ENABLE "
                          "TRIGGER USER")
                          .arg(sql))
               ? QString()
               : query.lastError().text();
}
