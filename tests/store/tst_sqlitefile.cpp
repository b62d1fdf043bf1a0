// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/MeasurementStore.h"
#include "store/StoreExceptions.h"
#include "tests/store/StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <functional>
#include <unistd.h>

// The embedded database file: how it is found, and what happens when it is missing, locked by a
// second workstation, or deleted while the program runs. Nothing may be lost or half-written.
class TestSqliteFile : public QObject {
    Q_OBJECT

    std::shared_ptr<ScriptedMessageService> _messages;

    // Returns everything after the first "Database=", later keys included, and an empty string
    // when the key is absent; the strings from TestDatabase::create are split this way to get the
    // file path.
    static QString fileOf(const QString &connectionString) {
        return connectionString.section(QStringLiteral("Database="), 1);
    }

private slots:
    // Every test starts with a fresh scripted message service and a fresh test config, so none
    // sees messages or settings that an earlier test left behind.
    void init() {
        _messages = std::make_shared<ScriptedMessageService>();
        setMessageService(_messages);
        MeasurementStore::setConfigFile(std::make_shared<TestConfig>(0.0625, 1, 1));
    }
    // Undoes init and clears QUARVEL_HOME, which relativePathIsInTheProgramDirectory sets;
    // otherwise the variable would still be set for every later test in this process.
    void cleanup() {
        setMessageService(nullptr);
        MeasurementStore::setConfigFile(nullptr);
        qunsetenv("QUARVEL_HOME");
    }

    // Opening a missing SQLite file must fail instead of creating an empty one: the error names
    // the path but not the password given in the string, no file appears and the connection stays
    // closed.
    void missingFileIsNotCreated() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fehlt.db"));
        MeasurementStore m;
        m.setConnectionString(QStringLiteral("Driver=QSQLITE;Database=") + path +
                              QStringLiteral(";Password=Geheim"));
        try {
            m.openConnection();
            QFAIL("opened a missing file");
        } catch (const DatabaseError &error) {
            QVERIFY2(error.message().contains(path), qPrintable(error.message()));
            QVERIFY(!error.message().contains(QLatin1String("Geheim")));
        }
        QVERIFY(!QFile::exists(path));
        QVERIFY(!m.connection().connected());
    }

    // Nothing listens on port 1, so the open fails; the message must start with the German
    // no-connection text and hold no piece of the braced password, not even the part before its
    // ";".
    void serverErrorsHidePassword() {
        MeasurementStore m;
        m.setConnectionString(
            QStringLiteral("Driver=QPSQL;Host=127.0.0.1;Port=1;Database=q;User=u;Password={Geh;eim}"));
        try {
            m.openConnection();
            QFAIL("connected to port 1");
        } catch (const DatabaseError &error) {
            QVERIFY2(error.message().startsWith(QLatin1String("Keine Verbindung zur Datenbank")),
                     qPrintable(error.message()));
            QVERIFY2(!error.message().contains(QLatin1String("Geh")), qPrintable(error.message()));
        }
    }

    // QUARVEL_HOME points at the file's folder, so a bare file name must open that same file;
    // while the store is open, a SQLite string without Database must be refused, and the file must
    // run in WAL journal mode.
    void relativePathIsInTheProgramDirectory() {
        TestDatabase db(Backend::Sqlite);
        const QString path = fileOf(db.create());
        qputenv("QUARVEL_HOME", QFileInfo(path).absolutePath().toLocal8Bit());
        MeasurementStore m;
        m.setConnectionString(QStringLiteral("Driver=QSQLITE;Database=") + QFileInfo(path).fileName());
        m.openConnection();
        m.activeModel()->dataSet()->open();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m.setConnectionString(QStringLiteral("Driver=QSQLITE")));
        QSqlQuery mode(m.connection().database());
        QVERIFY(mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next());
        QCOMPARE(mode.value(0).toString(), QStringLiteral("wal"));
    }

    // Locks taken by a second connection on the same file: the store waits out its busy timeout
    // before it throws, keeps the typed edit for a later post, and a failed weighing leaves the
    // row as stored.
    void lockedDatabaseWaitsThenFailsAndKeepsTheValue() {
        TestDatabase db(Backend::Sqlite);
        const QString connection = db.create();
        const int id = db.insert(
            {{QStringLiteral("Barcode_schale"), QStringLiteral("K1")}, {QStringLiteral("Status"), 2}});
        MeasurementStore m;
        // The 300 ms busy timeout keeps the wait short; the elapsed check further down accepts
        // anything from 250 ms on.
        m.setConnectionString(connection + QStringLiteral(";Options=QSQLITE_BUSY_TIMEOUT=300"));
        m.openConnection();
        m.activeModel()->dataSet()->open();

        // Another workstation holds the write lock.
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        // An uncommitted change inside that lock; the ROLLBACK below throws it away, so only the
        // store's note reaches the row.
        db.exec(QStringLiteral("UPDATE Measurement SET Probename = 'B' WHERE ID = %1").arg(id));
        m.activeModel()->dataSet()->edit();
        m.editableActiveField(MeasurementFieldId::Note1)->setAsString(QStringLiteral("Notiz"));
        QElapsedTimer waited;
        waited.start();
        try {
            m.activeModel()->dataSet()->post();
            QFAIL("posted into a locked database");
        } catch (const DatabaseError &error) {
            QVERIFY2(error.message().contains(QLatin1String("locked")), qPrintable(error.message()));
        }
        // The failure must come only after waiting for the lock, not at once.
        QVERIFY(waited.elapsed() >= 250);
        // The typed note is still pending ...
        QCOMPARE(m.activeModel()->dataSet()->state(), DataSetState::Edit);
        QCOMPARE(m.activeValue(MeasurementFieldId::Note1).asString(), QStringLiteral("Notiz"));
        db.exec(QStringLiteral("ROLLBACK"));
        // ... and reaches the database once the lock is gone.
        m.activeModel()->dataSet()->post();
        QCOMPARE(db.column(id, QStringLiteral("Zusatzdaten1")).toString(), QStringLiteral("Notiz"));

        // A weighing that cannot be written leaves the row as the database holds it.
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        // With the lock held again the wet-weight save throws; afterwards the cached row shows no
        // wet weight, its status stays 2 as inserted, the dataset is back in Browse and the file
        // holds no wet weight either.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m.saveWetWeight(20.0, QStringLiteral("Mais")));
        db.exec(QStringLiteral("ROLLBACK"));
        QVERIFY(m.activeValue(MeasurementFieldId::WetWeight).isNull());
        QCOMPARE(m.activeValue(MeasurementFieldId::Status).asInteger(), 2);
        QCOMPARE(m.activeModel()->dataSet()->state(), DataSetState::Browse);
        QVERIFY(!db.column(id, QStringLiteral("Nassgewicht")).isValid());
    }

    // The file is renamed away under an open connection: the post must fail naming the path, keep
    // the edit pending, refuse a new measurement without adding a row, and write the edit once the
    // file is back.
    void vanishedFileIsReported() {
        TestDatabase db(Backend::Sqlite);
        const QString connection = db.create();
        const QString path = fileOf(connection);
        db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("V1")}, {QStringLiteral("Status"), 1}});
        MeasurementStore m;
        m.setConnectionString(connection);
        m.openConnection();
        m.activeModel()->dataSet()->open();
        // Renaming instead of deleting lets the same file come back under its old name later in
        // the test.
        QVERIFY(QFile::rename(path, path + QStringLiteral(".moved")));
        m.activeModel()->dataSet()->edit();
        m.editableActiveField(MeasurementFieldId::SampleName)->setAsString(QStringLiteral("Probe"));
        try {
            m.activeModel()->dataSet()->post();
            QFAIL("posted into a vanished file");
        } catch (const DatabaseError &error) {
            QVERIFY2(error.message().contains(path), qPrintable(error.message()));
        }
        QCOMPARE(m.activeModel()->dataSet()->state(), DataSetState::Edit);
        QCOMPARE(m.activeValue(MeasurementFieldId::SampleName).asString(), QStringLiteral("Probe"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m.createMeasurement(QStringLiteral("V2")));
        // Still one record: the refused create left no row in the dataset.
        QCOMPARE(m.activeModel()->dataSet()->recordCount(), 1);
        // Back in place, the pending change is written.
        QVERIFY(QFile::rename(path + QStringLiteral(".moved"), path));
        m.activeModel()->dataSet()->post();
        QSqlQuery check(db.db());
        QVERIFY(check.exec(QStringLiteral("SELECT Probename FROM Measurement")) && check.next());
        QCOMPARE(check.value(0).toString(), QStringLiteral("Probe"));
    }

    // The file system under the database refuses the write: the save fails as what it is, once,
    // is never taken for another workstation's change, and nothing shows as stored that is not.
    void unwritableFileSystem_data() {
        // Each row names how the write is refused, the DatabaseFault the error must carry and the
        // German text its message must contain.
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("text");
        QTest::newRow("disk full") << "full" << int(DatabaseFault::DiskFull)
                                   << "Der Datenträger der Datenbank ist voll.";
        QTest::newRow("read-only database")
            << "query only" << int(DatabaseFault::ReadOnly) << "Die Datenbank ist schreibgeschützt.";
    }

    void unwritableFileSystem() {
        QFETCH(QString, how);
        QFETCH(int, fault);
        QFETCH(QString, text);
        // Only root may mount, so for any other effective user id the test is skipped.
        if (geteuid() != 0)
            QSKIP("mounting a small file system needs root");
        QTemporaryDir dir;
        const QString mountPoint = dir.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(mountPoint));
        QCOMPARE(
            QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=1m", "tmpfs", mountPoint}),
            0);
        // The guard unmounts lazily on every way out of the test, a failed check included;
        // declared after dir, it runs before QTemporaryDir removes the folder under the mount.
        struct Unmount {
            QString path;
            ~Unmount() { QProcess::execute(QStringLiteral("umount"), {"-l", path}); }
        } unmount{mountPoint};

        const QString path = mountPoint + QStringLiteral("/m.db");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("small"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            createSchema(db);
            QSqlQuery insert(db);
            QVERIFY(insert.exec(
                QStringLiteral("INSERT INTO Measurement (Barcode_schale, Status) VALUES ('U1', 1)")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("small"));

        MeasurementStore m;
        m.setConnectionString(QStringLiteral("Driver=QSQLITE;Database=") + path);
        m.openConnection();
        m.activeModel()->dataSet()->open();
        QVERIFY(m.selectMeasurement(QStringLiteral("U1")));

        // For "full" the filler is written in 4096-byte blocks until a write or flush falls short,
        // leaving the 1 MB file system without room; for "query only" the store's own connection
        // is set to SQLite's query_only mode.
        const QString filler = mountPoint + QStringLiteral("/filler");
        if (how == QLatin1String("full")) {
            QFile file(filler);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            while (file.write(block) == block.size() && file.flush()) {
            }
        } else {
            QSqlQuery query(m.connection().database());
            QVERIFY(query.exec(QStringLiteral("PRAGMA query_only = 1")));
        }

        // Each write must throw a DatabaseError with this row's fault and text, and its message
        // must not mention "Arbeitsplatz", so a refused write never reads as another workstation's
        // change.
        const auto expectFault = [&](const std::function<void()> &write) {
            try {
                write();
                QFAIL("a write on an unwritable file system passed for success");
            } catch (const DatabaseError &error) {
                QVERIFY2(int(error.fault()) == fault, qPrintable(error.message()));
                QVERIFY2(error.message().contains(text), qPrintable(error.message()));
                QVERIFY2(!error.message().contains(QLatin1String("Arbeitsplatz")),
                         qPrintable(error.message()));
            }
        };
        // A new measurement that was not stored does not show.
        expectFault([&] { m.createMeasurement(QStringLiteral("U2")); });
        // The failed create left only U1 in the dataset; U1 is selected again before the next
        // write.
        QCOMPARE(m.activeModel()->dataSet()->recordCount(), 1);
        QVERIFY(m.selectMeasurement(QStringLiteral("U1")));
        expectFault([&] { m.saveEmptyWeight(10.0); });
        QVERIFY(m.activeValue(MeasurementFieldId::EmptyWeight).isNull());
        QCOMPARE(m.activeModel()->dataSet()->state(), DataSetState::Browse);

        // Once the disk has room again, the same row takes the weight.
        if (how == QLatin1String("full"))
            QVERIFY(QFile::remove(filler));
        else
            QVERIFY(QSqlQuery(m.connection().database()).exec(QStringLiteral("PRAGMA query_only = 0")));
        // With room back the same row takes the weight; the store is closed and a separate
        // connection must find exactly one row, U1, holding 10.0 in the file.
        QCOMPARE(m.saveEmptyWeight(10.0), WeightSaveOutcome::Saved);
        m.activeModel()->dataSet()->close();
        m.connection().close();
        QSqlDatabase check =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("small-check"));
        check.setDatabaseName(path);
        QVERIFY(check.open());
        {
            QSqlQuery query(check);
            QVERIFY(query.exec(QStringLiteral("SELECT Barcode_schale, Leergewicht FROM Measurement")));
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toString(), QStringLiteral("U1"));
            QCOMPARE(query.value(1).toDouble(), 10.0);
            QVERIFY(!query.next());
        }
        check.close();
        // The handle is cleared before removeDatabase, which Qt needs to drop the connection
        // without a warning.
        check = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("small-check"));
    }

    // Each row is an insert the schema must refuse and a fragment the error must contain: a
    // 33-character barcode where 32 is the limit, a 256-character name where 255 is, and a status
    // of 40000.
    void schemaRefusesWhatDoesNotFit_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("barcode") << QStringLiteral("INSERT INTO Measurement (Barcode_schale) VALUES ('%1')")
                                        .arg(QString(33, QLatin1Char('b')))
                                 << "Barcode_schale: hoechstens 32 Zeichen";
        QTest::newRow("name") << QStringLiteral("INSERT INTO Measurement (Probename) VALUES ('%1')")
                                     .arg(QString(256, QLatin1Char('p')))
                              << "Probename: hoechstens 255 Zeichen";
        QTest::newRow("status") << QStringLiteral("INSERT INTO Measurement (Status) VALUES (40000)")
                                << "Status";
    }

    // The refused insert leaves the table empty, and createSchema on a file that already has the
    // schema must throw rather than pass.
    void schemaRefusesWhatDoesNotFit() {
        QFETCH(QString, sql);
        QFETCH(QString, fragment);
        TestDatabase db(Backend::Sqlite);
        db.create();
        QSqlQuery query(db.db());
        QVERIFY(!query.exec(sql));
        QVERIFY2(query.lastError().text().contains(fragment), qPrintable(query.lastError().text()));
        QCOMPARE(db.count(), 0);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, createSchema(db.db()));
    }
};

int main(int argc, char *argv[]) {
    useBerlinTime();
    QCoreApplication app(argc, argv);
    TestSqliteFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sqlitefile.moc"
