// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/MeasurementStore.h"
#include "store/MethodCatalog.h"
#include "store/StoreExceptions.h"
#include "support/MessageService.h"
#include "tests/store/StoreFixture.h"

#include <QtTest>

// Drying to constant mass on a real SQLite file and the real PostgreSQL server: with a method
// whose rule is set, every dry weighing is kept (a row of DryWeighing written with the
// measurement's change), the measurement finishes only once two successive dry weighings agree,
// its next step is another dry weighing after the rule's interval, a weighing before it is
// refused, and a series that does not converge is flagged after kDryWeighingsBeforeWarning
// weighings while staying open. Without the rule one dry weighing finishes the dish, as ever.
class TestConstantMass : public QObject {
    Q_OBJECT

public:
    explicit TestConstantMass(Backend backend)
        : _db(backend) {
        setObjectName(QStringLiteral("TestConstantMass_") + backendName(backend));
    }

private:
    TestDatabase _db;
    const QDateTime _start{QDate(2026, 3, 10), QTime(10, 0)};
    std::shared_ptr<FixedClock> _clock;

    // 90 minutes to each step; dried to constant mass within `maxChange` `unit`, weighings at
    // least 30 minutes apart. An empty unit: a method without the rule.
    static DryingMethod method(const QString &name, double maxChange, const QString &unit) {
        DryingMethod method;
        method.set(MethodField::Name, name);
        for (const MethodField time : {MethodField::T1, MethodField::T2, MethodField::T3})
            method.set(time, 90.0);
        method.set(MethodField::Replicates, 1);
        if (!unit.isEmpty()) {
            method.set(MethodField::ConstantMassMaxChange, maxChange);
            method.set(MethodField::ConstantMassUnit, unit);
            method.set(MethodField::ConstantMassMinutes, 30.0);
        }
        return method;
    }

    std::unique_ptr<MeasurementStore> openStore() {
        auto store = std::make_unique<MeasurementStore>();
        store->setClock(_clock);
        store->setConnectionString(_db.connectionString());
        store->open();
        store->updateStrings();
        return store;
    }

    // A dish weighed empty (10 g) and wet (`wet` g) under `methodName`, current in the store.
    int weighedIn(MeasurementStore &store, const QString &methodName, double wet = 20.0) {
        const int id = store.createMeasurement(QStringLiteral("S1"));
        if (!store.selectMeasurement(QStringLiteral("S1")))
            qFatal("the new dish is not in the active list");
        store.saveEmptyWeight(10.0);
        store.saveWetWeight(wet, QStringLiteral("Weizen 7"), methodName, WeightSource::Balance);
        return id;
    }

    void later(int minutes) { _clock->set(_clock->now().addSecs(minutes * 60)); }

    // The series' rows as the database holds them: "weight@hh:mm/source" in the order taken.
    QStringList dryWeighings(int id) {
        QSqlQuery query(_db.db());
        query.prepare(QStringLiteral("SELECT Weight, CAST(WeighedAt AS VARCHAR), Source FROM DryWeighing "
                                     "WHERE MeasurementID = ? ORDER BY ID"));
        query.addBindValue(id);
        if (!query.exec())
            qFatal("%s", qPrintable(query.lastError().text()));
        QStringList rows;
        while (query.next()) {
            const auto at = parseSqlDateTime(query.value(1).toString());
            rows << QStringLiteral("%1@%2/%3")
                        .arg(QString::number(query.value(0).toDouble(), 'f', 4),
                             at ? dateTimeFromDays(*at).toString(QStringLiteral("hh:mm"))
                                : QStringLiteral("?"),
                             query.value(2).toString());
        }
        return rows;
    }

    // The new values the audit trail recorded for `field` of the measurement, oldest first.
    QStringList auditedValues(int id, const QString &field) {
        QSqlQuery query(_db.db());
        query.prepare(QStringLiteral("SELECT NewValue FROM AuditTrail WHERE MeasurementID = ? AND Field = ? "
                                     "ORDER BY ID"));
        query.addBindValue(id);
        query.addBindValue(field);
        if (!query.exec())
            qFatal("%s", qPrintable(query.lastError().text()));
        QStringList values;
        while (query.next())
            values << QString::number(query.value(0).toString().toDouble(), 'f', 4);
        return values;
    }

private slots:
    void init() {
        _db.create();
        _clock = std::make_shared<FixedClock>(_start);
        setMessageService(std::make_shared<ScriptedMessageService>());
        // T1 90 minutes, T2 and T3 one day.
        MeasurementStore::setConfigFile(std::make_shared<TestConfig>(0.0625, 1, 1));
        MethodCatalog catalog(_db.db());
        catalog.add(method(QStringLiteral("Boden mg"), 0.5, QStringLiteral("mg")));
        catalog.add(method(QStringLiteral("Boden %"), 0.1, QStringLiteral("%")));
        catalog.add(method(QStringLiteral("Getreide"), 0, QString()));
    }

    void cleanup() {
        setMessageService(nullptr);
        MeasurementStore::setConfigFile(nullptr);
    }

    // The dish loses 50 mg between the first two dry weighings and 0.3 mg between the last two:
    // the third weighing finishes it, with the results of the third weight.
    void convergesOnTheThirdWeighing() {
        const std::unique_ptr<MeasurementStore> store = openStore();
        const int id = weighedIn(*store, QStringLiteral("Boden mg"));
        later(90);

        DryWeightSaveResult first = store->saveDryWeight(12.0);
        QCOMPARE(int(first.outcome), int(DryWeightSaveResult::AwaitingConstantMass));
        QCOMPARE(first.dryWeighings, 1);
        QVERIFY(!first.change);
        QVERIFY(!first.notReachingConstantMass);
        QCOMPARE(_db.column(id, QStringLiteral("Status")).toInt(), 3);
        QCOMPARE(_db.column(id, QStringLiteral("Trockengewicht")).toDouble(), 12.0);
        QVERIFY(!_db.column(id, QStringLiteral("Wassergehalt")).isValid());
        // The grid: another dry weighing, at 12:00, in 30 minutes.
        QCOMPARE(store->nextStep().asString(), QStringLiteral("Trockengewicht erneut ab 12:00"));
        QCOMPARE(store->remainingTime().asString(), QStringLiteral("30m, 0s"));
        later(10);
        store->recalculateActiveList();
        QCOMPARE(store->remainingTime().asString(), QStringLiteral("20m, 0s"));

        later(20);
        const DryWeightSaveResult second = store->saveDryWeight(11.95);
        QCOMPARE(int(second.outcome), int(DryWeightSaveResult::AwaitingConstantMass));
        QCOMPARE(second.dryWeighings, 2);
        QVERIFY(second.change && qAbs(*second.change + 0.05) < 1e-9);
        QCOMPARE(second.allowedChange, 0.0005);
        QCOMPARE(_db.column(id, QStringLiteral("Status")).toInt(), 3);
        QCOMPARE(store->nextStep().asString(), QStringLiteral("Trockengewicht erneut ab 12:30"));

        later(30);
        const DryWeightSaveResult third = store->saveDryWeight(11.9497);
        QCOMPARE(int(third.outcome), int(DryWeightSaveResult::Finished));
        QCOMPARE(third.dryWeighings, 3);
        // The results are those of the last dry weight: 10 g of sample, 1.9497 g of it dry.
        QVERIFY(qAbs(third.dryMatter - 19.497) < 1e-9);
        QCOMPARE(_db.column(id, QStringLiteral("Status")).toInt(), 4);
        QCOMPARE(_db.column(id, QStringLiteral("Trockengewicht")).toDouble(), 11.9497);
        QVERIFY(qAbs(_db.column(id, QStringLiteral("Trockensubstanz")).toDouble() - 19.497) < 1e-9);
        QVERIFY(qAbs(_db.column(id, QStringLiteral("Wassergehalt")).toDouble() - 80.503) < 1e-9);
        QCOMPARE(dryWeighings(id),
                 (QStringList{"12.0000@11:30/balance", "11.9500@12:00/balance", "11.9497@12:30/balance"}));
        // The History shows each dry weighing through the audited dry weight.
        QCOMPARE(auditedValues(id, QStringLiteral("Trockengewicht")),
                 (QStringList{"12.0000", "11.9500", "11.9497"}));
        store->closeLists();
    }

    // Losing 20 mg at every weighing, the dish never reaches 0.5 mg: from the fifth weighing on
    // the technician is warned, and the measurement stays open without results.
    void neverConvergingIsFlaggedAndStaysOpen() {
        const std::unique_ptr<MeasurementStore> store = openStore();
        const int id = weighedIn(*store, QStringLiteral("Boden mg"));
        for (int n = 1; n <= kDryWeighingsBeforeWarning + 1; ++n) {
            later(30);
            const DryWeightSaveResult save = store->saveDryWeight(12.0 - 0.02 * n);
            QCOMPARE(int(save.outcome), int(DryWeightSaveResult::AwaitingConstantMass));
            QCOMPARE(save.dryWeighings, n);
            QCOMPARE(save.notReachingConstantMass, n >= kDryWeighingsBeforeWarning);
            QCOMPARE(_db.column(id, QStringLiteral("Status")).toInt(), 3);
            QVERIFY(!_db.column(id, QStringLiteral("Trockensubstanz")).isValid());
        }
        QCOMPARE(dryWeighings(id).size(), kDryWeighingsBeforeWarning + 1);
        QVERIFY(store->selectMeasurement(QStringLiteral("S1")));
        QVERIFY(store->nextStep().asString().startsWith(QStringLiteral("Trockengewicht erneut ab ")));
        store->closeLists();
    }

    // The same two dry weighings judged by either rule, with the sample's own mass for "%".
    void mgAndPercentRules_data() {
        QTest::addColumn<QString>("methodName");
        QTest::addColumn<double>("wet");
        QTest::addColumn<double>("second");
        QTest::addColumn<bool>("reached");
        // The first dry weighing is 12.0000 g each time; 10 g empty.
        QTest::newRow("mg: exactly 0.5 mg") << "Boden mg" << 20.0 << 11.9995 << true;
        QTest::newRow("mg: 0.6 mg") << "Boden mg" << 20.0 << 11.9994 << false;
        QTest::newRow("mg: a gain counts as a change") << "Boden mg" << 20.0 << 12.0005 << true;
        QTest::newRow("mg: whatever the sample's mass") << "Boden mg" << 13.0 << 11.9994 << false;
        QTest::newRow("%: 0.1 % of 10 g is 10 mg") << "Boden %" << 20.0 << 11.99 << true;
        QTest::newRow("%: 11 mg of 10 g") << "Boden %" << 20.0 << 11.989 << false;
        QTest::newRow("%: 0.1 % of 3 g is 3 mg") << "Boden %" << 13.0 << 11.997 << true;
        QTest::newRow("%: 4 mg of 3 g") << "Boden %" << 13.0 << 11.996 << false;
    }

    void mgAndPercentRules() {
        QFETCH(QString, methodName);
        QFETCH(double, wet);
        QFETCH(double, second);
        QFETCH(bool, reached);
        const std::unique_ptr<MeasurementStore> store = openStore();
        const int id = weighedIn(*store, methodName, wet);
        later(90);
        QCOMPARE(int(store->saveDryWeight(12.0).outcome), int(DryWeightSaveResult::AwaitingConstantMass));
        later(30);
        const DryWeightSaveResult save = store->saveDryWeight(second);
        QCOMPARE(save.outcome == DryWeightSaveResult::Finished, reached);
        QCOMPARE(save.outcome == DryWeightSaveResult::AwaitingConstantMass, !reached);
        QCOMPARE(_db.column(id, QStringLiteral("Status")).toInt(), reached ? 4 : 3);
        QCOMPARE(dryWeighings(id).size(), 2);
        store->closeLists();
    }

    // Before the interval since the last dry weighing has passed the store refuses the weighing
    // with a message that says when it is due; nothing is written. At the end of the interval it
    // is taken.
    void tooEarlyIsRefused() {
        const std::unique_ptr<MeasurementStore> store = openStore();
        const int id = weighedIn(*store, QStringLiteral("Boden %"));
        later(90);
        QVERIFY(store->dryWeighingRefusal().isEmpty());
        store->saveDryWeight(12.0);
        later(29);
        const QString refusal = store->dryWeighingRefusal();
        QVERIFY2(refusal.contains(QStringLiteral("S1")) && refusal.contains(QStringLiteral("12:00")) &&
                     refusal.contains(QStringLiteral("1m, 0s")) && refusal.contains(QStringLiteral("30 min")),
                 qPrintable(refusal));
        try {
            store->saveDryWeight(11.99);
            QFAIL("a dry weighing before the interval was saved");
        } catch (const WeighingRefusedError &error) {
            QCOMPARE(error.message(), refusal);
        }
        QCOMPARE(_db.column(id, QStringLiteral("Trockengewicht")).toDouble(), 12.0);
        QCOMPARE(dryWeighings(id).size(), 1);
        QCOMPARE(store->activeValue(MeasurementFieldId::DryWeight).asFloat(), 12.0);
        later(1);
        QVERIFY(store->dryWeighingRefusal().isEmpty());
        QCOMPARE(int(store->saveDryWeight(11.99).outcome), int(DryWeightSaveResult::Finished));
        store->closeLists();
    }

    // The series' row and the measurement's change are one transaction: when the row cannot be
    // written, the dry weight is not stored either and the active row shows what the database holds.
    void seriesRowAndDryWeightGoTogether() {
        const std::unique_ptr<MeasurementStore> store = openStore();
        const int id = weighedIn(*store, QStringLiteral("Boden mg"));
        later(90);
        _db.exec(QStringLiteral("ALTER TABLE DryWeighing RENAME TO DryWeighingAway"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, store->saveDryWeight(12.0));
        _db.exec(QStringLiteral("ALTER TABLE DryWeighingAway RENAME TO DryWeighing"));
        QVERIFY(!_db.column(id, QStringLiteral("Trockengewicht")).isValid());
        QVERIFY(!_db.column(id, QStringLiteral("Trockenzeit")).isValid());
        QVERIFY(store->activeValue(MeasurementFieldId::DryWeight).isNull());
        QVERIFY(auditedValues(id, QStringLiteral("Trockengewicht")).isEmpty());
        // Tried again, it is stored whole.
        QCOMPARE(int(store->saveDryWeight(12.0).outcome), int(DryWeightSaveResult::AwaitingConstantMass));
        QCOMPARE(dryWeighings(id), QStringList{"12.0000@11:30/balance"});
        store->closeLists();
    }

    // Without a method, or with one that has no rule of constant mass, one dry weighing finishes
    // the dish as it always did, and no series row is written.
    void withoutTheRuleNothingChanges_data() {
        QTest::addColumn<QString>("methodName");
        QTest::newRow("no method") << QString();
        QTest::newRow("method without the rule") << "Getreide";
    }

    void withoutTheRuleNothingChanges() {
        QFETCH(QString, methodName);
        const std::unique_ptr<MeasurementStore> store = openStore();
        const int id = weighedIn(*store, methodName);
        QCOMPARE(store->nextStep().asString(), QStringLiteral("Trockengewicht"));
        QVERIFY(store->dryWeighingRefusal().isEmpty());
        const DryWeightSaveResult save = store->saveDryWeight(12.0);
        QCOMPARE(int(save.outcome), int(DryWeightSaveResult::Finished));
        QCOMPARE(save.dryWeighings, 0);
        QCOMPARE(_db.column(id, QStringLiteral("Status")).toInt(), 4);
        QVERIFY(qAbs(_db.column(id, QStringLiteral("Trockensubstanz")).toDouble() - 20.0) < 1e-9);
        QVERIFY(dryWeighings(id).isEmpty());
        store->closeLists();
    }
};

int main(int argc, char *argv[]) {
    useBerlinTime();
    QCoreApplication app(argc, argv);
    return runOnEveryBackend<TestConstantMass>(argc, argv);
}

#include "tst_constantmass.moc"
