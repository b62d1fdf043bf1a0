// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/SchemaSteps.h"
#include "store/SchemaVersionError.h"

#include <QSqlDatabase>
#include <QString>

// Quarvel's schema: table Measurement and table SchemaVersion, which records the version of the
// schema. The set-up tool, an installed program's first start and the tests create the current
// schema from store/schema/sqlite.sql or postgresql.sql; a database of an earlier version is
// brought up to date by the numbered steps of SchemaSteps.h (upgradeSchema).

// What a database holds of the schema.
struct SchemaState {
    // Neither table Measurement nor a recorded version: nothing of Quarvel.
    bool empty = true;
    // The recorded version; 0 for a table Measurement written before versions were recorded.
    int version = 0;
};

// Reads the state (raises DatabaseError when the recorded version cannot be read).
SchemaState readSchemaState(const QSqlDatabase &db);

// Whether the database already holds table Measurement (names compared without case).
bool measurementTableExists(const QSqlDatabase &db);
// Whether the database holds table `table` (names compared without case).
bool tableExists(const QSqlDatabase &db, QLatin1String table);

// Creates the current schema and records its version, in one transaction; raises DatabaseError
// when the database holds any of Quarvel's tables already or a statement fails (nothing is left
// half-created).
void createSchema(QSqlDatabase db);

// What an upgrade did: the version the database had and the one it has now (equal when it was up
// to date already).
struct SchemaUpgrade {
    int from = 0;
    int to = 0;
};

// Brings a database of an earlier version (one written before versions were recorded included)
// to the last of `steps` by running those after its own version, in one transaction: every step
// is written, or none. Raises SchemaVersionError for a database without Quarvel's tables, of a
// newer version, or older than the steps reach back; DatabaseError when a step fails. The
// database is then as it was. The refusals are worded by `texts`.
SchemaUpgrade upgradeSchema(QSqlDatabase db, const QVector<SchemaStep> &steps = schemaSteps(),
                            const SchemaVersionTexts &texts = {});

// Records in table SchemaVersion that the database has reached `version` (inside the caller's
// transaction; the time is the database's, in UTC).
void recordSchemaVersion(QSqlDatabase db, int version);

// Raises SchemaVersionError unless the database records version `supported`; `where` names the
// database in the message (its file or its redacted connection string).
void checkSchemaVersion(const QSqlDatabase &db, const QString &where,
                        const SchemaVersionTexts &texts = SchemaVersionTexts(), int supported = -1);
