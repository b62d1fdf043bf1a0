// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/AuditTrail.h"
#include "store/MeasurementStore.h"
#include "store/Schema.h"
#include "store/SqlConnection.h"
#include "tests/common/BehindAuditTriggers.h"
#include "tests/common/TestSupport.h"
#include "tests/store/StoreFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <functional>

// The audit trail on a real SQLite file and the real PostgreSQL server: which rows each action of
// the program leaves, that a change made with another client is recorded too, that the trail
// refuses to be changed, and that `quarvel-admin audit verify` finds a row changed or taken out
// behind the triggers' back.
class TestAuditTrail : public QObject {
    Q_OBJECT

public:
    explicit TestAuditTrail(Backend backend)
        : _backend(backend)
        , _db(backend) {
        setObjectName(QStringLiteral("TestAuditTrail_") + backendName(backend));
    }

private:
    Backend _backend;
    TestDatabase _db;
    QTemporaryDir _home;
    std::shared_ptr<ScriptedMessageService> _messages;
    std::unique_ptr<MeasurementStore> _store;

    MeasurementStore *openStore() {
        _store = std::make_unique<MeasurementStore>();
        _store->setClock(std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 14), QTime(9, 0))));
        _store->setConnectionString(_db.connectionString());
        AuditContext who;
        who.user = QStringLiteral("anna");
        who.workstation = QStringLiteral("waage-3");
        _store->connection().setAuditUser(who);
        _store->connection().open();
        _store->open();
        return _store.get();
    }

    QVector<AuditEntry> trail(const AuditFilter &filter = AuditFilter()) {
        return readAuditTrail(_db.db(), filter);
    }

    // "action field old→new source user" per row, the way a reviewer reads the trail.
    QStringList described(const QVector<AuditEntry> &entries) {
        QStringList lines;
        for (const AuditEntry &entry : entries)
            lines << QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(entry.action, entry.field.isEmpty() ? QStringLiteral("-") : entry.field,
                              entry.field.isEmpty() ? QStringLiteral("-") : plain(entry.newValue),
                              entry.source.isEmpty() ? QStringLiteral("-") : entry.source, entry.user);
        return lines;
    }

    // A stored number as text differs between the databases ("20" and "20.0"); compared as numbers.
    static QString plain(const QVariant &value) {
        bool number = false;
        const double x = value.toString().toDouble(&number);
        return number ? QString::number(x) : value.toString();
    }

    ToolRun admin(const QStringList &arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUARVEL_HOME"), _home.path());
        return runTool(QStringLiteral(QUARVEL_ADMIN), arguments, environment, 120000);
    }

    // A statement run by another client: the sqlite3 shell, or a second PostgreSQL connection
    // that knows nothing of the program.
    QString outsideClient(const QString &sql) {
        if (_backend == Backend::Sqlite) {
            QProcess shell;
            shell.start(QStringLiteral("sqlite3"), {_db.path(), sql});
            if (!shell.waitForFinished(30000))
                return QStringLiteral("sqlite3 did not finish");
            return QString::fromUtf8(shell.readAllStandardError()).trimmed();
        }
        QSqlQuery query(_db.db());
        return query.exec(sql) ? QString() : query.lastError().text();
    }

    // Runs a statement with the trail's triggers out of the way, as someone who wants to change
    // the trail unnoticed would: the statement runs, the triggers are back.
    QString behindTheTriggersBack(const QString &sql) {
        return runBehindAuditTriggers(_db.db(), _backend == Backend::Sqlite ? _db.path() : QString(), sql);
    }

private slots:
    void init() {
        _messages = std::make_shared<ScriptedMessageService>();
        setMessageService(_messages);
        MeasurementStore::setConfigFile(std::make_shared<TestConfig>(0.0625, 1, 1));
        _db.create();
    }

    void cleanup() {
        _store.reset();
        setMessageService(nullptr);
        MeasurementStore::setConfigFile(nullptr);
    }

    // Each action of the program leaves exactly its rows, with who did it and where the weight
    // came from; a deleted measurement stays readable.
    void eachActionLeavesItsRows() {
        MeasurementStore *m = openStore();
        const int id = m->createMeasurement(QStringLiteral("D1"));
        QCOMPARE(described(trail()), QStringList{QStringLiteral("create - - - anna")});
        const AuditEntry created = trail().first();
        QCOMPARE(created.workstation, QStringLiteral("waage-3"));
        QCOMPARE(created.measurementId.toInt(), id);
        QCOMPARE(created.barcode, QStringLiteral("D1"));
        const QJsonObject content = QJsonDocument::fromJson(created.newValue.toString().toUtf8()).object();
        QCOMPARE(content.value(QStringLiteral("Barcode_schale")).toString(), QStringLiteral("D1"));
        QCOMPARE(content.value(QStringLiteral("Status")).toInt(), 1);
        QVERIFY(QDateTime::fromString(created.changedAt, Qt::ISODateWithMs).isValid());
        QVERIFY(created.changedAt.endsWith(QLatin1Char('Z')));

        const struct Step {
            std::function<void()> action;
            QStringList rows;
        } steps[] = {
            {[m] { m->saveEmptyWeight(10.0, WeightSource::Balance); },
             {"change Leergewicht 10 balance anna", "change Wiegezeit", "change Status 2 balance anna",
              "change LeerBenutzer anna balance anna", "change LeerArbeitsplatz waage-3 balance anna",
              "change LeerQuelle balance balance anna"}},
            {[m] { m->saveWetWeight(20.0, QStringLiteral("Weizen \"B\""), WeightSource::TypedByHand); },
             {"change Probename Weizen \"B\" typed anna", "change Nassgewicht 20 typed anna",
              "change Nasszeit", "change Status 3 typed anna", "change NassBenutzer anna typed anna",
              "change NassArbeitsplatz waage-3 typed anna", "change NassQuelle typed typed anna"}},
            {[m] { m->redoEmptyWeight(10.5, WeightSource::Balance); },
             // The clock stands still, so the weighing time stays as it was.
             {"change Leergewicht 10.5 balance anna"}},
            {[m] { m->saveDryWeight(17.0, WeightSource::Balance); },
             {"change Trockengewicht 17 balance anna", "change Trockensubstanz", "change Trockenzeit",
              "change Wassergehalt", "change Feuchte", "change Status 4 balance anna",
              "change TrockenBenutzer anna balance anna", "change TrockenArbeitsplatz waage-3 balance anna",
              "change TrockenQuelle balance balance anna"}},
        };
        for (const Step &step : steps) {
            const qint64 before = trail().size();
            step.action();
            const QVector<AuditEntry> rows = trail().mid(before);
            QStringList got = described(rows);
            // Time columns and results are checked for being there; their values are the clock's
            // and the formulas'.
            for (QString &line : got)
                for (const char *field :
                     {"Wiegezeit", "Nasszeit", "Trockenzeit", "Trockensubstanz", "Wassergehalt", "Feuchte"})
                    if (line.startsWith(QStringLiteral("change %1 ").arg(QLatin1String(field))))
                        line = QStringLiteral("change %1").arg(QLatin1String(field));
            QStringList expected = step.rows;
            got.sort();
            expected.sort();
            QCOMPARE(got, expected);
        }
        // The redo keeps the weight it replaced.
        const QVector<AuditEntry> redo = trail({{}, {}, QStringLiteral("change"), {}, {}, id});
        const auto replaced = std::find_if(redo.begin(), redo.end(), [](const AuditEntry &entry) {
            return entry.field == QLatin1String("Leergewicht") &&
                   plain(entry.newValue) == QLatin1String("10.5");
        });
        QVERIFY(replaced != redo.end());
        QCOMPARE(plain(replaced->oldValue), QStringLiteral("10"));

        // Deleted in the archive, with a reason: the last content stays in the trail.
        m->connection().setNextWriteReason(QStringLiteral("Doppelt erfasst; Schale \"7\"\nZeile 2"));
        DataSet *active = m->activeModel()->dataSet();
        QVERIFY(active->locate(QStringLiteral("ID"), id));
        active->deleteRow();
        const AuditEntry deleted = trail().last();
        QCOMPARE(deleted.action, QStringLiteral("delete"));
        QCOMPARE(deleted.reason, QStringLiteral("Doppelt erfasst; Schale \"7\"\nZeile 2"));
        const QJsonObject last = QJsonDocument::fromJson(deleted.oldValue.toString().toUtf8()).object();
        QCOMPARE(last.value(QStringLiteral("Leergewicht")).toDouble(), 10.5);
        QCOMPARE(last.value(QStringLiteral("Probename")).toString(), QStringLiteral("Weizen \"B\""));
        QCOMPARE(_db.count(), 0);

        const AuditVerification check = verifyAuditTrail(_db.db());
        QCOMPARE(int(check.outcome), int(AuditVerification::Intact));
        QCOMPARE(check.sealedRows, qint64(trail().size()));
        QCOMPARE(check.unsealedRows, qint64(0));
    }

    // A failed write leaves no audit row either: they share the transaction.
    void aRefusedWriteLeavesNoRow() {
        MeasurementStore *m = openStore();
        m->createMeasurement(QStringLiteral("D2"));
        const qint64 before = trail().size();
        try {
            m->createMeasurement(QStringLiteral("D2"));
            QFAIL("a second active measurement got the same barcode");
        } catch (const Exception &) {
        }
        QCOMPARE(qint64(trail().size()), before);
    }

    // A change made with another client is recorded by the triggers, without a user; the
    // program's next write seals it into the chain.
    void aChangeFromAnotherClientIsRecorded() {
        MeasurementStore *m = openStore();
        const int id = m->createMeasurement(QStringLiteral("D3"));
        QCOMPARE(outsideClient(
                     QStringLiteral("UPDATE Measurement SET Probename = 'Gerste' WHERE ID = %1").arg(id)),
                 QString());
        const AuditEntry outside = trail().last();
        QCOMPARE(outside.field, QStringLiteral("Probename"));
        QCOMPARE(outside.newValue.toString(), QStringLiteral("Gerste"));
        QVERIFY(outside.user.isEmpty());
        AuditVerification check = verifyAuditTrail(_db.db());
        QCOMPARE(int(check.outcome), int(AuditVerification::Intact));
        QCOMPARE(check.unsealedRows, qint64(1));

        m->createMeasurement(QStringLiteral("D4"));
        check = verifyAuditTrail(_db.db());
        QCOMPARE(int(check.outcome), int(AuditVerification::Intact));
        QCOMPARE(check.unsealedRows, qint64(0));
        QCOMPARE(check.sealedRows, qint64(3));
    }

    // The trail refuses to be changed, deleted or emptied, by any client.
    void theTrailCannotBeChanged_data() {
        QTest::addColumn<QString>("statement");
        QTest::newRow("change") << QStringLiteral("UPDATE AuditTrail SET NewValue = 'x'");
        QTest::newRow("seal again") << QStringLiteral("UPDATE AuditTrail SET Hash = 'x'");
        QTest::newRow("delete") << QStringLiteral("DELETE FROM AuditTrail");
        QTest::newRow("empty") << (_backend == Backend::Postgres
                                       ? QStringLiteral("TRUNCATE AuditTrail")
                                       : QStringLiteral("DELETE FROM AuditTrail WHERE 1"));
    }

    void theTrailCannotBeChanged() {
        QFETCH(QString, statement);
        openStore()->createMeasurement(QStringLiteral("D5"));
        const QVector<AuditEntry> before = trail();
        const QString refused = outsideClient(statement);
        QVERIFY2(refused.contains(QLatin1String("AuditTrail")), qPrintable(refused));
        QCOMPARE(described(trail()), described(before));
        QCOMPARE(int(verifyAuditTrail(_db.db()).outcome), int(AuditVerification::Intact));
    }

    // What someone who gets round the triggers does is found by the chain, and the set-up tool
    // names it with a non-zero exit code.
    void verifyFindsWhatWasDoneBehindTheTriggers_data() {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("named");
        QTest::newRow("row changed") << QStringLiteral("UPDATE AuditTrail SET NewValue = '99' WHERE Seq = 3")
                                     << int(AuditVerification::RowChanged)
                                     << QStringLiteral("(Folgenummer 3) wurde nach");
        QTest::newRow("row deleted") << QStringLiteral("DELETE FROM AuditTrail WHERE Seq = 2")
                                     << int(AuditVerification::RowsMissing)
                                     << QStringLiteral("erwartet war Folgenummer 2");
        QTest::newRow("triggers dropped")
            << (_backend == Backend::Postgres
                    ? QStringLiteral("DROP TRIGGER Measurement_Audit ON Measurement")
                    : QStringLiteral("DROP TRIGGER Measurement_AuditChange"))
            << int(AuditVerification::TriggersMissing) << QStringLiteral("Measurement_Audit");
    }

    void verifyFindsWhatWasDoneBehindTheTriggers() {
        QFETCH(QString, statement);
        QFETCH(int, outcome);
        QFETCH(QString, named);
        MeasurementStore *m = openStore();
        m->createMeasurement(QStringLiteral("D6"));
        m->saveEmptyWeight(12.0, WeightSource::Balance);
        const ToolRun sound = admin({"audit", "verify", "--connection", _db.connectionString()});
        QVERIFY2(sound.exitCode == 0, qPrintable(sound.out + sound.err));
        _store.reset();

        QCOMPARE(behindTheTriggersBack(statement), QString());
        const AuditVerification check = verifyAuditTrail(_db.db());
        QCOMPARE(int(check.outcome), outcome);
        if (outcome != int(AuditVerification::TriggersMissing))
            QCOMPARE(check.seq, qint64(3));
        const ToolRun broken = admin({"audit", "verify", "--connection", _db.connectionString()});
        QCOMPARE(broken.exitCode, 1);
        QVERIFY2(broken.err.contains(QStringLiteral("Prüfpfad")) &&
                     broken.err.contains(named, Qt::CaseInsensitive),
                 qPrintable(broken.err));
    }

    // The list names each row on one line; a reason with quotes, tabs and line breaks is kept
    // exactly in the database and shown escaped, and the filters are bound, not pasted.
    void auditListFiltersAndKeepsOddTexts() {
        MeasurementStore *m = openStore();
        m->createMeasurement(QStringLiteral("A'1"));
        m->createMeasurement(QStringLiteral("B2"));
        const QString reason = QStringLiteral("Tippfehler\t'x'; DROP TABLE Measurement;--\nzweite Zeile");
        m->connection().setNextWriteReason(reason);
        m->saveEmptyWeight(11.0, WeightSource::TypedByHand);
        QCOMPARE(trail().last().reason, reason);

        const ToolRun listed =
            admin({"audit", "list", "--barcode", "A'1", "--connection", _db.connectionString()});
        QVERIFY2(listed.exitCode == 0, qPrintable(listed.err));
        const QStringList lines = listed.out.trimmed().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2); // the header and the creation
        QVERIFY2(lines[0].startsWith(QLatin1String("Zeit (UTC)\tBenutzer")), qPrintable(lines[0]));
        QVERIFY2(lines[1].contains(QLatin1String("\tcreate\t")) && lines[1].contains(QLatin1String("A'1")),
                 qPrintable(lines[1]));

        const ToolRun changes = admin({"audit", "list", "--barcode", "B2", "--action", "change",
                                       "--connection", _db.connectionString()});
        QVERIFY2(changes.exitCode == 0, qPrintable(changes.err));
        const QStringList changed = changes.out.trimmed().split(QLatin1Char('\n')).mid(1);
        // The weight, its time and the status, and who weighed where from what source.
        QCOMPARE(changed.size(), 6);
        for (const QString &line : changed) {
            QCOMPARE(line.split(QLatin1Char('\t')).size(), 11);
            QVERIFY2(
                line.contains(QLatin1String("Tippfehler\\t'x'; DROP TABLE Measurement;--\\nzweite Zeile")),
                qPrintable(line));
            QVERIFY(line.endsWith(QLatin1String("\ttyped")));
        }
        QCOMPARE(_db.count(), 2);
        QCOMPARE(
            admin({"audit", "list", "--from", "yesterday", "--connection", _db.connectionString()}).exitCode,
            2);
    }

    // An event that changes no measurement (a setting, a failed sign-in) is one sealed row of its
    // own, kept exactly, and the chain stays whole around it.
    void anEventIsSealedIntoTheChain() {
        MeasurementStore *m = openStore();
        m->createMeasurement(QStringLiteral("E1"));
        AuditContext who;
        who.user = QStringLiteral("o'brien\n\"root\"");
        who.workstation = QStringLiteral("waage-3");
        recordAuditEvent(_db.db(), who, QStringLiteral("setting"), QStringLiteral("T1"), 30, 45);
        m->saveEmptyWeight(11.0, WeightSource::Balance);

        const QVector<AuditEntry> rows = trail();
        // The creation, the event, the empty weighing's three fields and its user, workstation
        // and source.
        QCOMPARE(rows.size(), 8);
        const AuditEntry &event = rows[1];
        QCOMPARE(event.action, QStringLiteral("setting"));
        QCOMPARE(event.user, who.user);
        QCOMPARE(event.field, QStringLiteral("T1"));
        QCOMPARE(event.oldValue.toString(), QStringLiteral("30"));
        QCOMPARE(event.newValue.toString(), QStringLiteral("45"));
        QVERIFY(event.measurementId.isNull());
        QCOMPARE(rows.last().user, QStringLiteral("anna")); // the event left no context behind

        const AuditVerification verified = verifyAuditTrail(_db.db());
        QCOMPARE(verified.outcome, AuditVerification::Intact);
        QCOMPARE(verified.sealedRows, 8);
    }

    // A database of the release before the trail gets it by the upgrade, with its rows kept, and
    // the program's writes are then recorded.
    void upgradeBringsTheTrail() {
        const int id = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("OLD")},
                                   {QStringLiteral("Status"), 2},
                                   {QStringLiteral("Leergewicht"), 9.5}});
        _db.forgetVersions();
        QVERIFY(!auditTrailExists(_db.db()));
        const ToolRun upgraded = admin({"upgrade", "--connection", _db.connectionString()});
        QVERIFY2(upgraded.exitCode == 0, qPrintable(upgraded.out + upgraded.err));
        QVERIFY(auditTrailExists(_db.db()));
        MeasurementStore *m = openStore();
        QVERIFY(m->selectMeasurement(QStringLiteral("OLD")));
        m->saveWetWeight(19.5, QStringLiteral("Hafer"), WeightSource::Balance);
        QCOMPARE(_db.column(id, "Leergewicht").toDouble(), 9.5);
        const QVector<AuditEntry> rows = trail();
        // The weight, its time, the status and the sample, and who weighed where from what source.
        QCOMPARE(rows.size(), 7);
        QCOMPARE(rows.first().measurementId.toInt(), id);
        QCOMPARE(int(verifyAuditTrail(_db.db()).outcome), int(AuditVerification::Intact));
    }
};

int main(int argc, char *argv[]) {
    useBerlinTime();
    QCoreApplication app(argc, argv);
    return runOnEveryBackend<TestAuditTrail>(argc, argv);
}

#include "tst_audittrail.moc"
