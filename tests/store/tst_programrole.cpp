// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/AuditTrail.h"
#include "store/MeasurementStore.h"
#include "store/SqlConnection.h"
#include "tests/store/StoreFixture.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

// The README's grants for the program's PostgreSQL role, run as the README gives them on the real
// server: a role made by them weighs (a measurement created and weighed, its audit rows written
// by the triggers and sealed) and cannot change, delete or empty the audit trail, nor switch its
// triggers off.
class TestProgramRole : public QObject {
    Q_OBJECT

    TestDatabase _db{Backend::Postgres};
    QString _role;
    QString _password;
    QString _database;
    std::unique_ptr<MeasurementStore> _store;

    // The statements of the README's SQL block for the program's role.
    static QStringList readmeGrants() {
        // README_FILE is a path given to the build, so the test reads the README that ships with
        // the code. If the file cannot be opened, the empty list fails the size check in
        // initTestCase.
        QFile readme(QStringLiteral(README_FILE));
        if (!readme.open(QIODevice::ReadOnly))
            return {};
        const QString text = QString::fromUtf8(readme.readAll());
        // The block used is the first sql fence after this heading. The 7 used below is the length
        // of the opening fence with its newline, so the block's text starts just after it.
        const qsizetype section = text.indexOf(QStringLiteral("### PostgreSQL: a program role"));
        const qsizetype begin = text.indexOf(QStringLiteral("```sql\n"), section);
        const qsizetype end = text.indexOf(QStringLiteral("```"), begin + 7);
        // The positions are computed before this check. A missing heading, opening fence or
        // closing fence all end in an empty list.
        if (section < 0 || begin < 0 || end < 0)
            return {};
        QStringList statements;
        // A statement is kept only from a line that ends in a semicolon, so each statement must
        // fit on one line. For example, "GRANT USAGE ON SCHEMA public TO quarvel_app; -- reads"
        // becomes "GRANT USAGE ON SCHEMA public TO quarvel_app".
        for (QString line : text.mid(begin + 7, end - begin - 7).split(QLatin1Char('\n'))) {
            line = line.section(QStringLiteral("--"), 0, 0).trimmed();
            if (line.endsWith(QLatin1Char(';')))
                statements << line.chopped(1);
        }
        return statements;
    }

    // A connection of the test's own to the test database as `user`.
    QSqlDatabase connectAs(const QString &name, const QString &user, const QString &password = QString()) {
        // Host, port and database come from the fixture's owner connection; only the user and
        // password differ. The connection is not opened here, so the caller opens it and sees any
        // login error.
        QSqlDatabase owner = _db.db();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(owner.hostName());
        db.setPort(owner.port());
        db.setDatabaseName(owner.databaseName());
        db.setUserName(user);
        db.setPassword(password);
        return db;
    }

    // Returns an empty string on success and the driver's error text otherwise. Callers compare
    // the result with QString() to demand success, or read it as the refusal message.
    static QString run(QSqlDatabase db, const QString &sql) {
        QSqlQuery query(db);
        return query.exec(sql) ? QString() : query.lastError().text();
    }

    // Counts through the owner's connection, so the role's own rights do not limit the count. It
    // gives -1 when the query fails, which makes a later equality with a real count fail.
    qint64 trailRows() {
        QSqlQuery query(_db.db());
        return query.exec(QStringLiteral("SELECT COUNT(*) FROM AuditTrail")) && query.next()
                   ? query.value(0).toLongLong()
                   : -1;
    }

private slots:
    void initTestCase() {
        // Without a server connection string the whole class is skipped, not failed.
        if (TestDatabase::postgresConnectionString().isEmpty())
            QSKIP("QUARVEL_TEST_PG is not set (scripts/with-postgres.sh sets it)");
        MeasurementStore::setConfigFile(std::make_shared<TestConfig>(0.0625, 1, 1));
        _db.create();
        _database = _db.db().databaseName();
        // A name and a password of this run only; the password never leaves the test.
        _role = QStringLiteral("quarvel_app_%1")
                    .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
        // Two 64-bit numbers in base 36 give only digits and lower-case letters. The password can
        // therefore sit between single quotes in the CREATE ROLE below without escaping.
        _password = QString::number(QRandomGenerator::system()->generate64(), 36) +
                    QString::number(QRandomGenerator::system()->generate64(), 36);

        const QStringList statements = readmeGrants();
        // On failure, the message shows every statement that was parsed, so a changed README block
        // is easy to see.
        QVERIFY2(statements.size() >= 5, qPrintable(statements.join(QLatin1Char('\n'))));
        QVERIFY(statements.first().startsWith(QStringLiteral("CREATE ROLE quarvel_app LOGIN")));
        // Making a role needs a superuser (or CREATEROLE), which the tables' owner is not here.
        QSqlDatabase super = connectAs(QStringLiteral("super"), QStringLiteral("postgres"));
        // Without a superuser connection no role can be made, so the class is skipped rather than
        // failed.
        if (!super.open())
            QSKIP("no superuser connection to make a role with");
        QCOMPARE(run(super, QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(_role, _password)),
                 QString());
        // The grants as the owner gives them, with this run's role and database.
        for (QString statement : statements.mid(1)) {
            // The word boundaries stop the match inside longer names. For example, "GRANT CONNECT
            // ON DATABASE quarvel TO quarvel_app" becomes "GRANT CONNECT ON DATABASE <test
            // database> TO quarvel_app_1a2b3c4d".
            statement.replace(QRegularExpression(QStringLiteral("\\bquarvel_app\\b")), _role);
            statement.replace(QRegularExpression(QStringLiteral("\\bDATABASE quarvel\\b")),
                              QStringLiteral("DATABASE ") + _database);
            // When a grant fails, it is run a second time only to put its error text into the
            // failure message.
            QVERIFY2(run(_db.db(), statement).isEmpty(),
                     qPrintable(statement + QStringLiteral(": ") + run(_db.db(), statement)));
        }
    }

    void cleanupTestCase() {
        // The store is released first so that its connection, logged in as the role, is gone
        // before the role is dropped.
        _store.reset();
        // The "role" connection exists only once theRoleCannotChangeTheTrail has run. Passing
        // false to database() looks it up without opening it.
        for (const QString &name : {QStringLiteral("role")})
            if (QSqlDatabase::contains(name)) {
                QSqlDatabase::database(name, false).close();
                QSqlDatabase::removeDatabase(name);
            }
        if (QSqlDatabase::contains(QStringLiteral("super"))) {
            {
                QSqlDatabase super = QSqlDatabase::database(QStringLiteral("super"), false);
                if (super.isOpen() && !_role.isEmpty()) {
                    // DROP OWNED BY removes the role's grants in this database so that DROP ROLE
                    // can succeed. A failure of this step is ignored, and a failed DROP ROLE only
                    // warns.
                    run(super, QStringLiteral("DROP OWNED BY %1").arg(_role));
                    const QString dropped = run(super, QStringLiteral("DROP ROLE %1").arg(_role));
                    if (!dropped.isEmpty())
                        qWarning("role %s not dropped: %s", qPrintable(_role), qPrintable(dropped));
                }
                super.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("super"));
        }
        // The store's config file is shared by every store, so it is reset for whatever runs next.
        MeasurementStore::setConfigFile(nullptr);
    }

    // The program, logged in as the role, creates and weighs a measurement; the triggers write
    // the audit rows and the program seals them.
    void theRoleWeighs() {
        // The count is taken before the store exists, so the check below counts only this test's
        // rows.
        const qint64 before = trailRows();
        _store = std::make_unique<MeasurementStore>();
        _store->setClock(std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 14), QTime(9, 0))));
        QString connection = TestDatabase::postgresConnectionString();
        // Only the user of the server connection string is swapped for the role. The password goes
        // in braces so that any character in it is read as part of the value.
        connection.replace(QRegularExpression(QStringLiteral("User=[^;]*")), QStringLiteral("User=") + _role);
        _store->setConnectionString(connection + QStringLiteral(";Password={%1}").arg(_password));
        AuditContext who;
        who.user = QStringLiteral("anna");
        who.workstation = QStringLiteral("waage-1");
        _store->connection().setAuditUser(who);
        _store->connection().open();
        _store->open();
        QVERIFY(_store->connection().connected());
        QSqlQuery who_am_i(_store->connection().database());
        // current_user shows that the store really logged in as the role and not as the tables'
        // owner.
        QVERIFY(who_am_i.exec(QStringLiteral("SELECT current_user")) && who_am_i.next());
        QCOMPARE(who_am_i.value(0).toString(), _role);
        const int id = _store->createMeasurement(QStringLiteral("ROLE-1"));
        QVERIFY(id > 0);
        _store->saveEmptyWeight(10.0, WeightSource::Balance);
        _store->saveWetWeight(20.0, QStringLiteral("Weizen"), WeightSource::Balance);

        // Creating the measurement and the two weighings together must add more than three trail
        // rows.
        QVERIFY2(trailRows() > before + 3, qPrintable(QString::number(trailRows() - before)));
        AuditFilter filter;
        filter.barcode = QStringLiteral("ROLE-1");
        const QVector<AuditEntry> rows = readAuditTrail(_db.db(), filter);
        QVERIFY(!rows.isEmpty());
        for (const AuditEntry &row : rows)
            QCOMPARE(row.user, QStringLiteral("anna"));
        // The whole trail must still verify, with no unsealed rows left and at least as many
        // sealed rows as this barcode has.
        const AuditVerification check = verifyAuditTrail(_db.db());
        QCOMPARE(int(check.outcome), int(AuditVerification::Intact));
        QCOMPARE(check.unsealedRows, 0);
        QVERIFY(check.sealedRows >= rows.size());
    }

    void theRoleCannotChangeTheTrail_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("refusal");
        // An empty refusal means only that the statement must fail. The other rows also require
        // this fragment of the server's message.
        QTest::newRow("update") << "UPDATE AuditTrail SET Reason = 'x'"
                                << "permission denied";
        QTest::newRow("update of the seal") << "UPDATE AuditTrail SET Hash = 'x'"
                                            << "";
        QTest::newRow("delete") << "DELETE FROM AuditTrail"
                                << "permission denied";
        QTest::newRow("truncate") << "TRUNCATE AuditTrail"
                                  << "permission denied";
        QTest::newRow("drop a trigger") << "DROP TRIGGER Measurement_Audit ON Measurement"
                                        << "must be owner";
        QTest::newRow("switch the triggers off") << "ALTER TABLE AuditTrail DISABLE TRIGGER ALL"
                                                 << "must be owner";
        QTest::newRow("drop the trail") << "DROP TABLE AuditTrail"
                                        << "must be owner";
    }

    // Logged in as the role, the trail's rows stay as they are whatever the statement.
    void theRoleCannotChangeTheTrail() {
        QFETCH(QString, sql);
        QFETCH(QString, refusal);
        const qint64 before = trailRows();
        // This relies on theRoleWeighs having run first, since Qt runs test slots in their
        // declared order and that test leaves trail rows behind.
        QVERIFY(before > 0);
        // One "role" connection is made on the first data row and reused for the others. It is
        // closed in cleanupTestCase.
        QSqlDatabase role = QSqlDatabase::contains(QStringLiteral("role"))
                                ? QSqlDatabase::database(QStringLiteral("role"))
                                : connectAs(QStringLiteral("role"), _role, _password);
        QVERIFY2(role.isOpen() || role.open(), qPrintable(role.lastError().text()));
        const QString error = run(role, sql);
        QVERIFY2(!error.isEmpty(), qPrintable(sql));
        // The sealed rows' own guard refuses what the grants let through.
        if (!refusal.isEmpty())
            QVERIFY2(error.contains(refusal), qPrintable(error));
        // Besides the count, the chain must still verify. A statement that failed but had altered
        // rows would show up here.
        QCOMPARE(trailRows(), before);
        QCOMPARE(int(verifyAuditTrail(_db.db()).outcome), int(AuditVerification::Intact));
    }
};

// The tests run with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestProgramRole)
#include "tst_programrole.moc"
