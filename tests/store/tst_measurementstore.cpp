#include "i18n/LanguageDispatcher.h"
#include "i18n/WindowTexts.h"
#include "store/StoreExceptions.h"
#include "store/dmMeasurement.h"
#include "support/Exceptions.h"
#include "tests/common/ResultCases.h"
#include "tests/store/StoreFixture.h"

#include <QProcess>
#include <QtTest>

#include <memory>

// The measurement data module on a real database: which rows each list holds, the archive
// query's slots and patterns, the entry operations, the results and the remaining time, and what
// happens when two workstations or the database itself disagree with a post.
class TestMeasurementStore : public QObject {
    Q_OBJECT

public:
    explicit TestMeasurementStore(Backend backend)
        : _backend(backend)
        , _db(backend) {
        setObjectName(QStringLiteral("TestMeasurementStore_") + backendName(backend));
    }

private:
    Backend _backend;
    TestDatabase _db;
    // Sunday 29 March 2026, 10:00 in Berlin: a few hours after the switch to summer time.
    const QDateTime _nowDateTime{QDate(2026, 3, 29), QTime(10, 0)};
    TDateTime _now = 0;
    std::shared_ptr<FixedClock> _clock;
    std::shared_ptr<ScriptedMessageService> _messages;
    std::unique_ptr<TMeasurementDataModule> _module;

    static constexpr double kMinute = 1.0 / 1440;
    static constexpr double kSecond = 1.0 / 86400;

    std::unique_ptr<TMeasurementDataModule> makeModule() {
        auto module = std::make_unique<TMeasurementDataModule>();
        module->setClock(_clock);
        module->SetConnectionString(_db.connectionString());
        module->ADOAccessConnection->Open();
        module->ADOMeasurementDataSet->Open();
        return module;
    }

    TMeasurementDataModule *open() {
        _module = makeModule();
        return _module.get();
    }

    static QStringList barcodes(TDataSet *dataSet) {
        dataSet->fetchAll();
        const TField *field = dataSet->FieldByName(QStringLiteral("Barcode_schale"));
        QStringList result;
        for (int row = 0; row < dataSet->RecordCount(); ++row)
            result << dataSet->storedValue(row, field->Index()).toString();
        result.sort();
        return result;
    }

    static void openArchive(TMeasurementDataModule *m, const QDateTime &from, const QDateTime &until,
                            int idFrom, int idTo, const QString &name, const QString &notes) {
        TDataSet *archive = m->ADOArchiveMeasurements;
        archive->Close();
        TParameters &p = archive->Parameters();
        p.setValue(0, from);
        p.setValue(1, until);
        p.setValue(2, idFrom);
        p.setValue(3, idTo);
        p.setValue(4, name);
        p.setValue(5, notes);
        archive->Open();
    }

    void expectColumnTime(int id, const QString &column, TDateTime expected) {
        const QVariant stored = _db.column(id, column);
        QVERIFY2(stored.isValid(), qPrintable(column + QStringLiteral(" is null")));
        QVERIFY2(qAbs(stored.toDouble() - expected) < 2e-8,
                 qPrintable(QStringLiteral("%1: %2 instead of %3")
                                .arg(column, sqlDateTimeText(stored.toDouble()), sqlDateTimeText(expected))));
    }

private slots:
    void init() {
        _now = daysFromDateTime(_nowDateTime);
        _clock = std::make_shared<FixedClock>(_nowDateTime);
        _messages = std::make_shared<ScriptedMessageService>();
        setMessageService(_messages);
        TMeasurementDataModule::SetConfigFile(std::make_shared<TestConfig>(0.0625, 1, 1));
        for (QString *text :
             {&TMeasurementDataModule::strMSG_OVERRIDE_EXISTING_VAL, &TMeasurementDataModule::strSHOW_SECONDS,
              &TMeasurementDataModule::strSHOW_MINUTES_SECONDS,
              &TMeasurementDataModule::strSHOW_HOURS_MINUTES_SECONDS,
              &TMeasurementDataModule::strSHOW_DAYS_HOURS_MINUTES_SECONDS})
            text->clear();
        _db.create();
    }

    void cleanup() {
        _module.reset();
        setMessageService(nullptr);
        TMeasurementDataModule::SetConfigFile(nullptr);
    }

    void statusDecidesTheList() {
        for (int status : {-1, 0, 1, 2, 3, 4, 5, 300})
            _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("B%1").arg(status)},
                        {QStringLiteral("Status"), status},
                        {QStringLiteral("Startzeit"), _now - 1}});
        TMeasurementDataModule *m = open();
        QCOMPARE(barcodes(m->ADOMeasurementDataSet), QStringList({"B0", "B1", "B2", "B3"}));
        openArchive(m, _nowDateTime.addYears(-1), _nowDateTime.addDays(1), 0, 999999999, "%", "%");
        QCOMPARE(barcodes(m->ADOArchiveMeasurements), QStringList({"B300", "B4", "B5"}));
    }

    void archiveQueryHasSevenSlots() {
        TMeasurementDataModule m;
        const TParameters &p = m.ADOArchiveMeasurements->Parameters();
        QCOMPARE(p.Count(), 7);
        QStringList names;
        for (int i = 0; i < p.Count(); ++i)
            names << p.name(i);
        QCOMPARE(names, QStringList({"1", "2", "3", "4", "5", "6", "6"}));
        QCOMPARE(m.ADOArchiveMeasurements->CommandText().split(QStringLiteral("\r\n")).size(), 8);
        // Slots 6 and 7 always carry the same value, whichever of them is set.
        m.ADOArchiveMeasurements->Parameters().setValue(6, QStringLiteral("K%"));
        QCOMPARE(m.ADOArchiveMeasurements->Parameters().value(5).toString(), QStringLiteral("K%"));
    }

    void archiveFilter_data() {
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("until");
        QTest::addColumn<int>("idFrom"); // index into the rows A..E, -1 for 0
        QTest::addColumn<int>("idTo");   // index into the rows A..E, -1 for 999999999
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QStringList>("expected");
        const QDateTime wideFrom(QDate(2000, 1, 1), QTime(0, 0));
        const QDateTime wideUntil(QDate(2027, 1, 1), QTime(0, 0));
        const QDateTime day10(QDate(2026, 3, 10), QTime(0, 0));
        const QDateTime day13(QDate(2026, 3, 13), QTime(0, 0));
        QTest::newRow("days 10 to 12 include both midnights") << day10 << day13 << -1 << -1 << "%"
                                                              << "%" << QStringList{"A", "B", "C"};
        QTest::newRow("from after until") << day13 << day10 << -1 << -1 << "%"
                                          << "%" << QStringList{};
        QTest::newRow("name prefix, null name passes") << wideFrom << wideUntil << -1 << -1 << "Mais%"
                                                       << "%" << QStringList{"A", "B", "D", "E"};
        QTest::newRow("underscore is one character") << wideFrom << wideUntil << -1 << -1 << "Mais_1"
                                                     << "%" << QStringList{"A", "B"};
        QTest::newRow("no wildcard matches the whole text") << wideFrom << wideUntil << -1 << -1 << "Weiz"
                                                            << "%" << QStringList{"B"};
        QTest::newRow("notes: a null block passes") << wideFrom << wideUntil << -1 << -1 << "%"
                                                    << "Kunde%" << QStringList{"A", "B", "C", "E"};
        QTest::newRow("notes: second block matches") << wideFrom << wideUntil << -1 << -1 << "%"
                                                     << "x_z" << QStringList{"A", "C", "D", "E"};
        QTest::newRow("id range inclusive") << wideFrom << wideUntil << 1 << 2 << "%"
                                            << "%" << QStringList{"B", "C"};
        QTest::newRow("single id") << wideFrom << wideUntil << 3 << 3 << "%"
                                   << "%" << QStringList{"D"};
    }

    void archiveFilter() {
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, until);
        QFETCH(int, idFrom);
        QFETCH(int, idTo);
        QFETCH(QString, name);
        QFETCH(QString, notes);
        QFETCH(QStringList, expected);
        struct Row {
            const char *barcode;
            QDateTime start;
            QVariant name, notes1, notes2;
        };
        const QVariant null;
        const Row rows[] = {
            {"A", QDateTime(QDate(2026, 3, 10), QTime(0, 0)), "Mais 1", null, null},
            {"B", QDateTime(QDate(2026, 3, 12), QTime(23, 59, 59, 999)), null, "Kunde X", "Auftrag 1"},
            {"C", QDateTime(QDate(2026, 3, 13), QTime(0, 0)), "Weizen", "Kunde Y", null},
            {"D", QDateTime(QDate(2026, 3, 13), QTime(0, 0, 0, 1)), "Mais 2", "abc", "xyz"},
            {"E", QDateTime(QDate(2026, 3, 9), QTime(23, 59, 59, 999)), "Mais_3", null, null},
        };
        QList<int> ids;
        for (const Row &row : rows)
            ids << _db.insert({{QStringLiteral("Barcode_schale"), QString::fromLatin1(row.barcode)},
                               {QStringLiteral("Status"), 4},
                               {QStringLiteral("Startzeit"), daysFromDateTime(row.start)},
                               {QStringLiteral("Probename"), row.name},
                               {QStringLiteral("Zusatzdaten1"), row.notes1},
                               {QStringLiteral("Zusatzdaten2"), row.notes2}});
        TMeasurementDataModule *m = open();
        openArchive(m, from, until, idFrom < 0 ? 0 : ids.at(idFrom), idTo < 0 ? 999999999 : ids.at(idTo),
                    name, notes);
        QCOMPARE(barcodes(m->ADOArchiveMeasurements), expected);
    }

    void archiveFetchesLazily() {
        QSqlDatabase db = _db.db();
        db.transaction();
        for (int i = 0; i < 600; ++i)
            _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("L%1").arg(i)},
                        {QStringLiteral("Status"), 4},
                        {QStringLiteral("Startzeit"), _now - 2 + i * kMinute}});
        db.commit();
        TMeasurementDataModule *m = open();
        openArchive(m, _nowDateTime.addDays(-3), _nowDateTime, 0, 999999999, "%", "%");
        TDataSet *archive = m->ADOArchiveMeasurements;
        QCOMPARE(archive->RecordCount(), 256);
        QVERIFY(archive->canFetchMore());
        QCOMPARE(m->ArchiveDataSource->rowCount(), 256);
        QVERIFY(m->ArchiveDataSource->canFetchMore(QModelIndex()));
        m->ArchiveDataSource->fetchMore(QModelIndex());
        QCOMPARE(m->ArchiveDataSource->rowCount(), 512);
        // A search looks at every row, not only at those fetched so far, and reads the rows
        // around the one it finds instead of all before it.
        QVERIFY(archive->Locate(QStringLiteral("Barcode_schale"), QStringLiteral("L599")));
        QCOMPARE(m->ADOArchiveMeasurementsBarcode_schale->AsString(), QStringLiteral("L599"));
        QVERIFY(archive->RecordCount() < 600);
        QVERIFY(!archive->canFetchMore());
        QCOMPARE(m->ArchiveDataSource->rowCount(), archive->RecordCount());
    }

    void entryOperationsWriteTheirColumns() {
        TMeasurementDataModule *m = open();
        const int id = m->CreateEmptyMeasurementEntry(QStringLiteral(" S-1 "));
        QVERIFY(id > 0);
        QCOMPARE(m->ADOMeasurementDataSetID->AsInteger(), id);
        QCOMPARE(_db.column(id, "Barcode_schale").toString(), QStringLiteral(" S-1 "));
        QCOMPARE(_db.column(id, "Status").toInt(), 1);
        expectColumnTime(id, "Startzeit", _now);
        for (const char *column : {"Leergewicht", "Wiegezeit", "Nassgewicht", "Nasszeit", "Trockengewicht",
                                   "Trockenzeit", "Wassergehalt", "Feuchte", "Trockensubstanz", "Probename"})
            QVERIFY2(!_db.column(id, column).isValid(), column);

        _clock->set(_nowDateTime.addSecs(60));
        m->SetBasicWeight(12.345);
        QCOMPARE(_db.column(id, "Leergewicht").toDouble(), 12.345);
        QCOMPARE(_db.column(id, "Status").toInt(), 2);
        expectColumnTime(id, "Wiegezeit", _now + kMinute);
        QCOMPARE(m->ADOMeasurementDataSetLeergewicht->DisplayText(), QStringLiteral("12.345"));

        _clock->set(_nowDateTime.addSecs(120));
        m->SetWetWeight(20.5);
        m->SetProbename(QStringLiteral("Mais 7"));
        QCOMPARE(_db.column(id, "Nassgewicht").toDouble(), 20.5);
        QCOMPARE(_db.column(id, "Status").toInt(), 3);
        QCOMPARE(_db.column(id, "Probename").toString(), QStringLiteral("Mais 7"));
        expectColumnTime(id, "Nasszeit", _now + 2 * kMinute);

        m->SetDryWeight(15.0);
        QCOMPARE(_db.column(id, "Trockengewicht").toDouble(), 15.0);
        QCOMPARE(_db.column(id, "Status").toInt(), 4);
        // The status is written whatever it was before.
        m->SetBasicWeight(10.0);
        QCOMPARE(_db.column(id, "Status").toInt(), 2);
        QCOMPARE(_db.column(id, "Trockengewicht").toDouble(), 15.0);
        // The finished row stays in the list until it is reopened.
        QCOMPARE(m->ADOMeasurementDataSet->RecordCount(), 1);
    }

    void selectFindsActiveRowsOnly() {
        _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("X1")}, {QStringLiteral("Status"), 2}});
        _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("X2")}, {QStringLiteral("Status"), 3}});
        _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("F1")}, {QStringLiteral("Status"), 4}});
        TMeasurementDataModule *m = open();
        QVERIFY(m->SelectMeasurementEntry(QStringLiteral("X2")));
        QCOMPARE(m->ADOMeasurementDataSetBarcode_schale->AsString(), QStringLiteral("X2"));
        QCOMPARE(TMeasurementDataModule::strMSG_OVERRIDE_EXISTING_VAL,
                 QStringLiteral("Wollen Sie die bestehenden Werte überschreiben?"));
        for (const char *barcode : {"F1", "X", "", "nope"}) {
            QVERIFY2(!m->SelectMeasurementEntry(QString::fromLatin1(barcode)), barcode);
            QCOMPARE(m->ADOMeasurementDataSetBarcode_schale->AsString(), QStringLiteral("X2"));
        }
        // A barcode of a finished measurement may be used again.
        m->CreateEmptyMeasurementEntry(QStringLiteral("F1"));
        QCOMPARE(_db.count(QStringLiteral("Barcode_schale = 'F1'")), 2);
    }

    void askForOverrideValue_data() {
        QTest::addColumn<QVariant>("weight");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("expected");
        QTest::newRow("null weight: no question") << QVariant() << false << false << true;
        QTest::newRow("zero weight is shown, so asked; yes") << QVariant(0.0) << true << true << true;
        QTest::newRow("weight; no") << QVariant(12.5) << false << true << false;
    }

    void askForOverrideValue() {
        QFETCH(QVariant, weight);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(bool, expected);
        const int id = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("O1")},
                                   {QStringLiteral("Status"), 2},
                                   {QStringLiteral("Leergewicht"), weight}});
        TMeasurementDataModule *m = open();
        m->UpdateStrings();
        _messages->answers.push_back(answer);
        QCOMPARE(m->AskForOverrideValue(m->ADOMeasurementDataSetLeergewicht), expected);
        QCOMPARE(_messages->questions,
                 asked ? QStringList{"Wollen Sie die bestehenden Werte überschreiben?"} : QStringList{});
        QCOMPARE(_db.column(id, "Leergewicht"), weight);
        QCOMPARE(m->ADOMeasurementDataSet->State(), TDataSetState::Browse);
    }

    void results_data() { addResultCases(); }

    void results() {
        QFETCH(double, E);
        QFETCH(double, W);
        QFETCH(double, D);
        QFETCH(double, water);
        QFETCH(double, dampness);
        QFETCH(double, dryMatter);
        const int id = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("R1")},
                                   {QStringLiteral("Status"), 3},
                                   {QStringLiteral("Leergewicht"), E},
                                   {QStringLiteral("Nassgewicht"), W}});
        TMeasurementDataModule *m = open();
        QVERIFY(m->SelectMeasurementEntry(QStringLiteral("R1")));
        m->SetDryWeight(D);
        QCOMPARE(m->calcWaterContentInPercent(), water);
        QCOMPARE(m->calcDampnessInPercent(), dampness);
        QCOMPARE(m->calcDryMatterInPercent(), dryMatter);
        QCOMPARE(_db.column(id, "Wassergehalt").toDouble(), water);
        QCOMPARE(_db.column(id, "Feuchte").toDouble(), dampness);
        QCOMPARE(_db.column(id, "Trockensubstanz").toDouble(), dryMatter);
        QCOMPARE(_db.column(id, "Status").toInt(), 4);
        QVERIFY(_messages->errors.isEmpty());
    }

    void waterContentWithNothingWeighedIn() {
        const int id = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("Z1")},
                                   {QStringLiteral("Status"), 3},
                                   {QStringLiteral("Leergewicht"), 10.0},
                                   {QStringLiteral("Nassgewicht"), 10.0}});
        TMeasurementDataModule *m = open();
        QVERIFY(m->SelectMeasurementEntry(QStringLiteral("Z1")));
        m->SetDryWeight(10.0);
        QVERIFY_THROWS_EXCEPTION(EAbort, m->calcWaterContentInPercent());
        QCOMPARE(_messages->errors, QStringList{"Fehler: Division durch 0 ist nicht erlaubt."});
        QCOMPARE(_db.column(id, "Status").toInt(), 3);
        QVERIFY(!_db.column(id, "Wassergehalt").isValid());
        QCOMPARE(_db.column(id, "Trockengewicht").toDouble(), 10.0);
        QCOMPARE(m->ADOMeasurementDataSet->State(), TDataSetState::Browse);
    }

    void dampnessWithDryEqualToEmpty() {
        const int id = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("Z2")},
                                   {QStringLiteral("Status"), 4},
                                   {QStringLiteral("Leergewicht"), 10.0},
                                   {QStringLiteral("Nassgewicht"), 20.0},
                                   {QStringLiteral("Trockengewicht"), 10.0}});
        TMeasurementDataModule *m = open();
        m->ADOMeasurementDataSet->Close();
        m->ADOMeasurementDataSet->setCommandText(QStringLiteral("select * from Measurement"));
        m->ADOMeasurementDataSet->Open();
        QCOMPARE(m->calcWaterContentInPercent(), 100.0);
        QVERIFY_THROWS_EXCEPTION(EZeroDivide, m->calcDampnessInPercent());
        QCOMPARE(_db.column(id, "Wassergehalt").toDouble(), 100.0);
        QVERIFY(!_db.column(id, "Feuchte").isValid());
        QCOMPARE(_db.column(id, "Status").toInt(), 4);
        QCOMPARE(m->ADOMeasurementDataSet->State(), TDataSetState::Browse);
    }

    void saveEmptyAndWetWeight() {
        const int id = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("S1")},
                                   {QStringLiteral("Status"), 1},
                                   {QStringLiteral("Startzeit"), _now - 1}});
        TMeasurementDataModule *m = open();
        QVERIFY(m->SelectMeasurementEntry(QStringLiteral("S1")));
        QVERIFY(m->SaveEmptyWeight(10.0));
        QCOMPARE(_db.column(id, "Leergewicht").toDouble(), 10.0);
        QCOMPARE(_db.column(id, "Status").toInt(), 2);
        expectColumnTime(id, "Wiegezeit", _now);
        // A sample name the column cannot hold refuses the whole save: no wet weight without it.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, m->SaveWetWeight(20.0, QString(256, QLatin1Char('x'))));
        QVERIFY(!_db.column(id, "Nassgewicht").isValid());
        QCOMPARE(_db.column(id, "Status").toInt(), 2);
        QVERIFY(m->ADOMeasurementDataSetNassgewicht->IsNull());
        QCOMPARE(m->ADOMeasurementDataSet->State(), TDataSetState::Browse);
        QVERIFY(m->SaveWetWeight(20.0, QStringLiteral("Mais 7")));
        QCOMPARE(_db.column(id, "Nassgewicht").toDouble(), 20.0);
        QCOMPARE(_db.column(id, "Probename").toString(), QStringLiteral("Mais 7"));
        QCOMPARE(_db.column(id, "Status").toInt(), 3);
        // A recorded weight is overwritten only after Yes.
        _messages->answers = {false};
        QVERIFY(!m->SaveWetWeight(21.0, QStringLiteral("anders")));
        QCOMPARE(_db.column(id, "Nassgewicht").toDouble(), 20.0);
        QCOMPARE(_db.column(id, "Probename").toString(), QStringLiteral("Mais 7"));
        QCOMPARE(_messages->questions.size(), 1);
    }

    void saveDryWeight_data() {
        QTest::addColumn<double>("W");
        QTest::addColumn<QVariant>("earlierDry");
        QTest::addColumn<double>("D");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("status");
        QTest::addColumn<QVariantList>("results");
        QTest::addColumn<int>("problems");
        QTest::addColumn<QStringList>("errors");
        const QVariantList none{QVariant(), QVariant(), QVariant()};
        const QVariantList earlier{-50.0, -100.0 / 3, 150.0};
        QTest::newRow("plausible: finished") << 20.0 << QVariant() << 15.0 << int(TDryWeightSave::Finished)
                                             << 4 << QVariantList{50.0, 100.0, 50.0} << 0 << QStringList{};
        QTest::newRow("sample gained weight: kept unfinished")
            << 20.0 << QVariant() << 25.0 << int(TDryWeightSave::Implausible) << 3 << earlier << 2
            << QStringList{};
        QTest::newRow("dry below empty: kept unfinished")
            << 20.0 << QVariant() << 5.0 << int(TDryWeightSave::Implausible) << 3
            << QVariantList{150.0, -300.0, -50.0} << 3 << QStringList{};
        QTest::newRow("dry equals empty: nothing written")
            << 20.0 << QVariant() << 10.0 << int(TDryWeightSave::EqualToEmptyWeight) << 3 << none << 0
            << QStringList{
                   "Das Trockengewicht ist gleich dem Leergewicht. Es wurde nichts gespeichert; bitte die "
                   "Probe erneut wiegen."};
        QTest::newRow("dry equals empty after an implausible attempt: row kept as it was")
            << 20.0 << QVariant(25.0) << 10.0 << int(TDryWeightSave::EqualToEmptyWeight) << 3 << earlier << 0
            << QStringList{
                   "Das Trockengewicht ist gleich dem Leergewicht. Es wurde nichts gespeichert; bitte die "
                   "Probe erneut wiegen."};
        QTest::newRow("nothing weighed in: dry weight kept, no results")
            << 10.0 << QVariant() << 8.0 << int(TDryWeightSave::NothingWeighedIn) << 3 << none << 0
            << QStringList{"Fehler: Division durch 0 ist nicht erlaubt."};
    }

    void saveDryWeight() {
        QFETCH(double, W);
        QFETCH(QVariant, earlierDry);
        QFETCH(double, D);
        QFETCH(int, outcome);
        QFETCH(int, status);
        QFETCH(QVariantList, results);
        QFETCH(int, problems);
        QFETCH(QStringList, errors);
        QVariantMap row{{QStringLiteral("Barcode_schale"), QStringLiteral("T1")},
                        {QStringLiteral("Status"), 3},
                        {QStringLiteral("Leergewicht"), 10.0},
                        {QStringLiteral("Nassgewicht"), W}};
        if (earlierDry.isValid()) {
            row.insert(QStringLiteral("Trockengewicht"), earlierDry);
            row.insert(QStringLiteral("Wassergehalt"), -50.0);
            row.insert(QStringLiteral("Feuchte"), -100.0 / 3);
            row.insert(QStringLiteral("Trockensubstanz"), 150.0);
        }
        const int id = _db.insert(row);
        TMeasurementDataModule *m = open();
        QVERIFY(m->SelectMeasurementEntry(QStringLiteral("T1")));
        _messages->answers = {true};
        const TDryWeightSave save = m->SaveDryWeight(D);
        QCOMPARE(int(save.outcome), outcome);
        QCOMPARE(save.problems.size(), problems);
        QCOMPARE(_messages->errors, errors);
        QCOMPARE(_db.column(id, "Status").toInt(), status);
        const bool written =
            outcome != TDryWeightSave::EqualToEmptyWeight && outcome != TDryWeightSave::NotConfirmed;
        QCOMPARE(_db.column(id, "Trockengewicht"), written ? QVariant(D) : earlierDry);
        QCOMPARE(_db.column(id, "Trockenzeit").isValid(), written);
        const char *columns[] = {"Wassergehalt", "Feuchte", "Trockensubstanz"};
        for (int i = 0; i < 3; ++i) {
            const QVariant stored = _db.column(id, columns[i]);
            QCOMPARE(stored.isValid(), results.at(i).isValid());
            if (stored.isValid())
                QVERIFY2(qAbs(stored.toDouble() - results.at(i).toDouble()) < 1e-9, columns[i]);
        }
        // The dry weight equal to the empty weight is refused before any question.
        if (outcome == TDryWeightSave::EqualToEmptyWeight)
            QVERIFY(_messages->questions.isEmpty());
        QCOMPARE(m->ADOMeasurementDataSet->State(), TDataSetState::Browse);
    }

    void remainingTime_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("column"); // the time column the status counts from
        QTest::addColumn<double>("offset");  // that column's time minus now, in days
        QTest::addColumn<QString>("nextStep");
        QTest::addColumn<QString>("remaining");
        QTest::newRow("0") << 0 << "Startzeit" << -1.0 << "Gesamt"
                           << "0s";
        QTest::newRow("1") << 1 << "Startzeit" << -1.0 << "Leergewicht"
                           << "0s";
        QTest::newRow("2: 1h 0m 30.5s left")
            << 2 << "Startzeit" << -(29 * kMinute + 29.5 * kSecond) << "Nassgewicht"
            << "1h, 0m, 30s";
        QTest::newRow("2: overdue") << 2 << "Startzeit" << -(120 * kMinute + 15.5 * kSecond) << "Nassgewicht"
                                    << "-30m, 15s";
        QTest::newRow("3: days") << 3 << "Wiegezeit" << (2.0 / 24 + 3 * kMinute + 4.5 * kSecond)
                                 << "Trockengewicht"
                                 << "1d, 2h, 3m, 4s";
        QTest::newRow("4: counts from the wet weight")
            << 4 << "Nasszeit" << (-0.5 + 10.5 * kSecond) << "Fertig"
            << "12h, 0m, 10s";
        QTest::newRow("other status") << 7 << "Startzeit" << -1.0 << ""
                                      << "0s";
    }

    void remainingTime() {
        QFETCH(int, status);
        QFETCH(QString, column);
        QFETCH(double, offset);
        QFETCH(QString, nextStep);
        QFETCH(QString, remaining);
        _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("T1")},
                    {QStringLiteral("Status"), status},
                    {column, _now + offset}});
        TMeasurementDataModule *m = open();
        m->UpdateStrings();
        m->ADOMeasurementDataSet->Close();
        m->ADOMeasurementDataSet->setCommandText(QStringLiteral("select * from Measurement"));
        // Computed by the calculation handler when the rows are read ...
        m->ADOMeasurementDataSet->Open();
        QCOMPARE(m->ADOMeasurementDataSetNEXTSTEP->AsString(), nextStep);
        QCOMPARE(m->ADOMeasurementDataSetRESTZEIT->AsString(), remaining);
        // ... and by the timer's edit, CalculateTime and post.
        _clock->set(_nowDateTime.addSecs(-2));
        m->ADOMeasurementDataSet->Edit();
        m->CalculateTime();
        QVERIFY(m->ADOMeasurementDataSet->State() == TDataSetState::Edit);
        m->ADOMeasurementDataSet->Post();
        if (remaining != QLatin1String("0s"))
            QVERIFY(m->ADOMeasurementDataSetRESTZEIT->AsString() != remaining);
    }

    void remainingTimeWithoutTextsOrConfiguration() {
        _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("T2")},
                    {QStringLiteral("Status"), 2},
                    {QStringLiteral("Startzeit"), _now - 1}});
        TMeasurementDataModule *m = open();
        // Before the first UpdateStrings the formats are empty: only the sign is left.
        QCOMPARE(m->ADOMeasurementDataSetRESTZEIT->AsString(), QStringLiteral("-"));
        QCOMPARE(m->ADOMeasurementDataSetNEXTSTEP->AsString(), QStringLiteral("Nassgewicht"));
        TMeasurementDataModule::SetConfigFile(nullptr);
        m->UpdateStrings();
        m->ADOMeasurementDataSet->Close();
        m->ADOMeasurementDataSet->Open();
        QVERIFY(m->ADOMeasurementDataSetRESTZEIT->IsNull());
        QVERIFY(m->ADOMeasurementDataSetNEXTSTEP->IsNull());
    }

    void timerTickWritesNothing() {
        const int id = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("W1")},
                                   {QStringLiteral("Status"), 2},
                                   {QStringLiteral("Startzeit"), _now - kMinute}});
        TMeasurementDataModule *m = open();
        m->UpdateStrings();
        // Another workstation changes the row meanwhile; a tick that writes nothing cannot clash.
        _db.exec(QStringLiteral("UPDATE Measurement SET Probename = 'von B' WHERE ID = %1").arg(id));
        for (int tick = 1; tick <= 3; ++tick) {
            _clock->set(_nowDateTime.addSecs(tick));
            m->ADOMeasurementDataSet->Edit();
            m->CalculateTime();
            m->ADOMeasurementDataSet->Post();
        }
        QCOMPARE(m->ADOMeasurementDataSetRESTZEIT->AsString(), QStringLiteral("1h, 28m, 57s"));
        QCOMPARE(_db.column(id, "Probename").toString(), QStringLiteral("von B"));
    }

    // A header click on Restzeit orders the dishes by the time left, not by its text, in both
    // directions, and the order follows the clock as the times count on.
    void remainingTimeSortsByTheTimeLeft() {
        const double second = kMinute / 60;
        const double half = second / 2; // keeps the shown seconds clear of a rounding edge
        const auto add = [this](const char *barcode, int status, const char *timeField, double time) {
            _db.insert({{QStringLiteral("Barcode_schale"), QString::fromLatin1(barcode)},
                        {QStringLiteral("Status"), status},
                        {QStringLiteral("Startzeit"), _now - 3},
                        {QString::fromLatin1(timeField), time}});
        };
        add("ten minutes", 2, "Startzeit", _now - 0.0625 + 10 * kMinute + half);
        add("a day", 3, "Wiegezeit", _now + half);
        add("overdue", 3, "Wiegezeit", _now - 1 - 60 * kMinute - half);
        add("nothing to wait for", 1, "Startzeit", _now - 3);
        add("just under ten", 2, "Startzeit", _now - 0.0625 + 10 * kMinute - second + half);
        TMeasurementDataModule *m = open();
        m->UpdateStrings();
        TDataSet *active = m->ADOMeasurementDataSet;
        active->recalculateAll(); // in the texts just set
        const auto shown = [active, m] {
            QStringList rows;
            for (int row = 0; row < active->RecordCount(); ++row)
                rows << active->storedValue(row, m->ADOMeasurementDataSetBarcode_schale->Index()).toString() +
                            QLatin1Char('=') +
                            active->storedValue(row, m->ADOMeasurementDataSetRESTZEIT->Index()).toString();
            return rows;
        };
        active->setSortOrder(QStringLiteral("RESTZEIT"), Qt::AscendingOrder);
        QCOMPARE(shown(),
                 QStringList({"overdue=-1h, 0m, 0s", "nothing to wait for=0s", "just under ten=9m, 59s",
                              "ten minutes=10m, 0s", "a day=1d, 0h, 0m, 0s"}));
        active->setSortOrder(QStringLiteral("RESTZEIT"), Qt::DescendingOrder);
        QCOMPARE(shown().first(), QStringLiteral("a day=1d, 0h, 0m, 0s"));
        QCOMPARE(shown().last(), QStringLiteral("overdue=-1h, 0m, 0s"));
        // Eleven minutes on, both ten-minute dishes are overdue and pass the one with nothing to wait for.
        active->setSortOrder(QStringLiteral("RESTZEIT"), Qt::AscendingOrder);
        _clock->set(_nowDateTime.addSecs(11 * 60));
        active->recalculateAll();
        QCOMPARE(shown(), QStringList({"overdue=-1h, 11m, 0s", "just under ten=-1m, 0s", "ten minutes=-59s",
                                       "nothing to wait for=0s", "a day=23h, 49m, 0s"}));
    }

    void twoWorkstationsUpdateOneRow() {
        const int id = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("C1")},
                                   {QStringLiteral("Status"), 1},
                                   {QStringLiteral("Startzeit"), _now - kMinute}});
        std::unique_ptr<TMeasurementDataModule> a = makeModule();
        std::unique_ptr<TMeasurementDataModule> b = makeModule();
        QVERIFY(a->SelectMeasurementEntry(QStringLiteral("C1")));
        QVERIFY(b->SelectMeasurementEntry(QStringLiteral("C1")));
        a->SetBasicWeight(11.0);
        try {
            b->SetBasicWeight(12.0);
            QFAIL("the second post overwrote the first");
        } catch (const EDatabaseError &error) {
            QVERIFY2(error.message().contains(QStringLiteral("anderen Arbeitsplatz")),
                     qPrintable(error.message()));
        }
        QCOMPARE(_db.column(id, "Leergewicht").toDouble(), 11.0);
        // B's row shows what it read, not the weight it failed to write, and no edit lingers.
        QVERIFY(b->ADOMeasurementDataSetLeergewicht->IsNull());
        QCOMPARE(b->ADOMeasurementDataSet->State(), TDataSetState::Browse);
        // A pending note typed at B fails the same way and stays pending: nothing typed is lost.
        b->ADOMeasurementDataSet->Edit();
        b->ADOMeasurementDataSetZusatzdaten1->setAsString(QStringLiteral("Notiz B"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, b->ADOMeasurementDataSet->Post());
        QCOMPARE(b->ADOMeasurementDataSet->State(), TDataSetState::Edit);
        QCOMPARE(b->ADOMeasurementDataSetZusatzdaten1->AsString(), QStringLiteral("Notiz B"));
        QVERIFY(!_db.column(id, "Zusatzdaten1").isValid());
        // After reopening, B works on the current row again.
        b->ADOMeasurementDataSet->Cancel();
        b->ADOMeasurementDataSet->Close();
        b->ADOMeasurementDataSet->Open();
        QVERIFY(b->SelectMeasurementEntry(QStringLiteral("C1")));
        QCOMPARE(b->ADOMeasurementDataSetLeergewicht->AsFloat(), 11.0);
        b->SetBasicWeight(12.0);
        QCOMPARE(_db.column(id, "Leergewicht").toDouble(), 12.0);
    }

    // The timer posts the pending change every second: a refusal is asked about once, the typed
    // change is shown and dropped only after Yes, and reloading or closing always works.
    void refusedChangeIsAskedAboutOnce() {
        const int id = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("R1")},
                                   {QStringLiteral("Status"), 2},
                                   {QStringLiteral("Startzeit"), _now - kMinute}});
        TMeasurementDataModule *b = open();
        QVERIFY(b->SelectMeasurementEntry(QStringLiteral("R1")));
        b->ADOMeasurementDataSet->Edit();
        b->ADOMeasurementDataSetZusatzdaten1->setAsString(QStringLiteral("Notiz B"));
        _db.exec(QStringLiteral("UPDATE Measurement SET Zusatzdaten1 = 'von A' WHERE ID = %1").arg(id));

        _messages->answers = {false};
        for (int tick = 0; tick < 10; ++tick) {
            b->ADOMeasurementDataSet->Edit();
            b->CalculateTime();
            QVERIFY(!b->PostActiveRow());
        }
        QCOMPARE(_messages->questions.size(), 1);
        QVERIFY2(_messages->questions.first().contains(QLatin1String("anderen Arbeitsplatz")),
                 qPrintable(_messages->questions.first()));
        QVERIFY2(_messages->questions.first().contains(QLatin1String("Notiz B")),
                 qPrintable(_messages->questions.first()));
        QCOMPARE(b->ADOMeasurementDataSetZusatzdaten1->AsString(), QStringLiteral("Notiz B"));
        QCOMPARE(_db.column(id, "Zusatzdaten1").toString(), QStringLiteral("von A"));

        // Another change of the user's is tried again; switching tabs asks again too.
        b->ADOMeasurementDataSetZusatzdaten1->setAsString(QStringLiteral("Notiz B2"));
        _messages->answers = {false};
        QVERIFY(!b->PostActiveRow());
        QCOMPARE(_messages->questions.size(), 2);
        _messages->answers = {true};
        b->ReloadActiveList();
        QCOMPARE(_messages->questions.size(), 3);
        QCOMPARE(b->ADOMeasurementDataSet->State(), TDataSetState::Browse);
        QCOMPARE(b->ADOMeasurementDataSetBarcode_schale->AsString(), QStringLiteral("R1"));
        QCOMPARE(b->ADOMeasurementDataSetZusatzdaten1->AsString(), QStringLiteral("von A"));
        QVERIFY(_messages->errors.isEmpty());

        // A refused change at the end of the run is shown once and the lists close.
        b->ADOMeasurementDataSet->Edit();
        b->ADOMeasurementDataSetZusatzdaten2->setAsString(QStringLiteral("zuletzt"));
        _db.exec(QStringLiteral("UPDATE Measurement SET Zusatzdaten1 = 'wieder A' WHERE ID = %1").arg(id));
        b->CloseLists();
        QVERIFY(!b->ADOMeasurementDataSet->Active());
        QCOMPARE(_messages->errors.size(), 1);
        QVERIFY2(_messages->errors.first().contains(QLatin1String("zuletzt")),
                 qPrintable(_messages->errors.first()));
        QVERIFY(!_db.column(id, "Zusatzdaten2").isValid());
    }

    // Any other refusal goes to the caller once; the same change is not posted at every tick.
    void otherRefusalIsReportedOnce() {
        const int id = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("R2")},
                                   {QStringLiteral("Status"), 2},
                                   {QStringLiteral("Startzeit"), _now - kMinute}});
        TMeasurementDataModule *m = open();
        m->ADOMeasurementDataSet->Edit();
        m->ADOMeasurementDataSetProbename->setAsString(QString(300, QLatin1Char('p')));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, m->PostActiveRow());
        for (int tick = 0; tick < 5; ++tick)
            QVERIFY(!m->PostActiveRow());
        QVERIFY(_messages->questions.isEmpty());
        m->ADOMeasurementDataSetProbename->setAsString(QStringLiteral("kurz"));
        QVERIFY(m->PostActiveRow());
        QCOMPARE(_db.column(id, "Probename").toString(), QStringLiteral("kurz"));
    }

    void twoWorkstationsCreateTheSameBarcode() {
        std::unique_ptr<TMeasurementDataModule> a = makeModule();
        std::unique_ptr<TMeasurementDataModule> b = makeModule();
        QVERIFY(!a->SelectMeasurementEntry(QStringLiteral("Z9")));
        QVERIFY(!b->SelectMeasurementEntry(QStringLiteral("Z9")));
        a->CreateEmptyMeasurementEntry(QStringLiteral("Z9"));
        try {
            b->CreateEmptyMeasurementEntry(QStringLiteral("Z9"));
            QFAIL("a second active measurement got the same barcode");
        } catch (const EDatabaseError &error) {
            QCOMPARE(int(error.fault()), int(TDatabaseFault::Duplicate));
            QCOMPARE(error.message(), QStringLiteral("Barcode existiert bereits."));
        }
        QCOMPARE(b->ADOMeasurementDataSet->RecordCount(), 0);
        QCOMPARE(b->ADOMeasurementDataSet->State(), TDataSetState::Browse);
        QCOMPARE(_db.count(QStringLiteral("Barcode_schale = 'Z9'")), 1);
    }

    // The server restarts while the program runs: the next operation connects again and the list
    // reloads; while the server is away, one plain message per action and nothing typed is lost.
    void serverRestartsWhileRunning() {
        if (_backend != Backend::Postgres)
            QSKIP("a server connection only");
        const int id = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("P1")},
                                   {QStringLiteral("Status"), 1},
                                   {QStringLiteral("Startzeit"), _now - kMinute}});
        TMeasurementDataModule *m = open();
        m->UpdateStrings();
        QVERIFY(m->SelectMeasurementEntry(QStringLiteral("P1")));
        // The server ends every other session, as a restart does.
        _db.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                                "current_database() AND pid <> pg_backend_pid()"));
        QVERIFY(m->SaveEmptyWeight(11.0));
        QCOMPARE(_db.column(id, "Leergewicht").toDouble(), 11.0);
        // The next command reads the list again.
        _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("P2")}, {QStringLiteral("Status"), 1}});
        QVERIFY(m->SelectMeasurementEntry(QStringLiteral("P1")));
        QCOMPARE(m->ADOMeasurementDataSet->RecordCount(), 2);
        QCOMPARE(m->ADOMeasurementDataSetBarcode_schale->AsString(), QStringLiteral("P1"));

        const QString stop = qEnvironmentVariable("QUARVEL_TEST_PG_STOP");
        const QString start = qEnvironmentVariable("QUARVEL_TEST_PG_START");
        if (stop.isEmpty() || start.isEmpty())
            QSKIP("QUARVEL_TEST_PG_STOP/START are not set (scripts/with-postgres.sh sets them)");
        {
            QSqlDatabase check = _db.db();
            check.close();
        }
        QCOMPARE(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), stop}), 0);
        // A note typed meanwhile stays pending; the save tells once that the server is away.
        m->ADOMeasurementDataSet->Edit();
        m->ADOMeasurementDataSetZusatzdaten1->setAsString(QStringLiteral("offline getippt"));
        try {
            m->PostActiveRow();
            QFAIL("a post without a server passed");
        } catch (const EDatabaseError &error) {
            QCOMPARE(int(error.fault()), int(TDatabaseFault::ConnectionLost));
            QVERIFY2(error.message().startsWith(QLatin1String("Keine Verbindung zum Datenbankserver.")),
                     qPrintable(error.message()));
        }
        for (int tick = 0; tick < 3; ++tick)
            QVERIFY(!m->PostActiveRow());
        QCOMPARE(m->ADOMeasurementDataSetZusatzdaten1->AsString(), QStringLiteral("offline getippt"));
        QCOMPARE(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), start}), 0);
        QVERIFY(_db.db().open());
        // Back again: the pending note reaches the database at the user's next action.
        m->ReloadActiveList();
        QCOMPARE(_db.column(id, "Zusatzdaten1").toString(), QStringLiteral("offline getippt"));
        QVERIFY(m->SelectMeasurementEntry(QStringLiteral("P1")));
        QVERIFY(m->SaveWetWeight(20.0, QStringLiteral("nach Neustart")));
        QCOMPARE(_db.column(id, "Nassgewicht").toDouble(), 20.0);
        QVERIFY(_messages->errors.isEmpty());
    }

    void postWritesOnlyChangedColumns() {
        const int id = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("P1")},
                                   {QStringLiteral("Status"), 3},
                                   {QStringLiteral("Leergewicht"), 10.0}});
        TMeasurementDataModule *m = open();
        m->ADOMeasurementDataSet->Edit();
        m->ADOMeasurementDataSetZusatzdaten2->setAsString(QStringLiteral("Zeile 1\nZeile 2"));
        m->ADOMeasurementDataSetLeergewicht->setAsFloat(10.0); // same value: not a change
        m->ADOMeasurementDataSet->Post();
        QCOMPARE(_db.column(id, "Zusatzdaten2").toString(), QStringLiteral("Zeile 1\nZeile 2"));
        QCOMPARE(_db.column(id, "Leergewicht").toDouble(), 10.0);
        // Closing (to refresh) posts what is still pending.
        m->ADOMeasurementDataSet->Edit();
        m->ADOMeasurementDataSetZusatzdaten1->setAsString(QStringLiteral("getippt"));
        m->ADOMeasurementDataSet->Close();
        QCOMPARE(_db.column(id, "Zusatzdaten1").toString(), QStringLiteral("getippt"));
    }

    void tooLongTexts_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("barcode 32") << "Barcode_schale" << 32 << true;
        QTest::newRow("barcode 33") << "Barcode_schale" << 33 << false;
        QTest::newRow("name 255") << "Probename" << 255 << true;
        QTest::newRow("name 256") << "Probename" << 256 << false;
    }

    void tooLongTexts() {
        QFETCH(QString, column);
        QFETCH(int, length);
        QFETCH(bool, accepted);
        const int id = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("L1")},
                                   {QStringLiteral("Status"), 2},
                                   {QStringLiteral("Probename"), QStringLiteral("alt")}});
        TMeasurementDataModule *m = open();
        const QString text(length, QLatin1Char('x'));
        try {
            if (column == QLatin1String("Barcode_schale"))
                m->CreateEmptyMeasurementEntry(text);
            else
                m->SetProbename(text);
            QVERIFY(accepted);
        } catch (const EDatabaseError &error) {
            QVERIFY2(!accepted, qPrintable(error.message()));
            QVERIFY2(error.message().contains(QString::number(length - 1)), qPrintable(error.message()));
        }
        QCOMPARE(_db.count(), accepted && column == QLatin1String("Barcode_schale") ? 2 : 1);
        QCOMPARE(_db.column(id, "Probename").toString(),
                 accepted && column == QLatin1String("Probename") ? text : QStringLiteral("alt"));
        // Nothing lingers in the dataset that the next timer tick would try again.
        QCOMPARE(m->ADOMeasurementDataSet->State(), TDataSetState::Browse);
        QCOMPARE(m->ADOMeasurementDataSet->RecordCount(), _db.count());
    }

    void archiveRowsCanBeEditedAndDeleted() {
        const int first = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("A1")},
                                      {QStringLiteral("Status"), 4},
                                      {QStringLiteral("Startzeit"), _now - 1}});
        const int second = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("A2")},
                                       {QStringLiteral("Status"), 4},
                                       {QStringLiteral("Startzeit"), _now - 1}});
        TMeasurementDataModule *m = open();
        openArchive(m, _nowDateTime.addDays(-2), _nowDateTime, 0, 999999999, "%", "%");
        TDataSource *model = m->ArchiveDataSource;
        QVERIFY(m->ADOArchiveMeasurements->Locate(QStringLiteral("ID"), first));
        const int row = m->ADOArchiveMeasurements->currentRow();
        QVERIFY(model->setData(model->index(row, m->ADOArchiveMeasurementsProbename->Index()),
                               QStringLiteral("neu")));
        QVERIFY(
            !(model->flags(model->index(row, m->ADOArchiveMeasurementsID->Index())) & Qt::ItemIsEditable));
        QVERIFY(model->setCurrentRow(1 - row));
        QCOMPARE(_db.column(first, "Probename").toString(), QStringLiteral("neu"));
        // Deleting a row that another workstation changed meanwhile is refused with a message.
        _db.exec(QStringLiteral("UPDATE Measurement SET Zusatzdaten1 = 'B' WHERE ID = %1").arg(second));
        QVERIFY(!model->removeRows(1 - row, 1));
        QCOMPARE(_messages->errors.size(), 1);
        QVERIFY2(_messages->errors.first().contains(QLatin1String("anderen Arbeitsplatz")),
                 qPrintable(_messages->errors.first()));
        QCOMPARE(_db.count(), 2);
        QVERIFY(model->removeRows(row, 1));
        QCOMPARE(_db.count(), 1);
        QCOMPARE(model->rowCount(), 1);
    }

    // A weight typed into the archive grid is read as the weighing windows read one: "nan" and
    // "inf" are no number and leave the stored weight as it was.
    void weightsTypedIntoTheGrid_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("regional") << QLocale().toString(12.5) << QVariant(12.5);
        QTest::newRow("point") << "13.25" << QVariant(13.25);
        QTest::newRow("nan") << "nan" << QVariant(10.0);
        QTest::newRow("inf") << "inf" << QVariant(10.0);
        QTest::newRow("-inf") << "-inf" << QVariant(10.0);
        QTest::newRow("word") << "zehn" << QVariant(10.0);
    }

    void weightsTypedIntoTheGrid() {
        QFETCH(QString, typed);
        QFETCH(QVariant, stored);
        const int id = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("G1")},
                                   {QStringLiteral("Status"), 4},
                                   {QStringLiteral("Leergewicht"), 10.0},
                                   {QStringLiteral("Startzeit"), _now - 1}});
        TMeasurementDataModule *m = open();
        openArchive(m, _nowDateTime.addDays(-2), _nowDateTime, 0, 999999999, "%", "%");
        TDataSource *model = m->ArchiveDataSource;
        QVERIFY(m->ADOArchiveMeasurements->Locate(QStringLiteral("ID"), id));
        const int row = m->ADOArchiveMeasurements->currentRow();
        const bool taken =
            model->setData(model->index(row, m->ADOArchiveMeasurementsLeergewicht->Index()), typed);
        if (m->ADOArchiveMeasurements->State() == TDataSetState::Edit)
            m->ADOArchiveMeasurements->Post();
        QCOMPARE(taken, stored != QVariant(10.0));
        QCOMPARE(_db.column(id, "Leergewicht").toDouble(), stored.toDouble());
    }

    void registersTheCataloguedTexts() {
        TMeasurementDataModule m;
        QCOMPARE(registrationDifferences(*m.siLangLinked_MeasurementDataModule), QStringList());
    }

    void textsFollowTheLanguage() {
        QTemporaryDir dir;
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
        const QString file = dir.filePath(QStringLiteral("quarvel.sil"));
        QFile sil(file);
        QVERIFY(sil.open(QIODevice::WriteOnly));
        sil.write("[MeasurementDataModule]\n"
                  "strMSG_OVERRIDE_EXISTING_VAL[de] = Wollen Sie die bestehenden Werte "
                  "\xc3\xbc"
                  "berschreiben?\n"
                  "strMSG_OVERRIDE_EXISTING_VAL[en] = Overwrite the values?\n"
                  "strSHOW_SECONDS[de] = %ds\n"
                  "strSHOW_SECONDS[en] = %d sec\n"
                  "strSHOW_MINUTES_SECONDS[de] = %dm, %ds\n"
                  "strSHOW_MINUTES_SECONDS[en] = %s min\n"
                  "ADOMeasurementDataSetProbename.DisplayLabel[de] = Probename\n"
                  "ADOMeasurementDataSetProbename.DisplayLabel[en] = Sample name\n");
        sil.close();
        _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("S1")},
                    {QStringLiteral("Status"), 3},
                    {QStringLiteral("Leergewicht"), 1.0},
                    {QStringLiteral("Wiegezeit"), _now - 1 + 90.5 * kSecond}});
        TMeasurementDataModule *m = open();
        LanguageDispatcher dispatcher;
        m->siLangLinked_MeasurementDataModule->setLangDispatcher(&dispatcher);
        dispatcher.LoadAllFromFile(file);
        QCOMPARE(TMeasurementDataModule::strSHOW_SECONDS, QStringLiteral("%ds"));
        dispatcher.setActiveLanguage(2);
        QCOMPARE(TMeasurementDataModule::strMSG_OVERRIDE_EXISTING_VAL,
                 QStringLiteral("Overwrite the values?"));
        QCOMPARE(TMeasurementDataModule::strSHOW_SECONDS, QStringLiteral("%d sec"));
        // A translated format with other placeholders is not used.
        QCOMPARE(TMeasurementDataModule::strSHOW_MINUTES_SECONDS, QStringLiteral("%dm, %ds"));
        QCOMPARE(m->ADOMeasurementDataSetProbename->DisplayLabel(), QStringLiteral("Sample name"));
        QCOMPARE(
            m->MeasurementDataSource->headerData(m->ADOMeasurementDataSetProbename->Index(), Qt::Horizontal)
                .toString(),
            QStringLiteral("Sample name"));
        m->ADOMeasurementDataSet->Edit();
        m->CalculateTime();
        m->ADOMeasurementDataSet->Post();
        QCOMPARE(m->ADOMeasurementDataSetRESTZEIT->AsString(), QStringLiteral("1m, 30s"));
        _clock->set(_nowDateTime.addSecs(50));
        m->ADOMeasurementDataSet->recalculateAll();
        QCOMPARE(m->ADOMeasurementDataSetRESTZEIT->AsString(), QStringLiteral("40 sec"));
        m->AskForOverrideValue(m->ADOMeasurementDataSetLeergewicht);
        QCOMPARE(_messages->questions, QStringList{"Overwrite the values?"});
        m->siLangLinked_MeasurementDataModule->setLangDispatcher(nullptr);
        qunsetenv("XDG_DATA_HOME");
    }

    void gridAdapterFollowsTheDataset() {
        _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("G1")},
                    {QStringLiteral("Status"), 2},
                    {QStringLiteral("Leergewicht"), 7.5},
                    {QStringLiteral("Startzeit"), _now - 0.5 + 0.123 * kSecond}});
        const int second = _db.insert(
            {{QStringLiteral("Barcode_schale"), QStringLiteral("G2")}, {QStringLiteral("Status"), 2}});
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        TMeasurementDataModule *m = open();
        TDataSource *model = m->MeasurementDataSource;
        QCOMPARE(model->columnCount(), 18);
        QCOMPARE(model->headerData(16, Qt::Horizontal).toString(), QStringLiteral("RESTZEIT"));
        const int row =
            m->SelectMeasurementEntry(QStringLiteral("G1")) ? m->ADOMeasurementDataSet->currentRow() : -1;
        QCOMPARE(model->data(model->index(row, m->ADOMeasurementDataSetLeergewicht->Index())).toString(),
                 QStringLiteral("7,500"));
        QVERIFY(!(model->flags(model->index(row, m->ADOMeasurementDataSetRESTZEIT->Index())) &
                  Qt::ItemIsEditable));
        QLocale::setDefault(QLocale::c());
        // Typing into a cell edits the row; moving to another row posts it.
        const int otherRow = 1 - row;
        QVERIFY(model->setData(model->index(otherRow, m->ADOMeasurementDataSetProbename->Index()),
                               QStringLiteral("aus dem Raster")));
        QCOMPARE(model->currentRow(), otherRow);
        QVERIFY(!_db.column(second, "Probename").isValid());
        QVERIFY(model->setCurrentRow(row));
        QCOMPARE(_db.column(second, "Probename").toString(), QStringLiteral("aus dem Raster"));
    }
};

int main(int argc, char *argv[]) {
    useBerlinTime();
    QCoreApplication app(argc, argv);
    return runOnEveryBackend<TestMeasurementStore>(argc, argv);
}

#include "tst_measurementstore.moc"
