#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The table `Measurement` as the set-up tool and the tests create it (store/schema/*.sql).

// The statements of the schema for a Qt driver ("QSQLITE", "QPSQL"); raises EDatabaseError for
// a driver without a schema.
QStringList schemaStatements(const QString &driverName);

// Whether the database already holds table Measurement (names compared without case).
bool measurementTableExists(const QSqlDatabase &db);

// Creates table Measurement and its indexes in one transaction; raises EDatabaseError if the
// table exists already or a statement fails (nothing is left half-created).
void createMeasurementTable(QSqlDatabase db);
