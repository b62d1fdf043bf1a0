// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/Exceptions.h"
#include "support/ProgramFolders.h"

#include <QString>

// What the first start of an installed program set up for its user.
struct FirstStartSetup {
    QString configFile;           // the user's config.ini, a copy of the shipped one
    QString database;             // the embedded database's file (or a server's redacted connection string)
    bool databaseCreated = false; // false: a database that was there is used as it was
};

// A first start that could not set the program up. The window layer words the message in the
// user's language from the parts.
class FirstStartError : public Exception {
public:
    enum class Reason {
        ShippedFileMissing, // the installation lacks its default config.ini
        NotWritable,        // a folder or file in the user's folders cannot be created
    };
    FirstStartError(Reason reason, const QString &path);
    Reason reason() const { return _reason; }
    const QString &path() const { return _path; }

private:
    Reason _reason;
    QString _path;
};

// Sets up an installed program for its user when nothing configures it yet
// (ProgramFolders::unconfigured): the embedded database that the shipped config.ini names is
// created with table Measurement in the user's data folder, unless a database holding that table
// is there already (it is kept as it is); then the shipped config.ini is copied into the user's
// settings folder. config.ini comes last, so a start that fails half-way sets up again the next
// time. Raises FirstStartError, or DatabaseError when the database refuses.
FirstStartSetup setUpFirstStart(const ProgramFolders &folders);
