// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/FirstStart.h"

#include "store/ConnectionString.h"
#include "store/Schema.h"
#include "store/StoreExceptions.h"
#include "support/AtomicFile.h"
#include "support/Config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QUuid>

namespace {

void makeFolder(const QString &folder) {
    if (!QDir().mkpath(folder))
        throw FirstStartError(FirstStartError::Reason::NotWritable, folder);
}

// Creates the table in the SQLite file at `path` unless it holds one already. A file this call
// created is removed again when the table cannot be made, so no empty database is left behind.
bool createSqliteDatabase(const QString &path) {
    makeFolder(QFileInfo(path).absolutePath());
    const bool existed = QFileInfo::exists(path);
    const QString name =
        QStringLiteral("quarvel-first-start-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool created = false;
    try {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            throw FirstStartError(FirstStartError::Reason::NotWritable, path);
        if (!measurementTableExists(db)) {
            createSchema(db);
            created = true;
        }
        db.close();
    } catch (...) {
        QSqlDatabase::removeDatabase(name);
        if (!existed)
            QFile::remove(path);
        throw;
    }
    QSqlDatabase::removeDatabase(name);
    return created;
}

void writeConfigCopy(const QByteArray &bytes, const QString &path) {
    // A config.ini that appeared meanwhile (a second start at the same moment) is the user's.
    if (QFileInfo::exists(path))
        return;
    makeFolder(QFileInfo(path).absolutePath());
    // Whole or not at all, as every file the program writes, so a crash or a full disk never
    // leaves half a file that would count as a configuration.
    if (!writeFileAtomically(path, bytes))
        throw FirstStartError(FirstStartError::Reason::NotWritable, path);
}

} // namespace

FirstStartError::FirstStartError(Reason reason, const QString &path)
    : Exception(
          reason == Reason::ShippedFileMissing
              ? QStringLiteral("Die mitgelieferte Datei %1 fehlt; Quarvel ist unvollständig installiert.")
                    .arg(QDir::toNativeSeparators(path))
              : QStringLiteral("%1 kann nicht angelegt werden.").arg(QDir::toNativeSeparators(path)))
    , _reason(reason)
    , _path(path) {}

FirstStartSetup setUpFirstStart(const ProgramFolders &folders) {
    const QString shipped = QDir(folders.shippedFolder).filePath(QStringLiteral("config.ini"));
    QFile shippedFile(shipped);
    if (!QFileInfo(shipped).isFile() || !shippedFile.open(QIODevice::ReadOnly))
        throw FirstStartError(FirstStartError::Reason::ShippedFileMissing, shipped);
    const QByteArray bytes = shippedFile.readAll();
    shippedFile.close();

    FirstStartSetup setup;
    setup.configFile = folders.configFile();
    const QString connectionString = Config::create(shipped)->getConnectionString();
    const ConnectionSettings settings = parseConnectionString(connectionString, folders.dataFolder);
    if (settings.isSqliteFile()) {
        setup.database = settings.database;
        setup.databaseCreated = createSqliteDatabase(settings.database);
    } else {
        // A server's database is the laboratory's to create.
        setup.database = redactConnectionString(connectionString);
    }
    writeConfigCopy(bytes, setup.configFile);
    return setup;
}
