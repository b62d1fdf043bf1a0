// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The table `Measurement` as the set-up tool and the tests create it (store/schema/*.sql).

// The statements of the schema for a Qt driver ("QSQLITE", "QPSQL"); raises DatabaseError for
// a driver without a schema.
QStringList schemaStatements(const QString &driverName);

// Whether the database already holds table Measurement (names compared without case).
bool measurementTableExists(const QSqlDatabase &db);

// Creates table Measurement and its indexes in one transaction; raises DatabaseError if the
// table exists already or a statement fails (nothing is left half-created).
void createMeasurementTable(QSqlDatabase db);

// An active barcode held by more than one active measurement: it stands in the way of the unique
// index of active barcodes.
struct ActiveBarcodeDuplicate {
    QString barcode;
    QList<int> ids;
};

// The active barcodes that more than one active measurement (status 0 to 3) carries.
QList<ActiveBarcodeDuplicate> activeBarcodeDuplicates(QSqlDatabase db);

// Brings an existing table Measurement up to date: adds the unique index of active barcodes
// unless duplicates stand in its way (then nothing is changed and they are returned).
QList<ActiveBarcodeDuplicate> upgradeMeasurementTable(QSqlDatabase db);
