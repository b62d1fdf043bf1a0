// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Schema.h"

#include "store/StoreExceptions.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

QStringList schemaStatements(const QString &driverName) {
    QString resource;
    if (driverName == QLatin1String("QSQLITE"))
        resource = QStringLiteral(":/quarvel/schema/sqlite.sql");
    else if (driverName == QLatin1String("QPSQL"))
        resource = QStringLiteral(":/quarvel/schema/postgresql.sql");
    else
        throw DatabaseError(
            QStringLiteral(
                "Für den Treiber %1 gibt es kein Schema; die Tabelle bitte im Datenbankprogramm anlegen.")
                .arg(driverName));
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw DatabaseError(QStringLiteral("Das Schema %1 fehlt im Programm.").arg(resource));
    QString text;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (!line.trimmed().startsWith(QLatin1String("--")))
            text += line + QLatin1Char('\n');
    }
    QStringList statements;
    for (const QString &statement : text.split(QLatin1Char(';'))) {
        if (!statement.trimmed().isEmpty())
            statements << statement.trimmed();
    }
    return statements;
}

bool measurementTableExists(const QSqlDatabase &db) {
    for (const QString &table : db.tables(QSql::Tables))
        if (table.compare(QLatin1String("Measurement"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void createMeasurementTable(QSqlDatabase db) {
    if (measurementTableExists(db))
        throw DatabaseError(QStringLiteral("Die Tabelle Measurement gibt es in dieser Datenbank schon; "
                                           "es wurde nichts geändert."));
    const QStringList statements = schemaStatements(db.driverName());
    if (!db.transaction())
        throw DatabaseError(QStringLiteral("Anlegen der Tabelle nicht möglich"), db.lastError());
    for (const QString &statement : statements) {
        QSqlQuery query(db);
        if (!query.exec(statement)) {
            const QSqlError error = query.lastError();
            query.finish();
            db.rollback();
            throw DatabaseError(QStringLiteral("Anlegen der Tabelle nicht möglich"), error);
        }
    }
    if (!db.commit())
        throw DatabaseError(QStringLiteral("Anlegen der Tabelle nicht möglich"), db.lastError());
}

QList<ActiveBarcodeDuplicate> activeBarcodeDuplicates(QSqlDatabase db) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT Barcode_schale, ID FROM Measurement WHERE Status IN (0,1,2,3) AND "
                                   "Barcode_schale IN (SELECT Barcode_schale FROM Measurement WHERE Status "
                                   "IN (0,1,2,3) GROUP BY Barcode_schale HAVING COUNT(*) > 1) "
                                   "ORDER BY Barcode_schale, ID")))
        throw DatabaseError(QStringLiteral("Prüfen der Barcodes nicht möglich"), query.lastError());
    QList<ActiveBarcodeDuplicate> duplicates;
    while (query.next()) {
        const QString barcode = query.value(0).toString();
        if (duplicates.isEmpty() || duplicates.last().barcode != barcode)
            duplicates.append({barcode, {}});
        duplicates.last().ids << query.value(1).toInt();
    }
    return duplicates;
}

QList<ActiveBarcodeDuplicate> upgradeMeasurementTable(QSqlDatabase db) {
    if (!measurementTableExists(db))
        throw DatabaseError(QStringLiteral("Die Datenbank hat keine Tabelle Measurement; bitte zuerst "
                                           "\"quarvel-admin init\" aufrufen."));
    const QList<ActiveBarcodeDuplicate> duplicates = activeBarcodeDuplicates(db);
    if (!duplicates.isEmpty())
        return duplicates;
    QString statement;
    for (const QString &candidate : schemaStatements(db.driverName()))
        if (candidate.contains(QLatin1String("Measurement_ActiveBarcode")))
            statement = candidate;
    statement.replace(QLatin1String("CREATE UNIQUE INDEX "),
                      QLatin1String("CREATE UNIQUE INDEX IF NOT EXISTS "));
    QSqlQuery query(db);
    if (!query.exec(statement))
        throw DatabaseError(QStringLiteral("Anlegen des Index nicht möglich"), query.lastError());
    return {};
}
