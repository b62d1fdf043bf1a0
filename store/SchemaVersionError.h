// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/StoreExceptions.h"
#include "store/StoreTexts.h"

#include <QString>

// The refusals of a database whose schema this program cannot work with, with the built-in
// German texts of the catalogue. %1 names the database, %2 is its version, %3 the program's.
struct SchemaVersionTexts {
    QString noSchema = storeText("strMSG_DB_SCHEMA_MISSING");
    QString tooOld = storeText("strMSG_DB_SCHEMA_TOO_OLD");
    QString tooNew = storeText("strMSG_DB_SCHEMA_TOO_NEW");
};

// A database whose schema is not the one this program works with: no schema at all, an older
// one that "quarvel-admin upgrade" has not brought up to date yet, a newer one, or one that
// cannot be upgraded.
class SchemaVersionError : public DatabaseError {
public:
    // NotUpgradable: older than the steps this program carries, or a table Measurement that no
    // Quarvel wrote.
    enum class Reason { NoSchema, TooOld, TooNew, NotUpgradable };
    SchemaVersionError(Reason reason, const QString &message);
    Reason reason() const { return _reason; }

private:
    Reason _reason;
};
