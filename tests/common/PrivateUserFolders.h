// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A window test's own per-user folders, so that a test binary started by hand (outside ctest,
// which sets them already) never reads or writes the user's settings and data.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

// Points the per-user settings, data, cache and runtime folders at a temporary folder that lives
// until the test ends, and forgets a program folder named in the caller's shell (QUARVEL_HOME),
// which would otherwise be the folder the program works on. Call it before the application object
// exists: Qt reads these variables once. A test class calls it from its static initMain().
inline void usePrivateUserFolders() {
    static QTemporaryDir home;
    if (!home.isValid())
        qFatal("cannot make a temporary folder for the test's per-user folders");
    const struct {
        const char *variable;
        const char *folder;
    } folders[] = {{"XDG_CONFIG_HOME", "config"},
                   {"XDG_DATA_HOME", "data"},
                   {"XDG_CACHE_HOME", "cache"},
                   {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto &entry : folders) {
        const QString path = home.filePath(QString::fromLatin1(entry.folder));
        // The runtime folder must belong to the user alone, or Qt refuses it.
        if (!QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            qFatal("cannot make %s", qPrintable(path));
        qputenv(entry.variable, QFile::encodeName(path));
    }
    qunsetenv("QUARVEL_HOME");
}
