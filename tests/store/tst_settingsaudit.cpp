// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/AuditTrail.h"
#include "store/AuditTrailCheck.h"
#include "store/SettingsAudit.h"
#include "tests/common/BehindAuditTriggers.h"
#include "tests/store/StoreFixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

Q_DECLARE_METATYPE(AuditVerification)

// The settings that decide results in the audit trail, and the check of the trail in the
// background, on a real SQLite file and the real PostgreSQL server.
class TestSettingsAudit : public QObject {
    Q_OBJECT

public:
    explicit TestSettingsAudit(Backend backend)
        : _backend(backend)
        , _db(backend) {
        setObjectName(QStringLiteral("TestSettingsAudit_") + backendName(backend));
    }

private:
    Backend _backend;
    TestDatabase _db;

    static AuditContext who() {
        AuditContext context;
        context.user = QStringLiteral("anna");
        context.workstation = QStringLiteral("waage-3");
        return context;
    }

    // "field: old → new" of each "setting" row, oldest first.
    QStringList settingRows() {
        AuditFilter filter;
        filter.action = kSettingAuditAction;
        QStringList rows;
        for (const AuditEntry &entry : readAuditTrail(_db.db(), filter))
            rows << QStringLiteral("%1: %2 → %3")
                        .arg(entry.field,
                             entry.oldValue.isNull() ? QStringLiteral("-") : entry.oldValue.toString(),
                             entry.newValue.isNull() ? QStringLiteral("-") : entry.newValue.toString());
        return rows;
    }

    // Changes a sealed row of the trail with another client, its triggers out of the way for that
    // one statement.
    QString tamper() {
        return runBehindAuditTriggers(_db.db(), _backend == Backend::Sqlite ? _db.path() : QString(),
                                      QStringLiteral("UPDATE AuditTrail SET NewValue = '9' WHERE Seq = 1"));
    }

    // Runs a check to its end; the outcome, or -1 when it failed.
    int checkOutcome(const QString &connectionString, QString *failure = nullptr) {
        AuditTrailCheck check;
        QSignalSpy finished(&check, &AuditTrailCheck::finished);
        QSignalSpy failed(&check, &AuditTrailCheck::failed);
        check.start(connectionString);
        if (!finished.wait(60000) && failed.isEmpty())
            return -2;
        QTest::qWait(50); // nothing more is reported
        if (finished.size() + failed.size() != 1)
            return -3;
        if (!failed.isEmpty()) {
            if (failure)
                *failure = failed.first().first().toString();
            return -1;
        }
        return int(finished.first().first().value<AuditVerification>().outcome);
    }

private slots:
    void initTestCase() { qRegisterMetaType<AuditVerification>(); }

    void init() { _db.create(); }

    // First the initial values, once; then each change as a row of its own, an unchanged value
    // none; an empty value that was never given leaves nothing.
    void changedSettingsLeaveOneRowEach() {
        struct Step {
            QVector<AuditedSetting> settings;
            QStringList newRows;
        };
        const QString t1 = QStringLiteral("config.ini/T1");
        const QString t2 = QStringLiteral("config.ini/T2");
        const QString baud = QStringLiteral("comport.ini/BaudRate");
        const QString pattern = QStringLiteral("comport.ini/Pattern");
        const QList<Step> steps{
            {{{t1, "0.0625"}, {t2, "1"}, {baud, "9600"}, {pattern, ""}},
             {"config.ini/T1: - → 0.0625", "config.ini/T2: - → 1", "comport.ini/BaudRate: - → 9600"}},
            {{{t1, "0.0625"}, {t2, "1"}, {baud, "9600"}, {pattern, ""}}, {}},
            {{{t1, "0.5"}, {t2, "1"}, {baud, "9600"}, {pattern, ""}}, {"config.ini/T1: 0.0625 → 0.5"}},
            {{{t1, "0.5"}, {t2, "1"}, {baud, "19200"}, {pattern, "(?<value>\\d+)"}},
             {"comport.ini/BaudRate: 9600 → 19200", "comport.ini/Pattern: - → (?<value>\\d+)"}},
            {{{t1, "0.5"}, {t2, "1"}, {baud, "19200"}, {pattern, ""}},
             {"comport.ini/Pattern: (?<value>\\d+) → -"}},
        };
        QStringList expected;
        for (const Step &step : steps) {
            QCOMPARE(recordSettingChanges(_db.db(), who(), step.settings), int(step.newRows.size()));
            expected += step.newRows;
            QCOMPARE(settingRows(), expected);
        }
        AuditFilter filter;
        filter.action = kSettingAuditAction;
        for (const AuditEntry &entry : readAuditTrail(_db.db(), filter)) {
            QCOMPARE(entry.user, QStringLiteral("anna"));
            QCOMPARE(entry.workstation, QStringLiteral("waage-3"));
        }
        QCOMPARE(int(verifyAuditTrail(_db.db()).outcome), int(AuditVerification::Intact));
    }

    // The check in the background reports an intact trail as intact and a trail changed behind
    // its triggers as broken, once.
    void backgroundCheckFindsATamperedRow() {
        recordSettingChanges(_db.db(), who(), {{QStringLiteral("config.ini/T1"), QStringLiteral("0.0625")}});
        recordSettingChanges(_db.db(), who(), {{QStringLiteral("config.ini/T1"), QStringLiteral("0.5")}});
        QCOMPARE(checkOutcome(_db.connectionString()), int(AuditVerification::Intact));
        const QString tampered = tamper();
        QVERIFY2(tampered.isEmpty(), qPrintable(tampered));
        QCOMPARE(checkOutcome(_db.connectionString()), int(AuditVerification::RowChanged));
    }

    // A database without the trail, or one that cannot be opened, is reported, never a crash.
    void databaseWithoutTrailOrUnreachable() {
        if (_backend == Backend::Sqlite) {
            QSqlQuery query(_db.db());
            QVERIFY2(query.exec(QStringLiteral("DROP TABLE AuditTrail")),
                     qPrintable(query.lastError().text()));
            QCOMPARE(checkOutcome(_db.connectionString()), int(AuditVerification::TableMissing));
        }
        QString failure;
        QCOMPARE(checkOutcome(QStringLiteral("Driver=QSQLITE;Database=/nonexistent/folder/m.db"), &failure),
                 -1);
        QVERIFY2(failure.contains(QLatin1String("/nonexistent/folder/m.db")), qPrintable(failure));
    }

    // Stopped while it walks a long chain, the check ends at once and reports nothing; the object
    // going away stops it too.
    void stopsWhileWalking() {
        if (_backend == Backend::Postgres)
            QSKIP("a long chain is built on SQLite only; the walk stops between batches on PostgreSQL");
        QSqlQuery query(_db.db());
        QVERIFY(query.exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
            "INSERT INTO AuditTrail (Action, Field, NewValue) SELECT 'setting', 'bench/' || i, i FROM n")));
        // The next event seals them all.
        recordSettingChanges(_db.db(), who(), {{QStringLiteral("config.ini/T1"), QStringLiteral("1")}});
        QElapsedTimer whole;
        whole.start();
        QCOMPARE(checkOutcome(_db.connectionString()), int(AuditVerification::Intact));
        const qint64 wholeMs = whole.elapsed();

        AuditTrailCheck check;
        QSignalSpy finished(&check, &AuditTrailCheck::finished);
        QSignalSpy failed(&check, &AuditTrailCheck::failed);
        check.start(_db.connectionString());
        QTest::qWait(20);
        QElapsedTimer stopping;
        stopping.start();
        check.stop();
        const qint64 stopMs = stopping.elapsed();
        QVERIFY(!check.isRunning());
        QTest::qWait(50);
        QCOMPARE(finished.size() + failed.size(), 0);
        qInfo("whole walk of 100001 rows: %lld ms; stopped after %lld ms", wholeMs, stopMs);

        auto *dropped = new AuditTrailCheck;
        dropped->start(_db.connectionString());
        delete dropped; // joins its thread
    }
};

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    return runOnEveryBackend<TestSettingsAudit>(argc, argv);
}

#include "tst_settingsaudit.moc"
