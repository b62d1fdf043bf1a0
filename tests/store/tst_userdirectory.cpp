// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/AuditTrail.h"
#include "store/Schema.h"
#include "store/UserDirectory.h"
#include "tests/common/TestSupport.h"
#include "tests/store/StoreFixture.h"

#include <QProcess>
#include <QtTest>

// The user list on a real SQLite file and the real PostgreSQL server: hashes that are salted and
// never the password, sign-in checks, names that are stored exactly or refused, the audit rows of
// every change, and `quarvel-admin user` as a real process reading the password from its input.
class TestUserDirectory : public QObject {
    Q_OBJECT

public:
    // Each instance is tied to one backend, and its database helper is built for the same backend;
    // the object name ends in that backend's name.
    explicit TestUserDirectory(Backend backend)
        : _backend(backend)
        , _db(backend) {
        setObjectName(QStringLiteral("TestUserDirectory_") + backendName(backend));
    }

private:
    Backend _backend;
    // Holds the database that every in-process UserDirectory and every direct query in these tests
    // uses through _db.db(); init() recreates it before each test.
    TestDatabase _db;
    // Lives as long as the test object, so every tool run across all tests gets the same temporary
    // path as QUARVEL_HOME instead of whatever the surrounding environment sets.
    QTemporaryDir _home;

    // The identity recorded for changes made in-process; the audit checks below expect "chef" and
    // "labor-1" at the head of each row written this way.
    static AuditContext admin() {
        AuditContext who;
        who.user = QStringLiteral("chef");
        who.workstation = QStringLiteral("labor-1");
        return who;
    }

    // Few iterations keep the tests quick; the hashes are made the same way.
    UserDirectory directory() {
        // Each call builds a new UserDirectory on the shared connection and returns it by value,
        // so settings made on one instance do not carry over to another.
        UserDirectory users(_db.db(), admin());
        users.setIterations(1000);
        return users;
    }

    // Collects the first column of every row as text, giving an empty list when there are no rows.
    // A failing statement calls qFatal, which ends the whole run instead of failing one test.
    QStringList column(const QString &sql) {
        QSqlQuery query(_db.db());
        if (!query.exec(sql))
            qFatal("%s", qPrintable(query.lastError().text()));
        QStringList values;
        while (query.next())
            values << query.value(0).toString();
        return values;
    }

    // Everything the database holds of the users and their audit rows, as one text.
    QString everythingStored() {
        // Users rows, then audit rows, each set joined by newlines. In SQL, concatenating with
        // NULL gives NULL, so COALESCE keeps a row whose optional audit fields are empty from
        // disappearing. The text serves two purposes: a search target showing that no password
        // reached storage, and a before/after snapshot showing that a refused change wrote
        // nothing.
        return column(QStringLiteral(
                          "SELECT Name || '|' || Role || '|' || PasswordHash || '|' || Salt FROM Users"))
                   .join(QLatin1Char('\n')) +
               column(QStringLiteral("SELECT COALESCE(UserName, '') || '|' || Action || '|' || "
                                     "COALESCE(Field, '') || '|' || COALESCE(OldValue, '') || '|' || "
                                     "COALESCE(NewValue, '') FROM AuditTrail"))
                   .join(QLatin1Char('\n'));
    }

    // Starts the admin binary with the caller's arguments followed by the --connection pair, so it
    // works on this test's database. It writes the input to the tool's standard input, then closes
    // it so the tool sees end of input; empty input is end of input at once. It waits up to 120000
    // ms and returns the exit code, stdout and stderr decoded as UTF-8.
    ToolRun adminTool(const QStringList &arguments, const QByteArray &input = QByteArray()) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUARVEL_HOME"), _home.path());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUARVEL_ADMIN),
                      arguments + QStringList{"--connection", _db.connectionString()});
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(120000))
            qFatal("quarvel-admin did not finish");
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

private slots:
    // QtTest calls init before every test function and before every data row, so each case starts
    // on a freshly created database.
    void init() { _db.create(); }

    // Two users with the same password must still get different salts and different hashes. 64
    // characters is the hex form of a 32-byte digest. The Iterations column must record the 1000
    // set by directory().
    void hashesAreSaltedAndNeverThePassword() {
        UserDirectory users = directory();
        users.add(QStringLiteral("anna"), UserRole::Technician, QStringLiteral("Geheim-1"));
        users.add(QStringLiteral("bert"), UserRole::Technician, QStringLiteral("Geheim-1"));
        const QStringList hashes = column(QStringLiteral("SELECT PasswordHash FROM Users ORDER BY Name"));
        const QStringList salts = column(QStringLiteral("SELECT Salt FROM Users ORDER BY Name"));
        QCOMPARE(hashes.size(), 2);
        QVERIFY(hashes[0] != hashes[1]);
        QVERIFY(salts[0] != salts[1]);
        QCOMPARE(hashes[0].size(), 64);
        QCOMPARE(column(QStringLiteral("SELECT Iterations FROM Users")), (QStringList{"1000", "1000"}));
        QVERIFY(!everythingStored().contains(QStringLiteral("Geheim")));
        // The stored hash is PBKDF2-SHA256 of the password with the row's salt.
        QCOMPARE(hashes[0], QString::fromLatin1(passwordHash(QStringLiteral("Geheim-1"),
                                                             QByteArray::fromHex(salts[0].toLatin1()), 1000)
                                                    .toHex()));
    }

    // The role column holds the expected role as an int, or -1 when check must refuse. The rows
    // cover password case, an empty password, another user's password ("x" belongs to chef), name
    // case ("Anna"), an unknown name and a disabled account.
    void checkAcceptsOnlyTheRightPasswordOfAnEnabledUser_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("role"); // -1: refused
        QTest::newRow("technician") << "anna"
                                    << "Geheim-1" << int(UserRole::Technician);
        QTest::newRow("supervisor") << "carla"
                                    << "Ölfeld 7" << int(UserRole::Supervisor);
        QTest::newRow("administrator") << "chef"
                                       << "x" << int(UserRole::Administrator);
        QTest::newRow("wrong password") << "anna"
                                        << "geheim-1" << -1;
        QTest::newRow("empty password") << "anna"
                                        << "" << -1;
        QTest::newRow("another's password") << "anna"
                                            << "x" << -1;
        QTest::newRow("name in other case") << "Anna"
                                            << "Geheim-1" << -1;
        QTest::newRow("unknown name") << "dora"
                                      << "Geheim-1" << -1;
        QTest::newRow("disabled") << "bert"
                                  << "Geheim-2" << -1;
    }

    // The accounts are made with 1000 iterations and checked by a directory set to 3000. Every
    // accepted row therefore shows that check hashes with the count stored in the row, not with
    // its own setting.
    void checkAcceptsOnlyTheRightPasswordOfAnEnabledUser() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(int, role);
        UserDirectory users = directory();
        users.add(QStringLiteral("anna"), UserRole::Technician, QStringLiteral("Geheim-1"));
        users.add(QStringLiteral("bert"), UserRole::Technician, QStringLiteral("Geheim-2"));
        users.add(QStringLiteral("carla"), UserRole::Supervisor, QStringLiteral("Ölfeld 7"));
        users.add(QStringLiteral("chef"), UserRole::Administrator, QStringLiteral("x"));
        users.setDisabled(QStringLiteral("bert"), true);
        // A hash made with another iteration count is checked with its own.
        UserDirectory stronger(_db.db(), admin());
        stronger.setIterations(3000);
        // check yields an optional role: it is empty when the sign-in is refused and holds the
        // account's role otherwise.
        QCOMPARE(stronger.check(name, password).has_value(), role >= 0);
        if (role >= 0)
            QCOMPARE(int(*stronger.check(name, password)), role);
    }

    // Each change is confirmed through check. Then a setRole and a setDisabled that change nothing
    // are made, and the expected audit list has exactly five rows, none for those repeats.
    void changesTakeEffectAndLeaveAuditRows() {
        UserDirectory users = directory();
        users.add(QStringLiteral("anna"), UserRole::Technician, QStringLiteral("alt"));
        users.setPassword(QStringLiteral("anna"), QStringLiteral("neu"));
        QVERIFY(!users.check(QStringLiteral("anna"), QStringLiteral("alt")));
        QVERIFY(users.check(QStringLiteral("anna"), QStringLiteral("neu")));
        users.setRole(QStringLiteral("anna"), UserRole::Supervisor);
        QCOMPARE(*users.check(QStringLiteral("anna"), QStringLiteral("neu")), UserRole::Supervisor);
        users.setDisabled(QStringLiteral("anna"), true);
        QVERIFY(!users.check(QStringLiteral("anna"), QStringLiteral("neu")));
        users.setDisabled(QStringLiteral("anna"), false);
        QVERIFY(users.check(QStringLiteral("anna"), QStringLiteral("neu")));
        // What changes nothing leaves nothing.
        users.setRole(QStringLiteral("anna"), UserRole::Supervisor);
        users.setDisabled(QStringLiteral("anna"), false);

        QStringList rows;
        for (const AuditEntry &entry : readAuditTrail(_db.db(), AuditFilter()))
            rows << QStringList{entry.user,  entry.workstation,         entry.action,
                                entry.field, entry.oldValue.toString(), entry.newValue.toString()}
                        .join(QLatin1Char('|'));
        // Audit rows put the user's name in the field column. Password rows leave the old and new
        // values empty; the role row holds both roles.
        QCOMPARE(rows,
                 (QStringList{"chef|labor-1|user-add|anna||technician", "chef|labor-1|user-password|anna||",
                              "chef|labor-1|user-role|anna|technician|supervisor",
                              "chef|labor-1|user-disable|anna||", "chef|labor-1|user-enable|anna||"}));
        // The old password would show up here as "alt|" if it had been written into an audit value
        // followed by the next column.
        QVERIFY(!everythingStored().contains(QStringLiteral("alt|")));
        // The audit trail must still verify as intact after the five writes.
        QCOMPARE(int(verifyAuditTrail(_db.db()).outcome), int(AuditVerification::Intact));

        // list reflects the final state: one account, now a supervisor and enabled again, with a
        // creation time no later than its last change.
        const QVector<UserAccount> listed = users.list();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0].name, QStringLiteral("anna"));
        QCOMPARE(listed[0].role, UserRole::Supervisor);
        QVERIFY(!listed[0].disabled);
        QVERIFY(listed[0].createdAt <= listed[0].changedAt);
    }

    // Invalid names here include control characters, a trailing blank, an empty name and a length
    // of 10,000. namesAreStoredExactly accepts kMaxNameLength characters. The other rows cover a
    // taken name and an empty password.
    void refusedChangesChangeNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("reason");
        QTest::newRow("line break") << "an\nna"
                                    << "p" << int(UserDirectoryError::Reason::InvalidName);
        QTest::newRow("tab") << "an\tna"
                             << "p" << int(UserDirectoryError::Reason::InvalidName);
        QTest::newRow("NUL") << QStringLiteral("an") + QChar(0) + QStringLiteral("na") << "p"
                             << int(UserDirectoryError::Reason::InvalidName);
        QTest::newRow("10,000 characters")
            << QString(10000, QLatin1Char('a')) << "p" << int(UserDirectoryError::Reason::InvalidName);
        QTest::newRow("blank at the end") << "anna "
                                          << "p" << int(UserDirectoryError::Reason::InvalidName);
        QTest::newRow("empty") << ""
                               << "p" << int(UserDirectoryError::Reason::InvalidName);
        QTest::newRow("taken") << "anna"
                               << "p" << int(UserDirectoryError::Reason::NameTaken);
        QTest::newRow("no password") << "bert"
                                     << "" << int(UserDirectoryError::Reason::EmptyPassword);
    }

    // After anna is added, a snapshot is taken. Adding the row's name must throw the expected
    // reason and leave storage byte-for-byte equal to the snapshot. Changing the password of an
    // unknown user must throw UnknownUser and also write nothing.
    void refusedChangesChangeNothing() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(int, reason);
        UserDirectory users = directory();
        users.add(QStringLiteral("anna"), UserRole::Technician, QStringLiteral("Geheim-1"));
        const QString before = everythingStored();
        try {
            users.add(name, UserRole::Administrator, password);
            // Reached only when add did not throw.
            QFAIL("added");
        } catch (const UserDirectoryError &error) {
            QCOMPARE(int(error.reason()), reason);
        }
        QCOMPARE(everythingStored(), before);
        try {
            users.setPassword(QStringLiteral("nobody"), QStringLiteral("p"));
            QFAIL("changed an unknown user");
        } catch (const UserDirectoryError &error) {
            QCOMPARE(error.reason(), UserDirectoryError::Reason::UnknownUser);
        }
        QCOMPARE(everythingStored(), before);
    }

    // The rows hold quote characters, text shaped like an SQL statement, the LIKE wildcards % and
    // _ with a backslash, and the longest allowed name made of a non-ASCII letter.
    void namesAreStoredExactly_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("quotes") << QStringLiteral("O'Brien \"Bob\"");
        QTest::newRow("statement") << QStringLiteral("x'); DROP TABLE Users; --");
        QTest::newRow("longest") << QString(UserDirectory::kMaxNameLength, QChar(0x00e9));
        QTest::newRow("percent and backslash") << QStringLiteral("50% \\ _");
    }

    // Each name must survive every path unchanged: listing, sign-in, disabling, and the field of
    // the newest audit row.
    void namesAreStoredExactly() {
        QFETCH(QString, name);
        UserDirectory users = directory();
        users.add(name, UserRole::Technician, QStringLiteral("pw"));
        QCOMPARE(users.list().size(), 1);
        QCOMPARE(users.list()[0].name, name);
        QVERIFY(users.check(name, QStringLiteral("pw")));
        users.setDisabled(name, true);
        QVERIFY(!users.check(name, QStringLiteral("pw")));
        QCOMPARE(readAuditTrail(_db.db(), AuditFilter()).last().field, name);
    }

    // The tool reads the password from its input, never from its command line, and leaves audit
    // rows without it.
    void adminCommandsRoundTrip() {
        // The first password ends in "\n" and the second in "\r\n". The checks below use the bare
        // passwords, so the tool must strip either line ending before hashing.
        ToolRun run = adminTool({"user", "add", "O'Hara \"Q\"", "--role", "supervisor"}, "Sehr geheim 1\n");
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        run = adminTool({"user", "add", "anna", "--role", "technician"}, "Anna-Pass\r\n");
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        UserDirectory users = directory();
        QCOMPARE(*users.check(QStringLiteral("O'Hara \"Q\""), QStringLiteral("Sehr geheim 1")),
                 UserRole::Supervisor);
        QCOMPARE(*users.check(QStringLiteral("anna"), QStringLiteral("Anna-Pass")), UserRole::Technician);

        // The users instance was created before this run, yet it sees the new hash, so check reads
        // the stored row each time it is called.
        run = adminTool({"user", "passwd", "anna"}, "Neu-Pass\n");
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY(!users.check(QStringLiteral("anna"), QStringLiteral("Anna-Pass")));
        QVERIFY(users.check(QStringLiteral("anna"), QStringLiteral("Neu-Pass")));

        run = adminTool({"user", "disable", "anna"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY(!users.check(QStringLiteral("anna"), QStringLiteral("Neu-Pass")));

        run = adminTool({"user", "list"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[1].startsWith(QStringLiteral("O'Hara \"Q\"\tsupervisor\t")), qPrintable(lines[1]));
        QVERIFY2(lines[2].startsWith(QStringLiteral("anna\ttechnician\tgesperrt\t")), qPrintable(lines[2]));

        // Four actions are expected: the tool's changes leave audit rows just as in-process ones
        // do, and listing leaves none.
        QStringList actions;
        for (const AuditEntry &entry : readAuditTrail(_db.db(), AuditFilter()))
            actions << entry.action + QLatin1Char(' ') + entry.field;
        QCOMPARE(actions, (QStringList{"user-add O'Hara \"Q\"", "user-add anna", "user-password anna",
                                       "user-disable anna"}));
        const QString stored = everythingStored();
        // Each password is searched for without regard to case, so a stored copy in any casing
        // would fail the test.
        for (const QString secret : {"Sehr geheim", "Anna-Pass", "Neu-Pass"})
            QVERIFY2(!stored.contains(secret, Qt::CaseInsensitive), qPrintable(stored));
        QCOMPARE(int(verifyAuditTrail(_db.db()).outcome), int(AuditVerification::Intact));
    }

    // Usage errors (a password given as an option, an unknown role) expect exit code 2. Refused
    // operations expect exit code 1. said is text that stderr must contain. Empty input stands for
    // no password on stdin.
    void adminCommandsRefuseClearly_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("password on the command line")
            << QStringList{"user", "add", "bert", "--role", "technician", "--password", "x"}
            << QByteArray("x\n") << 2 << "Aufruf";
        QTest::newRow("unknown role")
            << QStringList{"user", "add", "bert", "--role", "boss"} << QByteArray("x\n") << 2 << "Aufruf";
        QTest::newRow("no password") << QStringList{"user", "add", "bert", "--role", "technician"}
                                     << QByteArray() << 1 << "Kein Passwort";
        QTest::newRow("name taken") << QStringList{"user", "add", "anna", "--role", "technician"}
                                    << QByteArray("x\n") << 1 << "gibt es schon";
        QTest::newRow("line break in the name") << QStringList{"user", "add", "a\nb", "--role", "technician"}
                                                << QByteArray("x\n") << 1 << "nicht zulässig";
        QTest::newRow("unknown user")
            << QStringList{"user", "disable", "nobody"} << QByteArray() << 1 << "nobody";
    }

    // anna is created first so that the "name taken" row has a clash. Comparing snapshots taken
    // before and after the run shows that a refused command writes nothing.
    void adminCommandsRefuseClearly() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        directory().add(QStringLiteral("anna"), UserRole::Technician, QStringLiteral("p"));
        const QString before = everythingStored();
        const ToolRun run = adminTool(arguments, input);
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        QCOMPARE(everythingStored(), before);
    }
};

// The QCoreApplication must exist before any test runs. runOnEveryBackend runs TestUserDirectory
// for each backend, and its result becomes the process exit status.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    return runOnEveryBackend<TestUserDirectory>(argc, argv);
}

#include "tst_userdirectory.moc"
