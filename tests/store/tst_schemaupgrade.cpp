// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/AuditTrail.h"
#include "store/MeasurementFields.h"
#include "store/MeasurementStore.h"
#include "store/Schema.h"
#include "store/SchemaScript.h"
#include "store/SchemaTransaction.h"
#include "store/SqlConnection.h"
#include "tests/common/TestSupport.h"
#include "tests/store/StoreFixture.h"

#include <QProcess>
#include <QSqlRecord>
#include <QtTest>

// Schema versions on a real SQLite file and the real PostgreSQL server: a database written by the
// release before versions were recorded is upgraded with every row kept and then used by the
// program; a database of another version is refused when opened; an upgrade that fails or is
// killed half-way leaves the database exactly as it was.
class TestSchemaUpgrade : public QObject {
    Q_OBJECT

    QTemporaryDir _home;

    // Runs the set-up tool with QUARVEL_HOME set to this test's temporary folder, so every run
    // reads its settings (and the language file copied in later) from the same place. Each run is
    // allowed up to 120 seconds.
    ToolRun admin(const QStringList &arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUARVEL_HOME"), _home.path());
        return runTool(QStringLiteral(QUARVEL_ADMIN), arguments, environment, 120000);
    }

    // The backend is stored as an int column. SQLite rows are always added; PostgreSQL rows are
    // added only when a server connection string is configured.
    static void addBackends() {
        QTest::addColumn<int>("backend");
        QTest::newRow("SQLite") << int(Backend::Sqlite);
        if (!TestDatabase::postgresConnectionString().isEmpty())
            QTest::newRow("PostgreSQL") << int(Backend::Postgres);
    }

    // Every row with every column the release had as text, in ID order: what must survive an
    // upgrade unchanged (columns a step adds are checked apart).
    static QStringList rows(QSqlDatabase db) {
        // Only columns with sinceSchemaVersion 0 are selected. A release database lacks the later
        // columns, so naming them would make the SELECT fail before the upgrade.
        QStringList columns;
        for (const MeasurementField &field : measurementFields())
            if (field.sinceSchemaVersion == 0)
                columns << field.name;
        QSqlQuery query(db);
        if (!query.exec(
                QStringLiteral("SELECT %1 FROM Measurement ORDER BY ID").arg(columns.join(QLatin1Char(',')))))
            qFatal("rows: %s", qPrintable(query.lastError().text()));
        QStringList result;
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << (query.isNull(i) ? QStringLiteral("<null>") : query.value(i).toString());
            result << values.join(QLatin1Char('|'));
        }
        return result;
    }

    // The database's tables and indexes by name (lower case), and the columns of Measurement: what
    // a failed upgrade must leave as it found it.
    static QStringList objects(QSqlDatabase db) {
        QSqlQuery query(db);
        // On SQLite each name is prefixed by its type (table, index, trigger). On PostgreSQL every
        // relation in the current schema is listed, with the prefix "object ".
        const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
        // SQLite's statistics (ANALYZE) are no part of the schema.
        query.exec(sqlite
                       ? QStringLiteral("SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE "
                                        "'sqlite_stat%'")
                       : QStringLiteral("SELECT 'object ' || relname FROM pg_class c JOIN pg_namespace n "
                                        "ON n.oid = c.relnamespace WHERE n.nspname = current_schema()"));
        QStringList names;
        while (query.next())
            names << query.value(0).toString().toLower();
        // db.record needs the exact name the driver reports. PostgreSQL folds unquoted names to
        // lower case, so the real spelling is looked up without regard to case.
        QString table = QStringLiteral("Measurement");
        for (const QString &name : db.tables())
            if (name.compare(table, Qt::CaseInsensitive) == 0)
                table = name;
        const QSqlRecord record = db.record(table);
        for (int i = 0; i < record.count(); ++i)
            names << QStringLiteral("column ") + record.fieldName(i).toLower();
        // Sorting makes the list independent of the order in which the catalog returns its rows.
        names.sort();
        return names;
    }

    static bool hasTable(QSqlDatabase db, const QString &name) {
        for (const QString &table : db.tables())
            if (table.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    // Returns -1 when the query fails, e.g. when there is no SchemaVersion table. An empty table
    // gives MAX = NULL, which toInt turns into 0.
    static int recordedVersion(QSqlDatabase db) {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT MAX(Version) FROM SchemaVersion")) || !query.next())
            return -1;
        return query.value(0).toInt();
    }

    // The database as the release before versions wrote it: the fixture file for SQLite; on
    // PostgreSQL the release's schema (today's without the version table) holding the fixture's rows.
    static QString releaseDatabase(TestDatabase &db, Backend backend, const QTemporaryDir &dir) {
        const QString fixture = QStringLiteral(FIXTURE_DIR "/release-without-versions.db");
        if (backend == Backend::Sqlite) {
            const QString path = dir.filePath(QStringLiteral("release.db"));
            // QFile::copy does not overwrite an existing file, so any copy from an earlier call is
            // removed first.
            QFile::remove(path);
            // The copy gets owner read and write, so the database can be upgraded even when the
            // fixture file itself is read-only.
            if (!QFile::copy(fixture, path) ||
                !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner))
                qFatal("cannot copy the fixture");
            return QStringLiteral("Driver=QSQLITE;Database=") + path;
        }
        const QString connection = db.create();
        db.forgetVersions();
        {
            // The fixture is opened read-only, under a connection name of its own, so copying from
            // it can never change it.
            QSqlDatabase source =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
            source.setDatabaseName(fixture);
            source.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (!source.open())
                qFatal("cannot open the fixture");
            QSqlQuery read(source);
            // Each row is copied with all its columns by name, IDs included, so the row order by
            // ID matches the fixture's.
            read.exec(QStringLiteral("SELECT * FROM Measurement ORDER BY ID"));
            while (read.next()) {
                const QSqlRecord record = read.record();
                QStringList names;
                QStringList marks;
                for (int i = 0; i < record.count(); ++i) {
                    names << record.fieldName(i);
                    marks << QStringLiteral("?");
                }
                QSqlQuery write(db.db());
                write.prepare(QStringLiteral("INSERT INTO Measurement (%1) VALUES (%2)")
                                  .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
                for (int i = 0; i < record.count(); ++i)
                    write.addBindValue(record.value(i));
                if (!write.exec())
                    qFatal("copy: %s", qPrintable(write.lastError().text()));
            }
            source.close();
        }
        // The connection is removed only after the block has destroyed every QSqlDatabase and
        // QSqlQuery that used it, since Qt warns about removing a connection still in use.
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
        // Inserting rows with explicit IDs does not advance the serial sequence. Moving it to
        // MAX(ID) lets later inserts, such as a newly created measurement, get an unused ID.
        db.exec(QStringLiteral(
            "SELECT setval(pg_get_serial_sequence('measurement', 'id'), MAX(ID)) FROM Measurement"));
        return connection;
    }

    // A direct connection for checking, independent of the code under test.
    struct Check {
        // Every Check uses this one fixed name. The tests therefore scope each instance in a
        // block, so no two exist at the same time.
        QString name;
        explicit Check(const QString &connection)
            : name(QStringLiteral("check-upgrade")) {
            const ConnectionSettings settings = parseConnectionString(connection, QString());
            QSqlDatabase db = QSqlDatabase::addDatabase(settings.driver, name);
            db.setDatabaseName(settings.database);
            db.setHostName(settings.host);
            // A port of zero or less leaves the driver's default port in place.
            if (settings.port > 0)
                db.setPort(settings.port);
            db.setUserName(settings.user);
            db.setPassword(settings.password);
            if (!db.open())
                qFatal("check: %s", qPrintable(db.lastError().text()));
        }
        // database(name, false) fetches the connection without opening it again, so closing and
        // removing act on the existing one.
        ~Check() {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
        QSqlDatabase db() const { return QSqlDatabase::database(name, false); }
    };

private slots:
    // A migration file is split at the semicolons that end statements, and only there.
    void scriptSplitsAtStatementEnds_data() {
        QTest::addColumn<int>("dialect");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements");
        const int sqlite = int(SqlDialect::Sqlite);
        const int postgres = int(SqlDialect::Postgres);
        // A semicolon inside a "--" line comment or a block comment ends nothing. The empty
        // statement from ";;" is dropped, and each statement comes back without its trailing
        // semicolon.
        QTest::newRow("comments and blank statements")
            << sqlite
            << QStringLiteral("-- one; two\nCREATE TABLE A (x INTEGER);;\n/* a; b */ DROP TABLE A;\n")
            << QStringList{QStringLiteral("CREATE TABLE A (x INTEGER)"), QStringLiteral("DROP TABLE A")};
        // Semicolons inside a quoted text (including the doubled quote '') or inside a
        // double-quoted name must not split the statement.
        QTest::newRow("semicolons in texts and names")
            << sqlite << QStringLiteral("INSERT INTO \"a;b\" VALUES ('x;''y'); SELECT 1")
            << QStringList{QStringLiteral("INSERT INTO \"a;b\" VALUES ('x;''y')"),
                           QStringLiteral("SELECT 1")};
        // In the SQLite dialect a trigger's BEGIN ... END body keeps its inner semicolons. The
        // statement ends at the semicolon after END.
        QTest::newRow("SQLite trigger body")
            << sqlite
            << QStringLiteral("CREATE TEMP TRIGGER t AFTER UPDATE ON A BEGIN INSERT INTO B VALUES (1); "
                              "DELETE FROM C; END; SELECT 2;")
            << QStringList{
                   QStringLiteral("CREATE TEMP TRIGGER t AFTER UPDATE ON A BEGIN INSERT INTO B VALUES (1); "
                                  "DELETE FROM C; END"),
                   QStringLiteral("SELECT 2")};
        // Both a named dollar quote ($body$) and a bare one ($$) hide their semicolons. $1 is a
        // parameter and opens no quote.
        QTest::newRow("PostgreSQL dollar quotes")
            << postgres
            << QStringLiteral("CREATE FUNCTION f() RETURNS trigger AS $body$ BEGIN RETURN NEW; END; $body$ "
                              "LANGUAGE plpgsql; SELECT $$a;b$$, $1;")
            << QStringList{
                   QStringLiteral("CREATE FUNCTION f() RETURNS trigger AS $body$ BEGIN RETURN NEW; END; "
                                  "$body$ LANGUAGE plpgsql"),
                   QStringLiteral("SELECT $$a;b$$, $1")};
        // In the PostgreSQL dialect CREATE TRIGGER has no BEGIN ... END body, so it ends at its
        // first semicolon.
        QTest::newRow("a trigger is SQLite's only")
            << postgres
            << QStringLiteral(
                   "CREATE TRIGGER t BEFORE INSERT ON A FOR EACH ROW EXECUTE FUNCTION f(); SELECT 3")
            << QStringList{
                   QStringLiteral("CREATE TRIGGER t BEFORE INSERT ON A FOR EACH ROW EXECUTE FUNCTION f()"),
                   QStringLiteral("SELECT 3")};
    }

    void scriptSplitsAtStatementEnds() {
        QFETCH(int, dialect);
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        QCOMPARE(splitSqlScript(script, static_cast<SqlDialect>(dialect)), statements);
    }

    // Every step's files are in the program, numbered without gaps.
    void everyStepIsShipped() {
        const QVector<SchemaStep> &steps = schemaSteps();
        QVERIFY(!steps.isEmpty());
        for (int i = 0; i < steps.size(); ++i) {
            // Versions run 1, 2, ... with no gaps, and each file name starts with the version
            // padded to three digits; step 1 gives "001-".
            QCOMPARE(steps.at(i).version, i + 1);
            QVERIFY(steps.at(i).file.startsWith(QStringLiteral("%1-").arg(i + 1, 3, 10, QLatin1Char('0'))));
            for (const QString &dialect : {QStringLiteral("sqlite"), QStringLiteral("postgresql")})
                QVERIFY2(schemaFileExists(QStringLiteral("steps/%1.%2.sql").arg(steps.at(i).file, dialect)) ||
                             schemaFileExists(QStringLiteral("steps/%1.sql").arg(steps.at(i).file)),
                         qPrintable(steps.at(i).file + QLatin1Char(' ') + dialect));
        }
        // The current version is the number of steps, since the steps are numbered from 1 without
        // gaps.
        QCOMPARE(currentSchemaVersion(), steps.size());
    }

    // A database of version 3 (users, no methods) gets the methods, keeps its rows and its trail,
    // and from then on the trail records the method of a measurement too.
    void versionThreeUpgradesToMethods_data() { addBackends(); }

    // A fresh database is taken back to version 3 by hand: its triggers are rebuilt for version 3,
    // the method tables are dropped, columns with sinceSchemaVersion above 4 are removed, and
    // SchemaVersion is set to hold only 3.
    void versionThreeUpgradesToMethods() {
        QFETCH(int, backend);
        TestDatabase db(static_cast<Backend>(backend));
        const QString connection = db.create();
        for (int i = 0; i < 3; ++i)
            db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("V%1").arg(i)},
                       {QStringLiteral("Status"), 4},
                       {QStringLiteral("Probename"), QStringLiteral("Mais")},
                       {QStringLiteral("Trockensubstanz"), 30.5 + i}});
        // The triggers of version 3 first: they name no column of step 4.
        rebuildMeasurementAuditTriggers(db.db(), 3);
        db.dropMethods();
        // Nor the columns of the steps after it.
        const QSqlRecord columns =
            db.db().record(backend == int(Backend::Postgres) ? QStringLiteral("measurement")
                                                             : QStringLiteral("Measurement"));
        for (const MeasurementField &field : measurementFields())
            if (field.sinceSchemaVersion > 4 && columns.indexOf(field.name) >= 0)
                db.exec(QStringLiteral("ALTER TABLE Measurement DROP COLUMN %1").arg(field.name));
        db.exec(QStringLiteral("DELETE FROM SchemaVersion"));
        db.exec(QStringLiteral("INSERT INTO SchemaVersion (Version) VALUES (3)"));
        const QStringList before = rows(db.db());
        // The trail count before the upgrade lets the test check that the upgrade itself writes no
        // audit rows.
        const int trailBefore = auditRows(db.db());
        QCOMPARE(before.size(), 3);

        const ToolRun upgraded = admin({"upgrade", "--connection", connection});
        QVERIFY2(upgraded.exitCode == 0, qPrintable(upgraded.out + upgraded.err));
        QCOMPARE(recordedVersion(db.db()), currentSchemaVersion());
        QCOMPARE(rows(db.db()), before);
        QVERIFY(hasTable(db.db(), QStringLiteral("Method")));
        QVERIFY(hasTable(db.db(), QStringLiteral("DryWeighing")));
        QCOMPARE(auditRows(db.db()), trailBefore);
        // A plain SQL UPDATE that bypasses the store must still produce an audit row. The trail
        // therefore records the Methode column at the database level once the upgrade has run.
        db.exec(QStringLiteral("UPDATE Measurement SET Methode = 'Mais 103' WHERE Barcode_schale = 'V1'"));
        QSqlQuery audited(db.db());
        QVERIFY(
            audited.exec(QStringLiteral("SELECT Field, NewValue FROM AuditTrail WHERE Action = 'change'")));
        QVERIFY(audited.next());
        QCOMPARE(audited.value(0).toString(), QStringLiteral("Methode"));
        QCOMPARE(audited.value(1).toString(), QStringLiteral("Mais 103"));
    }

    // Aborts the whole run with qFatal instead of returning a count.
    static int auditRows(QSqlDatabase db) {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM AuditTrail")) || !query.next())
            qFatal("audit rows: %s", qPrintable(query.lastError().text()));
        return query.value(0).toInt();
    }

    void releaseDatabaseUpgradesWithNothingLost_data() { addBackends(); }

    void releaseDatabaseUpgradesWithNothingLost() {
        QFETCH(int, backend);
        QTemporaryDir dir;
        TestDatabase db(static_cast<Backend>(backend));
        const QString connection = releaseDatabase(db, static_cast<Backend>(backend), dir);
        QStringList before;
        {
            Check check(connection);
            before = rows(check.db());
            QVERIFY(!hasTable(check.db(), QStringLiteral("SchemaVersion")));
        }
        // The fixture holds 320 measurements.
        QCOMPARE(before.size(), 320);

        // The program will not work on it before the upgrade, and says what to run.
        {
            MeasurementStore store;
            store.setConnectionString(connection);
            try {
                // Opening must throw a SchemaVersionError of reason TooOld whose message names the
                // command to run. The connection must not stay open afterwards.
                store.openConnection();
                QFAIL("a database without a recorded version was opened");
            } catch (const SchemaVersionError &error) {
                QCOMPARE(error.reason(), SchemaVersionError::Reason::TooOld);
                QVERIFY2(error.message().contains(QLatin1String("\"quarvel-admin upgrade\"")),
                         qPrintable(error.message()));
            }
            QVERIFY(!store.connection().connected());
        }

        const ToolRun upgraded = admin({"upgrade", "--connection", connection});
        QVERIFY2(upgraded.exitCode == 0, qPrintable(upgraded.err));
        // The tool reports, in German, an upgrade from version 0 to the current one.
        QVERIFY2(
            upgraded.out.contains(QStringLiteral("von Schemastand 0 auf %1").arg(currentSchemaVersion())),
            qPrintable(upgraded.out));
        {
            Check check(connection);
            // Every row as it was, with the columns added since empty.
            QCOMPARE(rows(check.db()), before);
            QCOMPARE(recordedVersion(check.db()), currentSchemaVersion());
            // The upgraded schema is the one a new database gets.
            TestDatabase fresh(static_cast<Backend>(backend));
            // The full schema comparison is made only on SQLite. That is the backend whose
            // database comes from the fixture file rather than from today's schema.
            if (backend == int(Backend::Sqlite)) {
                fresh.create();
                QCOMPARE(objects(check.db()), objects(fresh.db()));
            }
        }

        // The program then works on it: the active rows load and a new dish is started.
        {
            MeasurementStore store;
            store.setConnectionString(connection);
            store.openConnection();
            store.activeModel()->dataSet()->open();
            // 20 of the fixture's 320 measurements are active ones.
            QCOMPARE(store.activeModel()->dataSet()->recordCount(), 20);
            QVERIFY(store.createMeasurement(QStringLiteral("AFTER-UPGRADE")) > 0);
            QVERIFY(!store.selectMeasurement(QStringLiteral("NO-SUCH-DISH")));
        }

        // A second upgrade finds nothing to do and says so. The rows are ordered by ID, so the 320
        // old ones come first, followed by the one just created.
        const ToolRun again = admin({"upgrade", "--connection", connection});
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        QVERIFY2(again.out.contains(QLatin1String("auf dem neuesten Stand")), qPrintable(again.out));
        Check check(connection);
        QCOMPARE(rows(check.db()).mid(0, before.size()), before);
        QCOMPARE(rows(check.db()).size(), before.size() + 1);
    }

    // A database of the version before the weighings' attribution columns: the upgrade keeps
    // every row as it was, leaves the new columns empty (nobody recorded who weighed), and the
    // audit trail then records the columns as the program fills them.
    void databaseBeforeAttributionUpgradesWithNothingLost_data() { addBackends(); }

    void databaseBeforeAttributionUpgradesWithNothingLost() {
        QFETCH(int, backend);
        QTemporaryDir dir;
        TestDatabase db(static_cast<Backend>(backend));
        const QString connection = releaseDatabase(db, static_cast<Backend>(backend), dir);
        QVERIFY(admin({"upgrade", "--connection", connection}).exitCode == 0);
        // The version in which the weighings' attribution columns arrived is read from the field
        // list rather than fixed in the test.
        const int attributionVersion = measurementField(MeasurementFieldId::EmptyUser).sinceSchemaVersion;
        QVERIFY(attributionVersion > 0);
        {
            // Back to the schema of the version before: the new columns, their triggers and
            // their version go.
            Check check(connection);
            QSqlQuery query(check.db());
            // The version rows are deleted first and the triggers rebuilt for the version before,
            // and only then are the columns dropped, so no trigger still names a column being
            // removed.
            QVERIFY(query.exec(
                QStringLiteral("DELETE FROM SchemaVersion WHERE Version >= %1").arg(attributionVersion)));
            SchemaTransaction transaction(check.db(), QStringLiteral("back"));
            rebuildMeasurementAuditTriggers(check.db(), attributionVersion - 1);
            transaction.commit();
            for (const MeasurementField &field : measurementFields())
                if (field.sinceSchemaVersion >= attributionVersion)
                    QVERIFY2(
                        query.exec(QStringLiteral("ALTER TABLE Measurement DROP COLUMN %1").arg(field.name)),
                        qPrintable(query.lastError().text()));
        }
        QStringList before;
        {
            Check check(connection);
            before = rows(check.db());
            // The database now records the version just before the attribution columns.
            QCOMPARE(recordedVersion(check.db()), attributionVersion - 1);
        }
        QCOMPARE(before.size(), 320);
        const ToolRun upgraded = admin({"upgrade", "--connection", connection});
        QVERIFY2(upgraded.exitCode == 0, qPrintable(upgraded.out + upgraded.err));
        {
            Check check(connection);
            QCOMPARE(rows(check.db()), before);
            QCOMPARE(recordedVersion(check.db()), currentSchemaVersion());
            QSqlQuery filled(check.db());
            QVERIFY(
                filled.exec(QStringLiteral("SELECT COUNT(*) FROM Measurement WHERE LeerBenutzer IS NOT NULL "
                                           "OR NassQuelle IS NOT NULL OR TrockenWaage IS NOT NULL")));
            QVERIFY(filled.next());
            // After the upgrade no row holds any of the new attribution values.
            QCOMPARE(filled.value(0).toInt(), 0);
        }
        // The program weighs on it, and the trail records the new columns.
        MeasurementStore store;
        store.setConnectionString(connection);
        // The audit user and workstation are set on the connection before it opens. They are
        // expected back as LeerBenutzer and LeerArbeitsplatz.
        AuditContext who;
        who.user = QStringLiteral("bea");
        who.workstation = QStringLiteral("labor-2");
        store.connection().setAuditUser(who);
        store.openConnection();
        store.open();
        const int id = store.createMeasurement(QStringLiteral("AFTER-UPGRADE"));
        QVERIFY(store.selectMeasurement(QStringLiteral("AFTER-UPGRADE")));
        store.saveEmptyWeight(10.0, WeightOrigin(WeightSource::Balance, QStringLiteral("B-77")));
        Check check(connection);
        QSqlQuery trail(check.db());
        trail.prepare(
            QStringLiteral("SELECT Field, NewValue FROM AuditTrail WHERE MeasurementID = ? AND Field "
                           "LIKE 'Leer%' ORDER BY Field"));
        trail.addBindValue(id);
        QVERIFY(trail.exec());
        QStringList recorded;
        // Leergewicht itself is skipped, so only the attribution columns remain. ORDER BY Field
        // yields them in the alphabetical order of the expected list.
        while (trail.next())
            if (trail.value(0).toString() != QLatin1String("Leergewicht"))
                recorded << trail.value(0).toString() + QLatin1Char('=') + trail.value(1).toString();
        QCOMPARE(recorded, (QStringList{"LeerArbeitsplatz=labor-2", "LeerBenutzer=bea", "LeerQuelle=balance",
                                        "LeerWaage=B-77"}));
    }

    void newDatabaseRecordsTheCurrentVersion_data() { addBackends(); }

    // A freshly created database already records the current version, opens, and is reported as up
    // to date by the upgrade.
    void newDatabaseRecordsTheCurrentVersion() {
        QFETCH(int, backend);
        TestDatabase db(static_cast<Backend>(backend));
        const QString connection = db.create();
        QCOMPARE(recordedVersion(db.db()), currentSchemaVersion());
        SqlConnection opened;
        opened.setConnectionString(connection);
        opened.open();
        QVERIFY(opened.connected());
        const ToolRun upgraded = admin({"upgrade", "--connection", connection});
        QVERIFY2(upgraded.exitCode == 0, qPrintable(upgraded.err));
        QVERIFY2(upgraded.out.contains(QLatin1String("auf dem neuesten Stand")), qPrintable(upgraded.out));
    }

    // For each backend there are three cases: a database written before versions existed (the
    // upgrade succeeds, exit code 0), a newer version (exit code 1) and a database without the
    // program's tables (exit code 1). Each case names the advice its message must contain.
    void openRefusesAnotherVersion_data() {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("advice");
        QTest::addColumn<int>("adminExitCode");
        const QList<Backend> backends = TestDatabase::postgresConnectionString().isEmpty()
                                            ? QList<Backend>{Backend::Sqlite}
                                            : QList<Backend>{Backend::Sqlite, Backend::Postgres};
        for (Backend backend : backends) {
            const QByteArray name = backendName(backend).toUtf8();
            QTest::newRow(name + ", written before versions")
                << int(backend) << QStringLiteral("DROP TABLE SchemaVersion")
                << int(SchemaVersionError::Reason::TooOld) << QStringLiteral("\"quarvel-admin upgrade\"")
                << 0;
            QTest::newRow(name + ", newer")
                << int(backend)
                << QStringLiteral("INSERT INTO SchemaVersion (Version) VALUES (%1)")
                       .arg(currentSchemaVersion() + 1)
                << int(SchemaVersionError::Reason::TooNew)
                << QStringLiteral("neuere Quarvel-Version installieren") << 1;
            QTest::newRow(name + ", no tables of Quarvel")
                << int(backend) << QStringLiteral("DROP TABLE SchemaVersion; DROP TABLE Measurement")
                << int(SchemaVersionError::Reason::NoSchema) << QStringLiteral("\"quarvel-admin init\"") << 1;
        }
    }

    void openRefusesAnotherVersion() {
        QFETCH(int, backend);
        QFETCH(QString, change);
        QFETCH(int, reason);
        QFETCH(QString, advice);
        QFETCH(int, adminExitCode);
        TestDatabase db(static_cast<Backend>(backend));
        const QString connection = db.create();
        db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("D1")}, {QStringLiteral("Status"), 4}});
        // A release that recorded no version kept no audit trail either, nor a column a later
        // step added.
        if (change == QLatin1String("DROP TABLE SchemaVersion")) {
            db.forgetVersions();
        } else {
            if (change.startsWith(QLatin1String("DROP TABLE SchemaVersion")))
                db.dropAuditTrail();
            for (const QString &statement : change.split(QStringLiteral("; ")))
                db.exec(statement);
        }
        const QStringList before = objects(db.db());

        SqlConnection opened;
        opened.setConnectionString(connection);
        try {
            opened.open();
            QFAIL("opened");
        } catch (const SchemaVersionError &error) {
            QCOMPARE(int(error.reason()), reason);
            QVERIFY2(error.message().contains(advice), qPrintable(error.message()));
            // On SQLite the message must also name the database file, written with native
            // separators.
            if (backend == int(Backend::Sqlite))
                QVERIFY2(error.message().contains(QDir::toNativeSeparators(db.path())),
                         qPrintable(error.message()));
        }
        QVERIFY(!opened.connected());
        // The other commands of the set-up tool refuse it in the same words.
        const ToolRun generated =
            admin({"generate", "--finished", "3", "--active", "0", "--connection", connection});
        QCOMPARE(generated.exitCode, 1);
        QVERIFY2(generated.err.contains(advice), qPrintable(generated.err));
        QCOMPARE(objects(db.db()), before);

        // Upgrade helps the older database only; the others stay as they are.
        const ToolRun upgraded = admin({"upgrade", "--connection", connection});
        QVERIFY2(upgraded.exitCode == adminExitCode, qPrintable(upgraded.out + upgraded.err));
        // Where the upgrade refuses, nothing may change and the advice must be repeated. Otherwise
        // the database ends at the current version.
        if (adminExitCode != 0) {
            QCOMPARE(objects(db.db()), before);
            QVERIFY2(upgraded.err.contains(advice), qPrintable(upgraded.err));
        } else {
            QCOMPARE(recordedVersion(db.db()), currentSchemaVersion());
        }
    }

    // A step that fails at its end, after the steps before it and its own first part are done,
    // takes all of them back: the database is the release's again, with every row.
    void failedUpgradeLeavesTheDatabaseAsItWas_data() { addBackends(); }

    void failedUpgradeLeavesTheDatabaseAsItWas() {
        QFETCH(int, backend);
        QTemporaryDir dir;
        TestDatabase db(static_cast<Backend>(backend));
        const QString connection = releaseDatabase(db, static_cast<Backend>(backend), dir);
        Check check(connection);
        const QStringList rowsBefore = rows(check.db());
        const QStringList objectsBefore = objects(check.db());

        // The failing step comes after all real steps. Its before hook adds a column, renames
        // every barcode and deletes the finished rows; its after hook throws. The upgrade must
        // take back all of it, together with every earlier step.
        QVector<SchemaStep> steps = schemaSteps();
        SchemaStep failing;
        failing.version = steps.last().version + 1;
        failing.file = QStringLiteral("no-such-file");
        failing.before = [](QSqlDatabase upgrading, const SchemaVersionTexts &) {
            QSqlQuery query(upgrading);
            QVERIFY(query.exec(QStringLiteral("ALTER TABLE Measurement ADD COLUMN Added INTEGER")));
            QVERIFY(query.exec(QStringLiteral(
                "UPDATE Measurement SET Barcode_schale = Barcode_schale || '-changed', Added = 1")));
            QVERIFY(query.exec(QStringLiteral("DELETE FROM Measurement WHERE Status >= 4")));
        };
        failing.after = [](QSqlDatabase) {
            throw DatabaseError(QStringLiteral("the step failed"));
        };
        steps << failing;
        QVERIFY_THROWS_EXCEPTION(DatabaseError, upgradeSchema(check.db(), steps));

        QCOMPARE(rows(check.db()), rowsBefore);
        QCOMPARE(objects(check.db()), objectsBefore);
        // Even the SchemaVersion table created during the failed upgrade must be gone.
        QVERIFY(!hasTable(check.db(), QStringLiteral("SchemaVersion")));
        // No transaction is left open: the real upgrade runs next.
        const SchemaUpgrade upgrade = upgradeSchema(check.db());
        QCOMPARE(upgrade.from, 0);
        QCOMPARE(upgrade.to, currentSchemaVersion());
        QCOMPARE(rows(check.db()), rowsBefore);
    }

    // A set-up run killed in the middle of its transaction: nothing of it is in the database.
    void killedUpgradeLeavesTheDatabaseAsItWas_data() { addBackends(); }

    void killedUpgradeLeavesTheDatabaseAsItWas() {
        QFETCH(int, backend);
        QTemporaryDir dir;
        TestDatabase db(static_cast<Backend>(backend));
        const QString connection = releaseDatabase(db, static_cast<Backend>(backend), dir);
        QStringList rowsBefore;
        QStringList objectsBefore;
        {
            Check check(connection);
            rowsBefore = rows(check.db());
            objectsBefore = objects(check.db());
        }
        // The driver must end normally with exit code 9 and print "killed after step", which shows
        // it got into the upgrade before it stopped.
        QProcess driver;
        driver.start(QStringLiteral(UPGRADE_DRIVER), {connection});
        QVERIFY(driver.waitForFinished(60000));
        QCOMPARE(driver.exitStatus(), QProcess::NormalExit);
        QCOMPARE(driver.exitCode(), 9);
        QVERIFY2(driver.readAllStandardOutput().contains("killed after step"),
                 "the driver did not get far enough");

        Check check(connection);
        QCOMPARE(rows(check.db()), rowsBefore);
        QCOMPARE(objects(check.db()), objectsBefore);
    }

    // Steps this program no longer carries, and two steps in one go.
    void stepsReachBackAndForth() {
        TestDatabase db(Backend::Sqlite);
        db.create();
        const int current = currentSchemaVersion();
        // Builds a step whose before hook adds an INTEGER column. It throws DatabaseError if the
        // ALTER fails.
        const auto step = [](int version, const QString &column) {
            SchemaStep added;
            added.version = version;
            added.before = [column](QSqlDatabase upgrading, const SchemaVersionTexts &) {
                QSqlQuery query(upgrading);
                if (!query.exec(QStringLiteral("ALTER TABLE Measurement ADD COLUMN %1 INTEGER").arg(column)))
                    throw DatabaseError(QStringLiteral("add column"), query.lastError());
            };
            return added;
        };

        const QStringList before = objects(db.db());
        try {
            // Offering only step current + 2 leaves a gap after the current version. The upgrade
            // must refuse with NotUpgradable, name the current version and change nothing.
            upgradeSchema(db.db(), {step(current + 2, QStringLiteral("Later"))});
            QFAIL("upgraded across a missing step");
        } catch (const SchemaVersionError &error) {
            QCOMPARE(error.reason(), SchemaVersionError::Reason::NotUpgradable);
            QVERIFY2(error.message().contains(QStringLiteral("Schemastand %1").arg(current)),
                     qPrintable(error.message()));
        }
        QCOMPARE(objects(db.db()), before);

        QVector<SchemaStep> steps = schemaSteps();
        // The shipped steps plus two new ones take the database from the current version to
        // current + 2 in a single upgrade.
        steps << step(current + 1, QStringLiteral("First")) << step(current + 2, QStringLiteral("Second"));
        const SchemaUpgrade upgrade = upgradeSchema(db.db(), steps);
        QCOMPARE(upgrade.from, current);
        QCOMPARE(upgrade.to, current + 2);
        QSqlQuery versions(db.db());
        QVERIFY(versions.exec(QStringLiteral("SELECT Version FROM SchemaVersion ORDER BY Version")));
        QList<int> recorded;
        while (versions.next())
            recorded << versions.value(0).toInt();
        // A database made new records the version it was made with, then each step reached.
        QCOMPARE(recorded, (QList<int>{current, current + 1, current + 2}));
        const QSqlRecord record = db.db().record(QStringLiteral("Measurement"));
        QVERIFY(record.count() > 0);
        QVERIFY(record.indexOf(QStringLiteral("First")) >= 0 &&
                record.indexOf(QStringLiteral("Second")) >= 0);
    }

    // What an upgrade refuses, it refuses in the run's language, and changes nothing: a table
    // Measurement from elsewhere is not taken for an early Quarvel's, and two active measurements
    // on one barcode stand in the way of the unique index until the laboratory clears them up.
    void upgradeRefusalsSpeakTheRunsLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("foreign");
        QTest::addColumn<QStringList>("expected");
        // The foreign table has only ID, Barcode_schale and Status, and the refusal must name
        // Leergewicht, a column it lacks.
        const QString columns = QStringLiteral("Leergewicht");
        QTest::newRow("foreign table, de")
            << "de" << true << QStringList{"stammt nicht von Quarvel", columns, "es wurde nichts geändert"};
        QTest::newRow("foreign table, en")
            << "en" << true << QStringList{"was not written by Quarvel", columns, "nothing was changed"};
        QTest::newRow("foreign table, it")
            << "it" << true
            << QStringList{"non proviene da Quarvel", columns, "non è stato modificato nulla"};
        // Rows 1 and 2 are made into two active measurements with the barcode "DUP". The message
        // must list both numbers.
        QTest::newRow("duplicate barcodes, de")
            << "de" << false << QStringList{"mehrere aktive Messungen", "\"DUP\": Nr. 1, 2"};
        QTest::newRow("duplicate barcodes, en")
            << "en" << false << QStringList{"more than one active measurement", "\"DUP\": no. 1, 2"};
        QTest::newRow("duplicate barcodes, it")
            << "it" << false << QStringList{"più di una misura attiva", "\"DUP\": n. 1, 2"};
    }

    void upgradeRefusalsSpeakTheRunsLanguage() {
        QFETCH(QString, language);
        QFETCH(bool, foreign);
        QFETCH(QStringList, expected);
        // The language file beside the tool's settings, as in a portable program folder.
        const QString languageFile = QDir(_home.path()).filePath(QStringLiteral("quarvel.sil"));
        if (!QFile::exists(languageFile))
            QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/quarvel.sil"),
                                languageFile));
        QTemporaryDir dir;
        QString connection;
        TestDatabase db(Backend::Sqlite);
        if (foreign) {
            connection =
                QStringLiteral("Driver=QSQLITE;Database=") + dir.filePath(QStringLiteral("foreign.db"));
            Check check(connection);
            QSqlQuery query(check.db());
            QVERIFY(query.exec(
                QStringLiteral("CREATE TABLE Measurement (ID INTEGER PRIMARY KEY, Barcode_schale TEXT, "
                               "Status INTEGER)")));
        } else {
            connection = releaseDatabase(db, Backend::Sqlite, dir);
            Check check(connection);
            QSqlQuery query(check.db());
            // A release before the index of active barcodes let this happen.
            QVERIFY(query.exec(QStringLiteral("DROP INDEX Measurement_ActiveBarcode")));
            QVERIFY(query.exec(QStringLiteral(
                "UPDATE Measurement SET Barcode_schale = 'DUP', Status = 1 WHERE ID IN (1, 2)")));
            QCOMPARE(query.numRowsAffected(), 2);
        }
        QStringList before;
        {
            Check check(connection);
            before = objects(check.db());
        }
        const ToolRun upgraded = admin({"upgrade", "--language", language, "--connection", connection});
        // The refusal must end with exit code 1, include every expected part in stderr, add no
        // SchemaVersion table and leave all objects as they were.
        QCOMPARE(upgraded.exitCode, 1);
        for (const QString &part : expected)
            QVERIFY2(upgraded.err.contains(part), qPrintable(upgraded.err));
        Check check(connection);
        QVERIFY(!hasTable(check.db(), QStringLiteral("SchemaVersion")));
        QCOMPARE(objects(check.db()), before);
    }
};

// Runs under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestSchemaUpgrade)

#include "tst_schemaupgrade.moc"
