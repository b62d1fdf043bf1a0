// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/SchemaVersionError.h"

#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include <functional>

// One numbered step of the schema: what turns a database of version `version - 1` into one of
// `version`. It runs inside the upgrade's one transaction: `before` (checks that must hold, or
// data that must be moved first), the statements of store/schema/steps/<file>.sqlite.sql or
// <file>.postgresql.sql (<file>.sql when both drivers take the same), then `after` (data a
// statement cannot compute). Each part may be left out; whatever raises abandons the whole
// upgrade, and the database stays as it was. `before` words its refusals with the upgrade's texts.
struct SchemaStep {
    int version = 0;
    QString file;
    std::function<void(QSqlDatabase, const SchemaVersionTexts &)> before;
    std::function<void(QSqlDatabase)> after;
};

// The steps in order, numbered 1, 2, 3, ... without gaps; a new one goes at the end and is never
// changed once released. Step 1 takes up a database written
// before versions were recorded: it adds the version table and any index of table Measurement
// that an earlier Quarvel did not make yet.
const QVector<SchemaStep> &schemaSteps();

// The version this program works with: the last step's number.
int currentSchemaVersion();
