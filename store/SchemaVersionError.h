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
    // What an upgrade refuses or fails with. notUpgradable: %1 the database, %2 its version, %3
    // the earliest one this program upgrades; foreignTable: %1 the database, %2 the missing
    // columns; duplicateBarcodes is followed by one duplicateBarcodeLine per barcode (%1 the
    // barcode, %2 the measurement numbers); upgradeFailedInStep: %1 the step's number, %2 its
    // name; noSchemaForDriver: %1 the driver.
    QString notUpgradable = storeText("strMSG_DB_NOT_UPGRADABLE");
    QString foreignTable = storeText("strMSG_DB_FOREIGN_TABLE");
    QString duplicateBarcodes = storeText("strMSG_DB_DUPLICATE_BARCODES");
    QString duplicateBarcodeLine = storeText("strMSG_DB_DUPLICATE_BARCODE_LINE");
    QString upgradeFailed = storeText("strMSG_DB_UPGRADE_FAILED");
    QString upgradeFailedInStep = storeText("strMSG_DB_UPGRADE_FAILED_IN_STEP");
    QString noSchemaForDriver = storeText("strMSG_DB_NO_SCHEMA_FOR_DRIVER");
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
