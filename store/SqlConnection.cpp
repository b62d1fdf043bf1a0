// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SqlConnection.h"

#include "store/Schema.h"
#include "store/SchemaScript.h"
#include "store/StoreExceptions.h"
#include "store/TextDigest.h"
#include "support/ProgramFolders.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// The counter is shared by every SqlConnection of the process, so each gets its own Qt connection
// name; the first is "quarvel-store-1", since fetchAndAddRelaxed returns the value before adding.
QString uniqueName(const char *prefix) {
    static QAtomicInt counter;
    return QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(counter.fetchAndAddRelaxed(1) + 1);
}

// How long a write waits for another workstation's write to end before it fails.
constexpr int kDefaultBusyTimeoutMs = 5000;

// On Unix the file's device and inode; elsewhere both are 0 and only whether the file exists is
// told, so a replaced file goes unseen there.
bool fileIdentity(const QString &path, quint64 &device, quint64 &inode) {
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    device = static_cast<quint64>(info.st_dev);
    inode = static_cast<quint64>(info.st_ino);
    return true;
#else
    device = 0;
    inode = 0;
    return QFileInfo::exists(path);
#endif
}

} // namespace

SqlConnection::SqlConnection(QObject *parent)
    : QObject(parent)
    , _name(uniqueName("quarvel-store"))
    , _readerName(_name + QStringLiteral("-reader")) {}

SqlConnection::~SqlConnection() {
    close();
}

void SqlConnection::setConnectionString(const QString &connectionString) {
    // The settings are parsed from this string at open, so a change while connected would leave
    // them out of step.
    if (_connected)
        throw DatabaseError(QStringLiteral(
            "Die Verbindungszeichenfolge kann nur bei geschlossener Verbindung geändert werden."));
    _connectionString = connectionString;
}

void SqlConnection::setConnected(bool connected) {
    if (connected)
        open();
    else
        close();
}

QString SqlConnection::describe() const {
    return redactConnectionString(_connectionString);
}

DatabaseError SqlConnection::connectionFailure(const QSqlError &error) const {
    // The server's text may quote a piece of the connection options: no secret goes on.
    const DatabaseError raw(_texts.noConnection.arg(describe()), error);
    // The original error's fault is kept; only its text is stripped of the connection's secrets.
    return DatabaseError(withoutSecrets(raw.message(), connectionSecrets(_settings)), raw.fault());
}

QString SqlConnection::textDigestExpression(const QString &column) const {
    return ::textDigestExpression(_settings.driver, _sqliteTextDigest, column);
}

QSqlDatabase SqlConnection::openConnection(const QString &name) {
    _lastOpenError = QSqlError();
    if (!QSqlDatabase::isDriverAvailable(_settings.driver))
        throw DatabaseError(_texts.driverMissing.arg(_settings.driver));
    QSqlDatabase db = QSqlDatabase::addDatabase(_settings.driver, name);
    db.setDatabaseName(_settings.database);
    if (!_settings.host.isEmpty())
        db.setHostName(_settings.host);
    if (_settings.port > 0)
        db.setPort(_settings.port);
    if (!_settings.user.isEmpty())
        db.setUserName(_settings.user);
    if (!_settings.password.isEmpty())
        db.setPassword(_settings.password);
    QString options = _settings.options;
    // Adds the busy timeout unless the options name one: "" becomes "QSQLITE_BUSY_TIMEOUT=5000",
    // and "QSQLITE_OPEN_READONLY" becomes "QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000".
    if (_settings.isSqlite() &&
        !options.contains(QLatin1String("QSQLITE_BUSY_TIMEOUT"), Qt::CaseInsensitive)) {
        if (!options.isEmpty())
            options += QLatin1Char(';');
        options += QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kDefaultBusyTimeoutMs);
    }
    db.setConnectOptions(options);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        _lastOpenError = error;
        // The handle is dropped before removeDatabase, since Qt warns when it removes a connection
        // that is still in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw connectionFailure(error);
    }
    if (_settings.isSqlite()) {
        // WAL lets readers and one writer work at the same time; a read-only file keeps its mode.
        QSqlQuery pragma(db);
        pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        // Only the main connection gets the text digest, and its result is what
        // textDigestExpression passes on.
        if (name == _name)
            _sqliteTextDigest = installTextDigest(db);
    }
    return db;
}

void SqlConnection::open() {
    if (_connected)
        return;
    // The settings are parsed anew at every open, relative to the program's data folder.
    _settings = parseConnectionString(_connectionString, programDataDirectory());
    if (_settings.isSqliteFile()) {
        // A missing SQLite file is refused here unless _createMissing is set, in which case
        // opening goes ahead.
        if (!QFileInfo::exists(_settings.database) && !_createMissing)
            throw DatabaseError(_texts.fileMissing.arg(QDir::toNativeSeparators(_settings.database)));
    }
    openConnection(_name);
    // The identity is taken after opening; checkDatabaseFile compares later readings with it.
    if (_settings.isSqliteFile() && !fileIdentity(_settings.database, _fileDevice, _fileInode)) {
        QSqlDatabase::database(_name, false).close();
        QSqlDatabase::removeDatabase(_name);
        throw DatabaseError(_texts.fileUnreadable.arg(QDir::toNativeSeparators(_settings.database)));
    }
    // Only drivers with a schema are checked; a failed check removes the connection before the
    // error goes on, so open can be tried again.
    if (_checkSchema && hasSchemaFor(_settings.driver)) {
        try {
            checkSchemaVersion(QSqlDatabase::database(_name, false),
                               _settings.isSqliteFile() ? QDir::toNativeSeparators(_settings.database)
                                                        : describe(),
                               _texts.schema);
        } catch (...) {
            QSqlDatabase::database(_name, false).close();
            QSqlDatabase::removeDatabase(_name);
            throw;
        }
    }
    // Whether the trail exists is decided once per open; the audited write calls do nothing
    // without it.
    _auditTrail = hasSchemaFor(_settings.driver) && auditTrailExists(QSqlDatabase::database(_name, false));
    _connected = true;
    emit connectedChanged(true);
}

void SqlConnection::auditedWriteBegun(const QString &what) {
    if (!_auditTrail)
        return;
    // The user's context with the reason and source set for the next write; auditedWriteEnded
    // clears those, so they apply to one write only.
    AuditContext context = _auditUser;
    context.reason = _nextReason;
    context.source = _nextSource;
    beginAuditedWrite(database(), context, what);
}

void SqlConnection::auditedWriteEnding(const QString &what) {
    if (_auditTrail)
        finishAuditedWrite(database(), what);
}

void SqlConnection::auditedWriteEnded() {
    _nextReason.clear();
    _nextSource.clear();
}

bool SqlConnection::checkLost() {
    // A SQLite connection is never reported lost; once lost, it stays so without a new probe until
    // restoreIfLost succeeds.
    if (!_connected || _settings.isSqlite())
        return false;
    if (_lost)
        return true;
    QSqlQuery probe(QSqlDatabase::database(_name, false));
    _lost = !probe.exec(QStringLiteral("SELECT 1"));
    return _lost;
}

bool SqlConnection::restoreIfLost() {
    if (!_connected || !_lost)
        return false;
    // The reader is dropped and the main connection reopened under the same name, so later
    // database() calls find it.
    releaseReader();
    {
        QSqlDatabase db = QSqlDatabase::database(_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(_name);
    try {
        openConnection(_name);
    } catch (const DatabaseError &error) {
        // Still away: the next statement tries again. A server that answers but refuses the login
        // says so in its own message; any other failure is the lost connection, said once.
        if (error.fault() == DatabaseFault::LoginRefused)
            throw;
        const QString plain = DatabaseError::faultText(DatabaseFault::ConnectionLost);
        // Without a plain text for the lost connection, the open's own message is kept, with the
        // fault ConnectionLost.
        if (plain.isEmpty())
            throw DatabaseError(error.message(), DatabaseFault::ConnectionLost);
        const QString detail =
            _lastOpenError.isValid()
                ? _texts.noConnection.arg(describe()) + QStringLiteral(": ") +
                      withoutSecrets(DatabaseError::detailOf(_lastOpenError), connectionSecrets(_settings))
                : error.message();
        throw DatabaseError(plain + QStringLiteral("\n(") + detail + QLatin1Char(')'),
                            DatabaseFault::ConnectionLost);
    }
    // Only a successful reopen clears _lost and emits restored.
    _lost = false;
    emit restored();
    return true;
}

void SqlConnection::close() {
    if (!_connected)
        return;
    // Emitted while both connections are still open, so listeners can still use them.
    emit aboutToClose();
    releaseReader();
    {
        QSqlDatabase db = QSqlDatabase::database(_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(_name);
    _connected = false;
    _lost = false;
    emit connectedChanged(false);
}

QSqlDatabase SqlConnection::database() const {
    if (!_connected)
        throw DatabaseError(_texts.notOpen);
    // The false keeps Qt from opening the connection again by itself.
    return QSqlDatabase::database(_name, false);
}

QSqlDatabase SqlConnection::readerDatabase() {
    if (!_connected)
        throw DatabaseError(_texts.notOpen);
    // A second connection to ":memory:" would be a different, empty database.
    if (_settings.isSqlite() && !_settings.isSqliteFile())
        return database();
    // The reader is opened on first use and kept until releaseReader, close or a restore.
    if (!_readerOpen) {
        openConnection(_readerName);
        _readerOpen = true;
    }
    return QSqlDatabase::database(_readerName, false);
}

void SqlConnection::releaseReader() {
    if (!_readerOpen)
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(_readerName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(_readerName);
    _readerOpen = false;
}

void SqlConnection::checkDatabaseFile() const {
    if (!_connected || !_settings.isSqliteFile())
        return;
    quint64 device = 0;
    quint64 inode = 0;
    // A file that is gone, or whose device or inode differs from those taken at open, has been
    // replaced or moved; without inodes only a missing file is caught.
    if (!fileIdentity(_settings.database, device, inode) || device != _fileDevice || inode != _fileInode)
        throw DatabaseError(_texts.fileReplaced.arg(QDir::toNativeSeparators(_settings.database)));
}
