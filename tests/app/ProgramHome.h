// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program folder of a test that runs the shipped program.

#include "store/Schema.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>

// Short step durations and a SQLite measurement.db beside config.ini.
inline const QByteArray kTestConfig =
    "[CONFIG]\nT1=0.0625\nT2=1\nT3=1\nConnectionString=Driver=QSQLITE;Database=measurement.db\n";

// Makes `home` the program folder (QUARVEL_HOME) with the shipped language file, `config` as
// config.ini (none when empty) and measurement.db with its table, open as the connection "check"
// through which the test reads what the program wrote. False when any of it fails.
[[nodiscard]] inline bool prepareProgramHome(const QTemporaryDir &home,
                                             const QByteArray &config = kTestConfig) {
    if (!home.isValid())
        return false;
    qputenv("QUARVEL_HOME", home.path().toLocal8Bit());
    if (!QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/quarvel.sil"),
                     home.filePath(QStringLiteral("quarvel.sil"))))
        return false;
    if (!config.isEmpty())
        writeFileIn(home, QStringLiteral("config.ini"), config);
    QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    check.setDatabaseName(home.filePath(QStringLiteral("measurement.db")));
    if (!check.open())
        return false;
    createSchema(check);
    return true;
}
