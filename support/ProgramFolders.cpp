// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ProgramFolders.h"

#include "support/SpecialFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

QString programDirectory() {
    const QString home = qEnvironmentVariable("QUARVEL_HOME");
    if (!home.isEmpty())
        return QDir(home).absolutePath();
    return QCoreApplication::applicationDirPath();
}

QString programFilePath(const QString &fileName) {
    return QDir(programDirectory()).filePath(fileName);
}

QString userSettingsFolder() {
#ifdef Q_OS_WIN
    constexpr int roamingAppData = 0x001A;
    const QString base = getSpecialFolderPath(nullptr, roamingAppData);
#else
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#endif
    return QDir(base).filePath(QStringLiteral("Quarvel"));
}

QString dataFolderExecutablePath() {
#ifdef Q_OS_WIN
    return QCoreApplication::applicationFilePath();
#else
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Quarvel.exe"));
#endif
}
