// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ProgramFolders.h"

#include "support/SpecialFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kConfigFileName = QStringLiteral("config.ini");

QString configIn(const QString &folder) {
    return QDir(folder).filePath(kConfigFileName);
}

} // namespace

QString ProgramFolders::configFile() const {
    return configIn(settingsFolder);
}

bool ProgramFolders::unconfigured() const {
    // A non-empty sharedConfigFile already means the shared file was there at resolution, so only
    // the user's config.ini is checked on disk.
    return kind == ProgramFolderKind::PerUser && sharedConfigFile.isEmpty() &&
           !QFileInfo(configFile()).isFile();
}

ProgramFolders resolveProgramFolders(const ProgramFolderCandidates &candidates) {
    ProgramFolders folders;
    QString programFolder;
    // Checked first: a config.ini beside the executable makes the program portable even when
    // QUARVEL_HOME is set.
    if (QFileInfo(configIn(candidates.executableFolder)).isFile()) {
        folders.kind = ProgramFolderKind::Portable;
        programFolder = candidates.executableFolder;
    } else if (!candidates.homeVariable.isEmpty()) {
        // Named on purpose: the folder counts even without config.ini, whose absence is then reported.
        folders.kind = ProgramFolderKind::Home;
        // A relative QUARVEL_HOME is made absolute against the current working directory.
        programFolder = QDir(candidates.homeVariable).absolutePath();
    } else {
        folders.kind = ProgramFolderKind::PerUser;
        folders.settingsFolder = candidates.userConfigFolder;
        folders.dataFolder = candidates.userDataFolder;
        folders.shippedFolder = candidates.shippedFolder;
        // Kept only when it is a regular file now; otherwise the field stays empty and
        // unconfigured() can report a first start.
        if (!candidates.sharedConfigFile.isEmpty() && QFileInfo(candidates.sharedConfigFile).isFile())
            folders.sharedConfigFile = candidates.sharedConfigFile;
        return folders;
    }
    // Portable and home layouts keep settings, data and shipped files in the one program folder.
    folders.settingsFolder = programFolder;
    folders.dataFolder = programFolder;
    folders.shippedFolder = programFolder;
    return folders;
}

QString systemConfigFilePath() {
#ifdef Q_OS_WIN
    // An unset ProgramData falls back to the usual system location.
    const QString programData = qEnvironmentVariable("ProgramData", QStringLiteral("C:/ProgramData"));
    return QDir(programData).filePath(QStringLiteral("Quarvel/config.ini"));
#else
    return QStringLiteral("/etc/quarvel/config.ini");
#endif
}

ProgramFolderCandidates currentProgramFolderCandidates() {
    ProgramFolderCandidates candidates;
    candidates.executableFolder = QCoreApplication::applicationDirPath();
    candidates.homeVariable = qEnvironmentVariable("QUARVEL_HOME");
    candidates.userConfigFolder = userSettingsFolder();
    candidates.userDataFolder = userDataFolder();
    candidates.sharedConfigFile = systemConfigFilePath();
    // Installed as bin/ and share/quarvel/ under one prefix (/usr, /usr/local, an installer's
    // folder on Windows); a bare folder of executables keeps its files beside them.
    const QString shipped =
        QDir::cleanPath(candidates.executableFolder + QStringLiteral("/../share/quarvel"));
    // An executable in /usr/bin gives /usr/share/quarvel when that folder exists; otherwise
    // shipped files are looked for beside the executable.
    candidates.shippedFolder = QFileInfo(shipped).isDir() ? shipped : candidates.executableFolder;
    return candidates;
}

ProgramFolders currentProgramFolders() {
    return resolveProgramFolders(currentProgramFolderCandidates());
}

// Each of these helpers resolves the folders anew, reading the environment and the file system at
// every call.
QString programDirectory() {
    return currentProgramFolders().settingsFolder;
}

QString programFilePath(const QString &fileName) {
    return QDir(programDirectory()).filePath(fileName);
}

QString programDataDirectory() {
    return currentProgramFolders().dataFolder;
}

QString shippedFilePath(const QString &fileName) {
    return QDir(currentProgramFolders().shippedFolder).filePath(fileName);
}

QString sharedConfigPath() {
    return currentProgramFolders().sharedConfigFile;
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

QString userDataFolder() {
    // The same call on every platform: "Quarvel" is joined to Qt's generic data location.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Quarvel"));
}

QString dataFolderExecutablePath() {
#ifdef Q_OS_WIN
    return QCoreApplication::applicationFilePath();
#else
    // Only a path is built from the folder and the fixed name; no file of that name needs to exist
    // there.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Quarvel.exe"));
#endif
}
