// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/common/TestSupport.h"
#include "tests/store/StoreFixture.h"

#include <QProcess>
#include <QtTest>

// quarvel-admin as a user runs it: creating the database named by config.ini, refusing to touch
// an existing table, and generating plausible measurements.
class TestAdmin : public QObject {
    Q_OBJECT

    QTemporaryDir _home;

    using Result = ToolRun;

    // Points QUARVEL_HOME at the test's own folder, so each run reads the config.ini that
    // initTestCase writes there and any relative database name lands inside that folder.
    Result run(const QStringList &arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUARVEL_HOME"), _home.path());
        return runTool(QStringLiteral(QUARVEL_ADMIN), arguments, environment, 120000);
    }

private slots:
    void initTestCase() {
        QFile config(_home.filePath(QStringLiteral("config.ini")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // The database name is relative; initCreatesTheDefaultDatabaseOnce expects the file it
        // names to appear as measurement.db inside the home folder.
        config.write("[CONFIG]\r\nConnectionString=Driver=QSQLITE;Database=measurement.db\r\n");
    }

    // Help, whether asked for alone or after a command, succeeds with 0; a call with no arguments
    // at all is a usage error with exit code 2, yet still shows the usage text.
    void helpNeedsNoConfiguration_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("--help") << QStringList{"--help"} << 0;
        QTest::newRow("-h") << QStringList{"-h"} << 0;
        QTest::newRow("after a command") << QStringList{"export", "--help"} << 0;
        QTest::newRow("nothing") << QStringList{} << 2;
    }

    void helpNeedsNoConfiguration() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        // A folder without config.ini: help must not look for one.
        QTemporaryDir empty;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUARVEL_HOME"), empty.path());
        const Result result = runTool(QStringLiteral(QUARVEL_ADMIN), arguments, environment, 60000);
        QCOMPARE(result.exitCode, exitCode);
        // A successful help goes to standard output, while the usage text after a usage error is
        // read from standard error.
        const QString text = exitCode == 0 ? result.out : result.err;
        QVERIFY2(text.contains(QLatin1String("quarvel-admin init")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("quarvel-admin export")), qPrintable(text));
        // Help must neither complain about the missing config.ini nor create it or any database in
        // the empty home folder.
        QVERIFY(!(result.out + result.err).contains(QLatin1String("does not exist")));
        QVERIFY(QDir(empty.path()).isEmpty());
    }

    void initCreatesTheDefaultDatabaseOnce() {
        // The first init builds the database named by config.ini; a row is then added by hand so
        // the second init can be shown to leave existing data alone.
        const Result first = run({QStringLiteral("init")});
        QCOMPARE(first.exitCode, 0);
        const QString path = _home.filePath(QStringLiteral("measurement.db"));
        QVERIFY(QFile::exists(path));
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("admin-check"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QVERIFY(measurementTableExists(db));
            QSqlQuery query(db);
            QVERIFY(query.exec(
                QStringLiteral("INSERT INTO Measurement (Barcode_schale, Status) VALUES ('keep', 1)")));
        }
        // The block above has already destroyed its QSqlDatabase handle, which Qt needs before the
        // named connection can be removed.
        QSqlDatabase::removeDatabase(QStringLiteral("admin-check"));

        const Result second = run({QStringLiteral("init")});
        // A second init against an existing Measurement table is refused with exit code 1 and a
        // German message, and the row written in between is still there afterwards.
        QCOMPARE(second.exitCode, 1);
        QVERIFY2(second.err.contains(QLatin1String("gibt es in dieser Datenbank schon")),
                 qPrintable(second.err));
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("admin-check2"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT Barcode_schale FROM Measurement")) && query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("keep"));
    }

    void refusesWhatItCannotDo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("fragment");
        const QString missing =
            QStringLiteral("Driver=QSQLITE;Database=") + _home.filePath(QStringLiteral("none.db"));
        // Bad arguments (no command, generate without both counts, a negative count) exit with 2
        // and a message containing "Aufruf"; failures against a database exit with 1 and name the
        // path involved.
        QTest::newRow("no command") << QStringList{} << 2 << "Aufruf";
        QTest::newRow("generate without counts")
            << QStringList{"generate", "--finished", "5"} << 2 << "Aufruf";
        QTest::newRow("negative count")
            << QStringList{"generate", "--finished", "-5", "--active", "1"} << 2 << "Aufruf";
        // The database file does not exist, so generate must stop with an error that names it.
        QTest::newRow("generate into a missing file")
            << QStringList{"generate", "--finished", "5", "--active", "1", "--connection", missing} << 1
            << "none.db";
        QTest::newRow("init into a missing folder")
            << QStringList{"init", "--connection", "Driver=QSQLITE;Database=/nonexistent/dir/m.db"} << 1
            << "/nonexistent/dir";
    }

    void refusesWhatItCannotDo() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, fragment);
        const Result result = run(arguments);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(result.err.contains(fragment), qPrintable(result.err));
    }

    void generatesPlausibleMeasurements() {
        const QString path = _home.filePath(QStringLiteral("generated.db"));
        const QString connection = QStringLiteral("Driver=QSQLITE;Database=") + path;
        // A fresh database is initialised first, because generate only fills an existing table.
        QCOMPARE(run({"init", "--connection", connection}).exitCode, 0);
        const Result result =
            run({"generate", "--finished", "3000", "--active", "40", "--connection", connection});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));

        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("generated"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        auto scalar = [&db](const QString &sql) {
            QSqlQuery query(db);
            if (!query.exec(sql) || !query.next())
                qFatal("%s", qPrintable(query.lastError().text()));
            return query.value(0);
        };
        QCOMPARE(scalar("SELECT COUNT(*) FROM Measurement WHERE Status >= 4").toInt(), 3000);
        QCOMPARE(scalar("SELECT COUNT(*) FROM Measurement WHERE Status BETWEEN 1 AND 3").toInt(), 40);
        // Every active row has its own barcode, so 40 active rows give 40 distinct barcodes.
        QCOMPARE(scalar("SELECT COUNT(DISTINCT Barcode_schale) FROM Measurement WHERE Status < 4").toInt(),
                 40);
        // Spread over years, in time order of their numbers.
        const double first = *parseSqlDateTime(scalar("SELECT MIN(Startzeit) FROM Measurement").toString());
        const double last =
            *parseSqlDateTime(scalar("SELECT MAX(Startzeit) FROM Measurement WHERE Status >= 4").toString());
        QVERIFY(last - first > 700);
        // Joins each finished row to the finished row with the next ID; a count of 0 means start
        // times never go backwards as IDs rise.
        QCOMPARE(scalar("SELECT COUNT(*) FROM Measurement a JOIN Measurement b ON b.ID = a.ID + 1 "
                        "WHERE a.Status >= 4 AND b.Status >= 4 AND b.Startzeit < a.Startzeit")
                     .toInt(),
                 0);
        // Finished rows are complete and their results follow from their weights.
        QCOMPARE(
            scalar("SELECT COUNT(*) FROM Measurement WHERE Status >= 4 AND (Leergewicht IS NULL OR "
                   "Nassgewicht <= Leergewicht OR Trockengewicht > Nassgewicht OR Trockenzeit <= Nasszeit "
                   "OR Nasszeit <= Wiegezeit OR Wiegezeit <= Startzeit)")
                .toInt(),
            0);
        // Water content is the mass lost on drying over the net wet mass, e.g. empty 10, wet 20,
        // dry 17 gives ((20-10)-(17-10))/(20-10)*100 = 30, and dry substance must make up the rest
        // to 100, here 70.
        QCOMPARE(scalar("SELECT COUNT(*) FROM Measurement WHERE Status >= 4 AND ABS(Wassergehalt - "
                        "((Nassgewicht - Leergewicht) - (Trockengewicht - Leergewicht)) / (Nassgewicht - "
                        "Leergewicht) * 100) > 1e-9 OR ABS(Wassergehalt + Trockensubstanz - 100) > 1e-9")
                     .toInt(),
                 0);
        // Some notes and sample names, not everywhere.
        const int notes = scalar("SELECT COUNT(Zusatzdaten1) FROM Measurement").toInt();
        // Notes are counted over all 3040 rows and must be neither rare nor everywhere.
        QVERIFY(notes > 100 && notes < 1500);
        QVERIFY(scalar("SELECT COUNT(Probename) FROM Measurement WHERE Status >= 4").toInt() > 2500);
        QVERIFY(scalar("SELECT COUNT(*) FROM Measurement WHERE Probename LIKE 'Klärschlamm %'").toInt() > 0);
        // Active rows carry what their step needs and nothing beyond.
        QCOMPARE(scalar("SELECT COUNT(*) FROM Measurement WHERE (Status = 1 AND Leergewicht IS NOT NULL) OR "
                        "(Status = 2 AND (Leergewicht IS NULL OR Nassgewicht IS NOT NULL)) OR "
                        "(Status = 3 AND (Nassgewicht IS NULL OR Trockengewicht IS NOT NULL))")
                     .toInt(),
                 0);
    }

    void upgradeAddsTheActiveBarcodeIndex_data() {
        QTest::addColumn<int>("backend");
        QTest::newRow("SQLite") << int(Backend::Sqlite);
        // PostgreSQL is added only when a connection string for it is configured; SQLite always
        // runs.
        if (!TestDatabase::postgresConnectionString().isEmpty())
            QTest::newRow("PostgreSQL") << int(Backend::Postgres);
    }

    void upgradeAddsTheActiveBarcodeIndex() {
        QFETCH(int, backend);
        TestDatabase db(static_cast<Backend>(backend));
        const QString connection = db.create();
        // A database made before the index and before versions were recorded.
        db.exec(QStringLiteral("DROP INDEX Measurement_ActiveBarcode"));
        db.forgetVersions();
        const auto row = [&db](const char *barcode, int status) {
            return db.insert({{QStringLiteral("Barcode_schale"), QString::fromLatin1(barcode)},
                              {QStringLiteral("Status"), status}});
        };
        // D1 has two active rows, which the index cannot allow. D2 has one active and one finished
        // row, and D3 has only finished rows (statuses 4 and 5); neither is a conflict.
        const int first = row("D1", 2);
        const int second = row("D1", 3);
        row("D2", 1);
        row("D2", 4);
        row("D3", 4);
        row("D3", 5);

        const Result blocked = run({"upgrade", "--connection", connection});
        QCOMPARE(blocked.exitCode, 1);
        // The refusal lists the blocking barcode with both of its row numbers in ID order and
        // names no other barcode.
        QVERIFY2(blocked.err.contains(QStringLiteral("\"D1\": Nr. %1, %2").arg(first).arg(second)),
                 qPrintable(blocked.err));
        QVERIFY2(!blocked.err.contains(QLatin1String("D2")) && !blocked.err.contains(QLatin1String("D3")),
                 qPrintable(blocked.err));

        // Archiving one of D1's rows leaves it a single active row, so the upgrade can go ahead; a
        // second upgrade run must also succeed.
        db.exec(QStringLiteral("UPDATE Measurement SET Status = 4 WHERE ID = %1").arg(first));
        const Result upgraded = run({"upgrade", "--connection", connection});
        QVERIFY2(upgraded.exitCode == 0, qPrintable(upgraded.err));
        QCOMPARE(run({"upgrade", "--connection", connection}).exitCode, 0);

        QSqlQuery query(db.db());
        QVERIFY(
            !query.exec(QStringLiteral("INSERT INTO Measurement (Barcode_schale, Status) VALUES ('D1', 0)")));
        // A finished dish can be used again.
        QVERIFY2(
            query.exec(QStringLiteral("INSERT INTO Measurement (Barcode_schale, Status) VALUES ('D3', 1)")),
            qPrintable(query.lastError().text()));
    }

    void initOnPostgres() {
        // Runs only when a PostgreSQL connection is configured; the Measurement table is dropped
        // and the versions forgotten so that init starts from an empty database there.
        const QString connection = TestDatabase::postgresConnectionString();
        if (connection.isEmpty())
            QSKIP("QUARVEL_TEST_PG is not set: PostgreSQL part skipped");
        TestDatabase db(Backend::Postgres);
        db.create();
        db.forgetVersions();
        db.exec(QStringLiteral("DROP TABLE measurement"));
        QCOMPARE(run({"init", "--connection", connection}).exitCode, 0);
        // As on SQLite, the second init finds the table and refuses with exit code 1.
        QCOMPARE(run({"init", "--connection", connection}).exitCode, 1);
        const Result result =
            run({"generate", "--finished", "1200", "--active", "5", "--connection", connection});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        // The generated counts are checked on the server: 1200 finished and 5 active rows.
        QCOMPARE(db.count(QStringLiteral("Status >= 4")), 1200);
        QCOMPARE(db.count(QStringLiteral("Status < 4")), 5);
    }
};

QTEST_GUILESS_MAIN(TestAdmin)
#include "tst_admin.moc"
