// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/MeasurementStore.h"
#include "store/MethodCatalog.h"
#include "store/SampleReplicates.h"
#include "support/DateTimeHelpers.h"
#include "support/MessageService.h"
#include "tests/store/StoreFixture.h"

#include <QProcess>
#include <QtTest>

#include <cmath>

// Replicates on a real SQLite file and the real PostgreSQL server: the finished dishes of one
// sample name and method wet-weighed on one day are one sample; the method's repeatability limit
// is judged when its last dish is dried, and the dish is saved whatever the judgement.
class TestReplicates : public QObject {
    Q_OBJECT

public:
    explicit TestReplicates(Backend backend)
        : _db(backend) {
        // The backend's name is added to the object name so that the reports from each backend's
        // run can be told apart.
        setObjectName(QStringLiteral("TestReplicates_") + backendName(backend));
    }

private:
    TestDatabase _db;
    // Shared with every store opened by openStore, so moving the clock here moves the time those
    // stores write.
    std::shared_ptr<FixedClock> _clock;
    const QDateTime _morning{QDate(2026, 3, 10), QTime(8, 0)};

    // Clock and connection string are set before open, and updateStrings runs after it.
    std::unique_ptr<MeasurementStore> openStore() {
        auto store = std::make_unique<MeasurementStore>();
        store->setClock(_clock);
        store->setConnectionString(_db.connectionString());
        store->open();
        store->updateStrings();
        return store;
    }

    // A dish of 10 g weighed in with 10 g of `sample` under `method` and dried to `dry` g.
    DryWeightSaveResult dried(MeasurementStore &store, const QString &barcode, const QString &sample,
                              const QString &method, double dry) {
        // A dish that cannot be selected stops the whole test run, because every later weighing
        // would go to the wrong measurement.
        store.createMeasurement(barcode);
        if (!store.selectMeasurement(barcode))
            qFatal("the new dish is not in the active list");
        // Empty 10 g and wet 20 g give 10 g of sample. A dry weight of 12.0 g then means (20 - 12)
        // / 10 × 100 = 80 % water.
        store.saveEmptyWeight(10.0);
        store.saveWetWeight(20.0, sample, method, WeightSource::Balance);
        return store.saveDryWeight(dry);
    }

    // A finished dish written straight into the table: wet-weighed at `wetAt`, with the water
    // content and dry matter that add up to 100 %.
    int finished(const QString &barcode, const QVariant &sample, const QVariant &method,
                 const QDateTime &wetAt, double water, int status = 4) {
        return _db.insert({{"Barcode_schale", barcode},
                           {"Probename", sample},
                           {"Methode", method},
                           {"Startzeit", daysFromDateTime(wetAt.addSecs(-3600))},
                           {"Nasszeit", daysFromDateTime(wetAt)},
                           {"Leergewicht", 10.0},
                           {"Nassgewicht", 20.0},
                           {"Trockengewicht", 20.0 - water / 10.0},
                           {"Wassergehalt", water},
                           {"Feuchte", water / (100.0 - water) * 100.0},
                           {"Trockensubstanz", 100.0 - water},
                           {"Status", status}});
    }

    // The range 2000 to 2100 covers every date these tests write, so the filter leaves out no row
    // by time.
    static ArchiveFilter everything() {
        ArchiveFilter filter;
        filter.from = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
        filter.until = QDateTime(QDate(2100, 1, 1), QTime(0, 0));
        return filter;
    }

    // Optional values are shown with three decimals, or as "-" when unset; for example, a mean
    // water content of 12.3 prints as wc=12.300.
    static QString lineText(const SampleLine &line) {
        const auto number = [](const std::optional<double> &value) {
            return value ? QString::number(*value, 'f', 3) : QStringLiteral("-");
        };
        return QStringLiteral("%1/%2/%3 n=%4 [%5] wc=%6 dm=%7 spread=%8")
            .arg(line.sampleName, line.method, line.day.toString(Qt::ISODate))
            .arg(line.dishes)
            .arg(line.barcodes, number(line.meanWaterContent), number(line.meanDryMatter),
                 number(line.spread));
    }

private slots:
    void init() {
        // Each test starts on a fresh database with the clock back at 08:00.
        _db.create();
        _clock = std::make_shared<FixedClock>(_morning);
        setMessageService(std::make_shared<ScriptedMessageService>());
        MeasurementStore::setConfigFile(std::make_shared<TestConfig>(0.0625, 1, 1));
        // "Weizen doppelt" asks for two dishes with a limit of 0.5 points. "Einfach" copies it
        // with one dish and no limit, because the null QVariant clears the copied limit.
        DryingMethod duplicate;
        duplicate.set(MethodField::Name, QStringLiteral("Weizen doppelt"));
        for (const MethodField time : {MethodField::T1, MethodField::T2, MethodField::T3})
            duplicate.set(time, 90.0);
        duplicate.set(MethodField::Replicates, 2);
        duplicate.set(MethodField::RepeatabilityLimit, 0.5);
        MethodCatalog catalog(_db.db());
        catalog.add(duplicate);
        DryingMethod single = duplicate;
        single.set(MethodField::Name, QStringLiteral("Einfach"));
        single.set(MethodField::Replicates, 1);
        single.set(MethodField::RepeatabilityLimit, QVariant());
        catalog.add(single);
    }

    void cleanup() {
        setMessageService(nullptr);
        MeasurementStore::setConfigFile(nullptr);
    }

    // The second dish of a duplicate decides: 80 % water in the first, the second's dry weight
    // as given. Both dishes finish either way; only the judgement differs.
    void duplicateIsJudgedWhenItsLastDishIsDried_data() {
        // The first dish holds 80 % water. The second's water is (20 - secondDry) × 10; for
        // example, 12.04 gives 79.6 and so a spread of 0.4. 12.05 gives 79.5, which is exactly 0.5
        // and still within the limit. 12.1 gives 79 and 11.9 gives 81, both 1.0 apart.
        QTest::addColumn<double>("secondDry");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<double>("spread");
        QTest::newRow("0.4 points apart") << 12.04 << int(ReplicateVerdict::WithinLimit) << 0.4;
        QTest::newRow("exactly the limit") << 12.05 << int(ReplicateVerdict::WithinLimit) << 0.5;
        QTest::newRow("1.0 point apart") << 12.1 << int(ReplicateVerdict::OutsideLimit) << 1.0;
        QTest::newRow("the other way") << 11.9 << int(ReplicateVerdict::OutsideLimit) << 1.0;
    }
    void duplicateIsJudgedWhenItsLastDishIsDried() {
        QFETCH(double, secondDry);
        QFETCH(int, verdict);
        QFETCH(double, spread);
        const std::unique_ptr<MeasurementStore> store = openStore();
        const DryWeightSaveResult first = dried(*store, QStringLiteral("D1"), QStringLiteral("Weizen 7"),
                                                QStringLiteral("Weizen doppelt"), 12.0);
        QCOMPARE(int(first.outcome), int(DryWeightSaveResult::Finished));
        QVERIFY(first.replicates);
        // After one dish of two, the sample is reported but cannot yet be judged.
        QCOMPARE(int(first.replicates->verdict), int(ReplicateVerdict::Incomplete));
        QCOMPARE(first.replicates->sample.dishes, 1);
        QCOMPARE(first.replicates->rule.replicates, 2);

        // Ten minutes later is still the same day, so the second dish joins the first one's
        // sample.
        _clock->set(_morning.addSecs(600));
        const DryWeightSaveResult second = dried(*store, QStringLiteral("D2"), QStringLiteral("Weizen 7"),
                                                 QStringLiteral("Weizen doppelt"), secondDry);
        QCOMPARE(int(second.outcome), int(DryWeightSaveResult::Finished));
        QVERIFY(second.replicates);
        QCOMPARE(int(second.replicates->verdict), verdict);
        const SampleLine &sample = second.replicates->sample;
        QCOMPARE(sample.dishes, 2);
        QCOMPARE(sample.barcodes, QStringLiteral("D1, D2"));
        QVERIFY(sample.spread);
        QVERIFY(std::fabs(*sample.spread - spread) < 1e-9);
        // The mean is taken over both dishes' water contents; for example, 12.1 g gives (80 + 79)
        // / 2 = 79.5.
        QVERIFY(std::fabs(*sample.meanWaterContent - (80.0 + (100.0 - (secondDry - 10.0) * 10.0)) / 2.0) <
                1e-9);
        // Both dishes are saved and finished: the judgement is the sample's, not a dish's.
        QSqlQuery query(_db.db());
        QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM Measurement WHERE Status = 4")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 2);
    }

    // A third dish of the same sample on the next day starts a new sample; a method without
    // replicates and without a limit asks for no judgement.
    void anotherDayIsAnotherSampleAndASingleMethodAsksNothing() {
        const std::unique_ptr<MeasurementStore> store = openStore();
        dried(*store, QStringLiteral("D1"), QStringLiteral("Weizen 7"), QStringLiteral("Weizen doppelt"),
              12.0);
        // One day later the same name and method start a new sample, which holds only D2 and is
        // again incomplete.
        _clock->set(_morning.addDays(1));
        const DryWeightSaveResult nextDay = dried(*store, QStringLiteral("D2"), QStringLiteral("Weizen 7"),
                                                  QStringLiteral("Weizen doppelt"), 13.0);
        QVERIFY(nextDay.replicates);
        QCOMPARE(int(nextDay.replicates->verdict), int(ReplicateVerdict::Incomplete));
        QCOMPARE(nextDay.replicates->sample.barcodes, QStringLiteral("D2"));
        const DryWeightSaveResult single =
            dried(*store, QStringLiteral("E1"), QStringLiteral("Weizen 7"), QStringLiteral("Einfach"), 12.0);
        QCOMPARE(int(single.outcome), int(DryWeightSaveResult::Finished));
        // A method with one dish and no limit returns no replicate result at all.
        QVERIFY(!single.replicates);
    }

    // The archive's samples: grouped by name, method and day of the wet weighing, unfinished
    // dishes left out, a dish without a sample name alone, the filter's rows only.
    void archiveListsOneLinePerSample() {
        const QDateTime day1(QDate(2026, 3, 2), QTime(9, 0));
        // A3's wet weighing at 23:30 is still grouped under 2026-03-03 in the expected lines.
        const QDateTime day2(QDate(2026, 3, 3), QTime(23, 30));
        finished(QStringLiteral("A1"), QStringLiteral("Mais"), QStringLiteral("Weizen doppelt"), day1, 12.0);
        // Two hours apart on the same day, A1 and A2 form one sample: mean water (12.0 + 12.6) / 2
        // = 12.3, dry matter 87.7 and spread 0.6.
        finished(QStringLiteral("A2"), QStringLiteral("Mais"), QStringLiteral("Weizen doppelt"),
                 day1.addSecs(7200), 12.6);
        finished(QStringLiteral("A3"), QStringLiteral("Mais"), QStringLiteral("Weizen doppelt"), day2, 11.0);
        // A null method puts A4 on a line of its own, with an empty method.
        finished(QStringLiteral("A4"), QStringLiteral("Mais"), QVariant(), day1, 14.0);
        // Status 3 is not finished, so A5's 50 % water appears in no line.
        finished(QStringLiteral("A5"), QStringLiteral("Mais"), QStringLiteral("Weizen doppelt"), day1, 50.0,
                 3);
        // N1 has a null name and N2 an empty one. Each stands alone, even on the same day with the
        // same null method.
        finished(QStringLiteral("N1"), QVariant(), QVariant(), day1, 20.0);
        finished(QStringLiteral("N2"), QStringLiteral(""), QVariant(), day1, 30.0);
        finished(QStringLiteral("B1"), QStringLiteral("Gerste"), QStringLiteral("Weizen doppelt"), day2, 9.0);

        QStringList lines;
        for (const SampleLine &line : readSampleLines(_db.db(), everything()))
            lines << lineText(line);
        // As these rows show, lines are ordered by day and, within a day, in the order their first
        // dishes were inserted; Gerste comes after Mais.
        const QStringList expected{
            QStringLiteral("Mais/Weizen doppelt/2026-03-02 n=2 [A1, A2] wc=12.300 dm=87.700 spread=0.600"),
            QStringLiteral("Mais//2026-03-02 n=1 [A4] wc=14.000 dm=86.000 spread=-"),
            QStringLiteral("//2026-03-02 n=1 [N1] wc=20.000 dm=80.000 spread=-"),
            QStringLiteral("//2026-03-02 n=1 [N2] wc=30.000 dm=70.000 spread=-"),
            QStringLiteral("Mais/Weizen doppelt/2026-03-03 n=1 [A3] wc=11.000 dm=89.000 spread=-"),
            QStringLiteral("Gerste/Weizen doppelt/2026-03-03 n=1 [B1] wc=9.000 dm=91.000 spread=-"),
        };
        QCOMPARE(lines, expected);

        ArchiveFilter maize = everything();
        maize.namePattern = QStringLiteral("Ma%");
        // The LIKE pattern "Ma%" keeps the three Mais lines.
        QCOMPARE(readSampleLines(_db.db(), maize).size(), std::size_t(3));
        maize.namePattern = QStringLiteral("nothing of the kind");
        QVERIFY(readSampleLines(_db.db(), maize).empty());

        // The command line lists the same samples with the method's verdict, in the run's language.
        QProcess admin;
        // QUARVEL_ADMIN is the command-line program's path given to the build. It reads the same
        // test database through the connection string.
        admin.start(QStringLiteral(QUARVEL_ADMIN),
                    {QStringLiteral("samples"), QStringLiteral("--name"), QStringLiteral("Ma%"),
                     QStringLiteral("--language"), QStringLiteral("en"), QStringLiteral("--connection"),
                     _db.connectionString()});
        QVERIFY(admin.waitForFinished(60000));
        QCOMPARE(admin.exitCode(), 0);
        const QStringList printed =
            QString::fromUtf8(admin.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
        // The output is a header plus the three Mais lines.
        QCOMPARE(printed.size(), 4);
        QVERIFY2(printed[0].startsWith(QStringLiteral("Day\tSample name\tMethod\tDishes")),
                 qPrintable(printed[0]));
        const QStringList first = printed[1].split(QLatin1Char('\t'));
        // Column 0, the day, is skipped. Moisture 14.03 is the mean of 13.636 and 12.6 / 87.4 ×
        // 100 ≈ 14.416. The spread 0.60 against the limit 0.50 gives "exceeded".
        QCOMPARE(first.mid(1), (QStringList{"Mais", "Weizen doppelt", "2", "A1, A2", "12.30", "14.03",
                                            "87.70", "0.60", "0.50", "exceeded"}));
        // The third sample line is A3, the single dish of 2026-03-03, so its verdict column counts
        // 1 of the 2 dishes asked for.
        QCOMPARE(printed[3].split(QLatin1Char('\t')).value(10), QStringLiteral("incomplete: 1 of 2 dishes"));
    }
};

// The judgement alone: what a method asks, against what a sample holds.
class TestReplicateVerdict : public QObject {
    Q_OBJECT

private slots:
    void verdicts_data() {
        QTest::addColumn<int>("replicates");
        QTest::addColumn<double>("limit"); // negative: none
        QTest::addColumn<int>("dishes");
        QTest::addColumn<double>("spread"); // negative: none
        QTest::addColumn<int>("verdict");
        // As these rows show: one dish with no limit gives NoRule, and fewer dishes than asked
        // give Incomplete. 0.51 against 0.5 lies outside. Extra dishes are still judged,
        // replicates without a limit count as within, and a limit applies to a single-dish method
        // once two dishes are there.
        QTest::newRow("no rule") << 1 << -1.0 << 3 << 5.0 << int(ReplicateVerdict::NoRule);
        QTest::newRow("one of two") << 2 << 0.5 << 1 << -1.0 << int(ReplicateVerdict::Incomplete);
        QTest::newRow("two of three") << 3 << 0.5 << 2 << 0.1 << int(ReplicateVerdict::Incomplete);
        QTest::newRow("within") << 2 << 0.5 << 2 << 0.3 << int(ReplicateVerdict::WithinLimit);
        QTest::newRow("outside") << 2 << 0.5 << 2 << 0.51 << int(ReplicateVerdict::OutsideLimit);
        QTest::newRow("more dishes than asked")
            << 2 << 0.5 << 3 << 0.8 << int(ReplicateVerdict::OutsideLimit);
        QTest::newRow("replicates without a limit")
            << 2 << -1.0 << 2 << 9.0 << int(ReplicateVerdict::WithinLimit);
        QTest::newRow("a limit on single dishes")
            << 1 << 0.5 << 2 << 0.9 << int(ReplicateVerdict::OutsideLimit);
    }
    void verdicts() {
        QFETCH(int, replicates);
        QFETCH(double, limit);
        QFETCH(int, dishes);
        QFETCH(double, spread);
        QFETCH(int, verdict);
        // Only the fields set from the columns differ from defaults, so the verdict depends on
        // these four values alone.
        ReplicateRule rule;
        rule.replicates = replicates;
        if (limit >= 0)
            rule.limit = limit;
        SampleLine line;
        line.dishes = dishes;
        if (spread >= 0)
            line.spread = spread;
        QCOMPARE(int(judgeReplicates(line, rule)), verdict);
    }
};

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    // Failure counts are added up and become the exit code. The inner scope destroys the pure test
    // before the backend runs start.
    int failures = 0;
    {
        TestReplicateVerdict pure;
        failures += QTest::qExec(&pure, argc, argv);
    }
    // TestReplicates is then run once for each backend.
    return failures + runOnEveryBackend<TestReplicates>(argc, argv);
}

#include "tst_replicates.moc"
