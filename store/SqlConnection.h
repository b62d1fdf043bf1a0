// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/AuditTrail.h"
#include "store/ConnectionString.h"
#include "store/SchemaVersionError.h"
#include "store/StoreExceptions.h"
#include "store/StoreTexts.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>

// The database connection of the store (the component `connection`): a connection
// string of config.ini, opened and closed as a whole. SQLite databases run in WAL mode with a busy
// timeout, so a second workstation's write waits for the first instead of failing at once.
// The connection's own messages, with the built-in German texts of the catalogue; the program puts in the
// ones of the chosen language. %1 is the driver, the redacted connection string or the file's path.
struct ConnectionTexts {
    QString driverMissing = storeText("strMSG_DB_DRIVER_MISSING");
    QString noConnection = storeText("strMSG_DB_NO_CONNECTION");
    QString fileMissing = storeText("strMSG_DB_FILE_MISSING");
    QString fileUnreadable = storeText("strMSG_DB_FILE_UNREADABLE");
    QString fileReplaced = storeText("strMSG_DB_FILE_REPLACED");
    QString notOpen = storeText("strMSG_DB_NOT_OPEN");
    SchemaVersionTexts schema;
};

class SqlConnection : public QObject {
    Q_OBJECT

public:
    explicit SqlConnection(QObject *parent = nullptr);
    ~SqlConnection() override;

    QString connectionString() const { return _connectionString; }
    // Only while closed.
    void setConnectionString(const QString &connectionString);

    // The program never creates an empty database behind the user's back; only the set-up tool
    // lets a missing SQLite file be created.
    void setCreateMissingDatabase(bool create) { _createMissing = create; }

    // Opening refuses a SQLite or PostgreSQL database whose schema version is not the program's
    // (SchemaVersionError); only the set-up tool's init and upgrade open one as it is.
    void setCheckSchema(bool check) { _checkSchema = check; }

    void setTexts(const ConnectionTexts &texts) { _texts = texts; }
    const ConnectionTexts &texts() const { return _texts; }

    bool connected() const { return _connected; }
    void setConnected(bool connected);
    void open();
    void close();

    // The open connection (raises DatabaseError when closed).
    QSqlDatabase database() const;
    // A second connection to the same database for results read a batch at a time, so a pending
    // read never stands in the way of a write on the main connection. Opened on first use.
    QSqlDatabase readerDatabase();
    // Gives up the reader connection again (after a lazily read result has ended).
    void releaseReader();

    const ConnectionSettings &settings() const { return _settings; }
    QString driverName() const { return _settings.driver; }

    // SQLite keeps writing into a file that was deleted or replaced while open, and those writes
    // would be lost; this raises DatabaseError naming the path when the file is no longer the one
    // that was opened. Nothing for other drivers.
    void checkDatabaseFile() const;

    // A server connection that broke (the server restarted) is opened again before the next
    // statement. True when it was; raises DatabaseError (ConnectionLost) while the server is
    // still away. Nothing for embedded databases.
    bool restoreIfLost();
    // After a failed statement: whether the server connection is gone (then it is restored before
    // the next statement).
    bool checkLost();
    bool isLost() const { return _lost; }

    // The SQL expression of the digest of a long text in `column` (see TextDigest.h); empty where
    // the database cannot compute it, and the text is compared whole.
    QString textDigestExpression(const QString &column) const;

    // The redacted connection string for messages.
    QString describe() const;

    // Who writes through this connection (by default the operating system's user on this
    // machine); the audit trail records it with every change.
    void setAuditUser(const AuditContext &who) { _auditUser = who; }
    const AuditContext &auditUser() const { return _auditUser; }
    // Why the next write is made (an archive edit's reason) and where its value came from (a
    // weight typed by hand); each holds for the next transaction only.
    void setNextWriteReason(const QString &reason) { _nextReason = reason; }
    void setNextWriteSource(const QString &source) { _nextSource = source; }
    // Called by whoever runs a write transaction on database(): right after it began, and just
    // before its commit (which seals the audit rows written). Nothing where the database keeps no
    // audit trail (an Access file, a database being set up).
    // A failure raises DatabaseError in `what`, the caller's words for its write.
    void auditedWriteBegun(const QString &what);
    void auditedWriteEnding(const QString &what);
    // After the commit or the rollback: the note of the write is spent.
    void auditedWriteEnded();

signals:
    void aboutToClose();
    // The server connection was opened again after it broke.
    void restored();
    void connectedChanged(bool connected);

private:
    QSqlDatabase openConnection(const QString &name);
    // The failure to connect, as the user reads it: what the server said, without any secret.
    DatabaseError connectionFailure(const QSqlError &error) const;

    QString _connectionString;
    ConnectionSettings _settings;
    QString _name;
    QString _readerName;
    bool _connected = false;
    bool _readerOpen = false;
    bool _createMissing = false;
    bool _checkSchema = true;
    bool _lost = false;
    AuditContext _auditUser = currentUserContext();
    QString _nextReason;
    QString _nextSource;
    // Whether the database keeps an audit trail (looked at when it is opened).
    bool _auditTrail = false;
    // The main SQLite connection knows the text digest function.
    bool _sqliteTextDigest = false;
    quint64 _fileDevice = 0;
    quint64 _fileInode = 0;
    ConnectionTexts _texts;
    QSqlError _lastOpenError; // of the last attempt to connect
};
