// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/StoreExceptions.h"

#include <QString>

// The refusals of a database whose schema this program cannot work with, with their built-in
// German texts. %1 names the database, %2 is its version, %3 the program's.
struct SchemaVersionTexts {
    QString noSchema = QStringLiteral("Die Datenbank \"%1\" enthält keine Tabellen von Quarvel. Eine neue "
                                      "Datenbank legt \"quarvel-admin init\" an.");
    QString tooOld =
        QStringLiteral("Die Datenbank \"%1\" stammt von einer früheren Quarvel-Version (Schemastand %2, "
                       "dieses Programm braucht Stand %3) und wurde noch nicht umgestellt. Bitte die "
                       "Datenbank sichern und \"quarvel-admin upgrade\" aufrufen; bis dahin bleibt sie "
                       "unverändert.");
    QString tooNew =
        QStringLiteral("Die Datenbank \"%1\" wurde von einer neueren Quarvel-Version umgestellt (Schemastand "
                       "%2, dieses Programm kennt höchstens Stand %3). Bitte die neuere Quarvel-Version "
                       "installieren; die Datenbank bleibt unverändert.");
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
