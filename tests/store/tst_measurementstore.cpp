// SPDX-License-Identifier: GPL-3.0-or-later
#include "i18n/LanguageDispatcher.h"
#include "i18n/WindowTexts.h"
#include "store/ArchiveFilter.h"
#include "store/MeasurementCalculations.h"
#include "store/MeasurementStore.h"
#include "store/StoreExceptions.h"
#include "store/TextDigest.h"
#include "support/Exceptions.h"
#include "tests/common/ResultCases.h"
#include "tests/common/StoppedServer.h"
#include "tests/store/StoreFixture.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

// The measurement data module on a real database: which rows each list holds, the archive
// query's slots and patterns, the entry operations, the results and the remaining time, and what
// happens when two workstations or the database itself disagree with a post.
class TestMeasurementStore : public QObject {
    Q_OBJECT

public:
    // Each test object works on one backend; the object's name is the class name followed by
    // backendName(backend), so the runs for the different backends carry different names.
    explicit TestMeasurementStore(Backend backend)
        : _backend(backend)
        , _db(backend) {
        setObjectName(QStringLiteral("TestMeasurementStore_") + backendName(backend));
    }

private:
    // Kept so that the cases needing a database server (a restart, a stopped server, a refused
    // login) can skip unless this is Backend::Postgres.
    Backend _backend;
    // The case's own way into the database, beside the store: init creates it afresh, and the
    // cases insert rows, run SQL and read single columns through it to set up rows and to check
    // what was actually written.
    TestDatabase _db;
    // Sunday 29 March 2026, 10:00 in Berlin: a few hours after the switch to summer time.
    const QDateTime _nowDateTime{QDate(2026, 3, 29), QTime(10, 0)};
    // The fixed "now" as an OleDateTime, counted in days with the time as a fraction of a day. Row
    // times are written as _now plus or minus day offsets, for example _now - 1 for a day ago.
    OleDateTime _now = 0;
    // Shared with every store that makeModule builds. Cases make time pass only by calling set on
    // it, so every time the store writes or computes can be predicted.
    std::shared_ptr<FixedClock> _clock;
    // Installed as the message service in init. Cases read its errors and questions to see what
    // the store reported or asked, and preset its answers before a save that might ask.
    std::shared_ptr<ScriptedMessageService> _messages;
    // The store of the current case. It is owned here so that cleanup can destroy it before the
    // message service and the configuration are removed.
    std::unique_ptr<MeasurementStore> _module;

    // A minute and a second as fractions of a day, the unit of OleDateTime: 1/1440 and 1/86400.
    // For example, _now + 2 * kMinute is two minutes after now.
    static constexpr double kMinute = 1.0 / 1440;
    static constexpr double kSecond = 1.0 / 86400;

    // Builds a store on the test database with the fixed clock, opens its connection and then its
    // active list. It does not call updateStrings, so the store's texts stay as init left them
    // until a case asks for them. Two calls give two stores that the cases use as two workstations
    // on one row.
    std::unique_ptr<MeasurementStore> makeModule() {
        auto module = std::make_unique<MeasurementStore>();
        module->setClock(_clock);
        module->setConnectionString(_db.connectionString());
        module->openConnection();
        module->activeModel()->dataSet()->open();
        return module;
    }

    // Replaces the case's store, which destroys any store opened earlier in the same case, and
    // hands out a plain pointer; _module keeps ownership.
    MeasurementStore *open() {
        _module = makeModule();
        return _module.get();
    }

    // fetchAll comes first because a dataset can hold only its first batch of rows (256 in
    // archiveFetchesLazily), and recordCount would miss the rest. The list is sorted as text, so
    // comparisons ignore the dataset's order; for example "B300" sorts before "B4".
    static QStringList barcodes(DataSet *dataSet) {
        dataSet->fetchAll();
        const DataField *field = dataSet->fieldByName(QStringLiteral("Barcode_schale"));
        QStringList result;
        for (int row = 0; row < dataSet->recordCount(); ++row)
            result << dataSet->storedValue(row, field->index()).toString();
        result.sort();
        return result;
    }

    // The archive is closed before its parameters are set and opened again afterwards, so that its
    // query runs with the new values. The slots are from, until, the inclusive ID range, the name
    // pattern and the notes pattern. The seventh slot is left alone because it always carries the
    // sixth one's value.
    static void openArchive(MeasurementStore *m, const QDateTime &from, const QDateTime &until, int idFrom,
                            int idTo, const QString &name, const QString &notes) {
        DataSet *archive = &m->archive();
        archive->close();
        QueryParameters &p = archive->parameters();
        p.setValue(0, from);
        p.setValue(1, until);
        p.setValue(2, idFrom);
        p.setValue(3, idTo);
        p.setValue(4, name);
        p.setValue(5, notes);
        archive->open();
    }

    // The tolerance of 2e-8 days is about 1.7 ms, which allows for rounding when a time is stored,
    // but not for a whole second. A failure names the column, or gives both times as SQL text.
    void expectColumnTime(int id, const QString &column, OleDateTime expected) {
        const QVariant stored = _db.column(id, column);
        QVERIFY2(stored.isValid(), qPrintable(column + QStringLiteral(" is null")));
        QVERIFY2(qAbs(stored.toDouble() - expected) < 2e-8,
                 qPrintable(QStringLiteral("%1: %2 instead of %3")
                                .arg(column, sqlDateTimeText(stored.toDouble()), sqlDateTimeText(expected))));
    }

private slots:
    // Runs before every case, so each case starts from a new database, a clock at _nowDateTime, a
    // new scripted message service and a configuration whose first interval, 0.0625 days, is 90
    // minutes (0.0625 × 1440).
    void init() {
        _now = daysFromDateTime(_nowDateTime);
        _clock = std::make_shared<FixedClock>(_nowDateTime);
        _messages = std::make_shared<ScriptedMessageService>();
        setMessageService(_messages);
        MeasurementStore::setConfigFile(std::make_shared<TestConfig>(0.0625, 1, 1));
        // These texts are static, so they are shared by every store. Clearing them keeps one
        // case's updateStrings from carrying into the next, and
        // remainingTimeWithoutTextsOrConfiguration depends on finding them empty.
        for (QString *text :
             {&MeasurementStore::strMSG_OVERRIDE_EXISTING_VAL, &MeasurementStore::strSHOW_SECONDS,
              &MeasurementStore::strSHOW_MINUTES_SECONDS, &MeasurementStore::strSHOW_HOURS_MINUTES_SECONDS,
              &MeasurementStore::strSHOW_DAYS_HOURS_MINUTES_SECONDS})
            text->clear();
        _db.create();
    }

    // The store goes first, while the message service and the configuration it was built with are
    // still installed. Only then are both removed.
    void cleanup() {
        _module.reset();
        setMessageService(nullptr);
        MeasurementStore::setConfigFile(nullptr);
    }

    // Statuses 0 to 3 belong to the active list and 4, 5 and 300 to the archive, while -1 appears
    // in neither. Startzeit a day ago puts every row inside the archive window of the last year.
    void statusDecidesTheList() {
        for (int status : {-1, 0, 1, 2, 3, 4, 5, 300})
            _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("B%1").arg(status)},
                        {QStringLiteral("Status"), status},
                        {QStringLiteral("Startzeit"), _now - 1}});
        MeasurementStore *m = open();
        QCOMPARE(barcodes(m->activeModel()->dataSet()), QStringList({"B0", "B1", "B2", "B3"}));
        openArchive(m, _nowDateTime.addYears(-1), _nowDateTime.addDays(1), 0, 999999999, "%", "%");
        QCOMPARE(barcodes(&m->archive()), QStringList({"B300", "B4", "B5"}));
    }

    // The seven slots are named "1" to "6", with "6" twice, so one notes pattern fills two places
    // in the query. The query's text is eight lines split at CRLF.
    void archiveQueryHasSevenSlots() {
        MeasurementStore m;
        const QueryParameters &p = m.archive().parameters();
        QCOMPARE(p.count(), 7);
        QStringList names;
        for (int i = 0; i < p.count(); ++i)
            names << p.name(i);
        QCOMPARE(names, QStringList({"1", "2", "3", "4", "5", "6", "6"}));
        QCOMPARE(m.archive().commandText().split(QStringLiteral("\r\n")).size(), 8);
        // Slots 6 and 7 always carry the same value, whichever of them is set.
        m.archive().parameters().setValue(6, QStringLiteral("K%"));
        QCOMPARE(m.archive().parameters().value(5).toString(), QStringLiteral("K%"));
    }

    // The ID bounds are given as indexes into the rows A to E, because the IDs are known only
    // after the inserts. The rows sit on the edges: B a millisecond before midnight, C exactly at
    // midnight of the 13th, D a millisecond after it, and E a millisecond before the 10th.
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
        // The upper bound is inclusive at its exact instant: C, at midnight of the 13th, is
        // listed, while D, one millisecond later, and E, one millisecond before the 10th, are not.
        QTest::newRow("days 10 to 12 include both midnights") << day10 << day13 << -1 << -1 << "%"
                                                              << "%" << QStringList{"A", "B", "C"};
        // Bounds given in the wrong order are not swapped; the window is simply empty.
        QTest::newRow("from after until") << day13 << day10 << -1 << -1 << "%"
                                          << "%" << QStringList{};
        // "Mais%" matches "Mais 1", "Mais 2" and "Mais_3"; rows without a name, or with "Weizen",
        // are left out.
        QTest::newRow("name prefix") << wideFrom << wideUntil << -1 << -1 << "Mais%"
                                     << "%" << QStringList{"A", "D", "E"};
        // The underscore stands for exactly one character: it matches the space in "Mais 1", but
        // "Mais_3" fails on its last character.
        QTest::newRow("underscore is one character") << wideFrom << wideUntil << -1 << -1 << "Mais_1"
                                                     << "%" << QStringList{"A"};
        // Without a wildcard the pattern has to match the whole name, so "Weiz" does not match
        // "Weizen".
        QTest::newRow("no wildcard matches the whole text") << wideFrom << wideUntil << -1 << -1 << "Weiz"
                                                            << "%" << QStringList{};
        // "Kunde%" matches the first notes column of B ("Kunde X") and of C ("Kunde Y").
        QTest::newRow("notes: first block matches") << wideFrom << wideUntil << -1 << -1 << "%"
                                                    << "Kunde%" << QStringList{"B", "C"};
        // "x_z" matches only D's second notes column, "xyz"; D's first notes, "abc", does not
        // match.
        QTest::newRow("notes: second block matches") << wideFrom << wideUntil << -1 << -1 << "%"
                                                     << "x_z" << QStringList{"D"};
        // Indexes 1 and 2 stand for the IDs of B and C; both bounds are included.
        QTest::newRow("id range inclusive") << wideFrom << wideUntil << 1 << 2 << "%"
                                            << "%" << QStringList{"B", "C"};
        QTest::newRow("single id") << wideFrom << wideUntil << 3 << 3 << "%"
                                   << "%" << QStringList{"D"};
    }

    // The IDs are collected in insert order, so an index from the data row picks the matching ID.
    // An index of -1 widens that bound to 0 or to 999999999.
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
        // Null names and notes are placed beside filled ones, so the default "%" patterns are
        // shown to let rows without text through.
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
        MeasurementStore *m = open();
        openArchive(m, from, until, idFrom < 0 ? 0 : ids.at(idFrom), idTo < 0 ? 999999999 : ids.at(idTo),
                    name, notes);
        QCOMPARE(barcodes(&m->archive()), expected);
    }

    // A pattern passes a row only when the row's own text matches it; a missing or empty text
    // passes only a pattern that matches the empty text, such as the default "%". Quotes in a
    // pattern are part of the pattern, never of the query.
    void patternsMatchOnlyTheirField_data() {
        // The expected rows are named after their barcodes. The Null row holds nulls and the Empty
        // row holds empty texts in all three text columns.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{"Empty", "Hofgut1", "Hofgut2", "Meier", "Null", "Quote"};
        QTest::newRow("defaults list every row") << "%"
                                                 << "%" << all;
        // Only Hofgut1 ("Hofgut Probe 3") and Hofgut2 ("Probe 7") contain "Probe"; Hofgut text in
        // a notes column does not count for the name.
        QTest::newRow("name inside the text") << "%Probe%"
                                              << "%" << QStringList{"Hofgut1", "Hofgut2"};
        // Meier's name is exactly "Mais"; no other name equals it.
        QTest::newRow("name exactly") << "Mais"
                                      << "%" << QStringList{"Meier"};
        // "_%" needs at least one character, so both the empty name and the null name fail it.
        QTest::newRow("name of at least one character")
            << "_%"
            << "%" << QStringList{"Hofgut1", "Hofgut2", "Meier", "Quote"};
        // An empty pattern matches only the empty text, and a null name is treated like one, so
        // Empty and Null pass.
        QTest::newRow("empty name pattern: rows without a name") << ""
                                                                 << "%" << QStringList{"Empty", "Null"};
        // Hofgut1 matches through its first notes column ("Hofgut") and Hofgut2 through its second
        // ("Kunde Hofgut").
        QTest::newRow("notes in either block") << "%"
                                               << "%Hofgut%" << QStringList{"Hofgut1", "Hofgut2"};
        QTest::newRow("notes prefix in the second block") << "%"
                                                          << "Auftrag%" << QStringList{"Meier"};
        // "50%" matches "50% Rest": the percent sign matches its own character, and the trailing
        // wildcard covers " Rest".
        QTest::newRow("notes: a percent sign matches itself too") << "%"
                                                                  << "50%" << QStringList{"Quote"};
        // Both patterns must hold: Hofgut1 passes the notes pattern but fails "%Probe 7%".
        QTest::newRow("both patterns") << "%Probe 7%"
                                       << "%Hofgut%" << QStringList{"Hofgut2"};
        // "%'%" finds the apostrophe in "O'Brien", and the query still runs.
        QTest::newRow("a quote is part of the pattern") << "%'%"
                                                        << "%" << QStringList{"Quote"};
        // If pasted into the SQL, these texts would make the condition true for every row. Since
        // they are matched as plain patterns, no row has such a text and nothing is listed.
        QTest::newRow("no injection") << "x' OR '1'='1"
                                      << "%') OR ('1'='1" << QStringList{};
    }

    void patternsMatchOnlyTheirField() {
        QFETCH(QString, name);
        QFETCH(QString, notes);
        QFETCH(QStringList, expected);
        struct Row {
            const char *barcode;
            QVariant name, notes1, notes2;
        };
        const QVariant null;
        const QString empty = QStringLiteral("");
        const Row rows[] = {
            {"Null", null, null, null},
            {"Empty", empty, empty, empty},
            {"Hofgut1", "Hofgut Probe 3", "Hofgut", null},
            {"Hofgut2", "Probe 7", null, "Kunde Hofgut"},
            {"Meier", "Mais", "Kunde Meier", "Auftrag 5"},
            {"Quote", "O'Brien", "50% Rest", null},
        };
        for (const Row &row : rows)
            _db.insert({{QStringLiteral("Barcode_schale"), QString::fromLatin1(row.barcode)},
                        {QStringLiteral("Status"), 4},
                        {QStringLiteral("Startzeit"), _now - 1},
                        {QStringLiteral("Probename"), row.name},
                        {QStringLiteral("Zusatzdaten1"), row.notes1},
                        {QStringLiteral("Zusatzdaten2"), row.notes2}});
        MeasurementStore *m = open();
        // The parameters are filled through ArchiveFilter instead of openArchive: two days back up
        // to now, which covers the rows started a day ago. As in openArchive, the archive is
        // closed before binding and opened after.
        ArchiveFilter filter;
        filter.from = _nowDateTime.addDays(-2);
        filter.until = _nowDateTime;
        filter.namePattern = name;
        filter.notesPattern = notes;
        m->archive().close();
        filter.bindTo(m->archive().parameters());
        m->archive().open();
        QCOMPARE(barcodes(&m->archive()), expected);
    }

    // The 600 inserts are committed together in one transaction. Row i starts two days ago plus i
    // minutes, so all of them fall inside the three-day window and L599 comes last.
    void archiveFetchesLazily() {
        QSqlDatabase db = _db.db();
        db.transaction();
        for (int i = 0; i < 600; ++i)
            _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("L%1").arg(i)},
                        {QStringLiteral("Status"), 4},
                        {QStringLiteral("Startzeit"), _now - 2 + i * kMinute}});
        db.commit();
        MeasurementStore *m = open();
        openArchive(m, _nowDateTime.addDays(-3), _nowDateTime, 0, 999999999, "%", "%");
        DataSet *archive = &m->archive();
        // The first read holds 256 rows, and fetchMore on the model adds another 256, which gives
        // 512.
        QCOMPARE(archive->recordCount(), 256);
        QVERIFY(archive->canFetchMore());
        QCOMPARE(m->archiveModel()->rowCount(), 256);
        QVERIFY(m->archiveModel()->canFetchMore(QModelIndex()));
        m->archiveModel()->fetchMore(QModelIndex());
        QCOMPARE(m->archiveModel()->rowCount(), 512);
        // A search looks at every row, not only at those fetched so far, and reads the rows
        // around the one it finds instead of all before it.
        QVERIFY(archive->locate(QStringLiteral("Barcode_schale"), QStringLiteral("L599")));
        QCOMPARE(m->archiveValue(MeasurementFieldId::Barcode).asString(), QStringLiteral("L599"));
        // L599 is the last row, so reading around it reaches the end: no more can be fetched, yet
        // fewer than 600 rows are held, and the model's row count follows the dataset.
        QVERIFY(archive->recordCount() < 600);
        QVERIFY(!archive->canFetchMore());
        QCOMPARE(m->archiveModel()->rowCount(), archive->recordCount());
    }

    // Each entry operation moves the status one step (1 after creation, 2 after the empty weight,
    // 3 after the wet weight, 4 after the dry weight) and stamps its time from the clock. The
    // barcode is stored with its spaces, as typed.
    void entryOperationsWriteTheirColumns() {
        MeasurementStore *m = open();
        const int id = m->createMeasurement(QStringLiteral(" S-1 "));
        QVERIFY(id > 0);
        QCOMPARE(m->activeValue(MeasurementFieldId::Id).asInteger(), id);
        QCOMPARE(_db.column(id, "Barcode_schale").toString(), QStringLiteral(" S-1 "));
        QCOMPARE(_db.column(id, "Status").toInt(), 1);
        expectColumnTime(id, "Startzeit", _now);
        for (const char *column : {"Leergewicht", "Wiegezeit", "Nassgewicht", "Nasszeit", "Trockengewicht",
                                   "Trockenzeit", "Wassergehalt", "Feuchte", "Trockensubstanz", "Probename"})
            QVERIFY2(!_db.column(id, column).isValid(), column);

        // The clock moves one minute before each weighing, so each time column can be told apart
        // from Startzeit.
        _clock->set(_nowDateTime.addSecs(60));
        QCOMPARE(m->saveEmptyWeight(12.345), WeightSaveOutcome::Saved);
        QCOMPARE(_db.column(id, "Leergewicht").toDouble(), 12.345);
        QCOMPARE(_db.column(id, "Status").toInt(), 2);
        expectColumnTime(id, "Wiegezeit", _now + kMinute);
        QCOMPARE(m->activeValue(MeasurementFieldId::EmptyWeight).displayText(), QStringLiteral("12.345"));

        _clock->set(_nowDateTime.addSecs(120));
        QCOMPARE(m->saveWetWeight(20.5, QStringLiteral("Mais 7")), WeightSaveOutcome::Saved);
        QCOMPARE(_db.column(id, "Nassgewicht").toDouble(), 20.5);
        QCOMPARE(_db.column(id, "Status").toInt(), 3);
        QCOMPARE(_db.column(id, "Probename").toString(), QStringLiteral("Mais 7"));
        expectColumnTime(id, "Nasszeit", _now + 2 * kMinute);

        // With no method given, the dry weight finishes the dish at once; no interval is checked
        // here.
        QCOMPARE(m->saveDryWeight(15.0).outcome, DryWeightSaveResult::Finished);
        QCOMPARE(_db.column(id, "Trockengewicht").toDouble(), 15.0);
        QCOMPARE(_db.column(id, "Status").toInt(), 4);
        // The status is written whatever it was before.
        QCOMPARE(m->saveEmptyWeight(10.0, WeightSource::Balance, RecordedWeight::Replace),
                 WeightSaveOutcome::Saved);
        QCOMPARE(_db.column(id, "Status").toInt(), 2);
        QCOMPARE(_db.column(id, "Trockengewicht").toDouble(), 15.0);
        // The finished row stays in the list until it is reopened.
        QCOMPARE(m->activeModel()->dataSet()->recordCount(), 1);
    }

    // Only active rows (status 2 and 3 here) can be selected; F1, with status 4, cannot.
    void selectFindsActiveRowsOnly() {
        _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("X1")}, {QStringLiteral("Status"), 2}});
        _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("X2")}, {QStringLiteral("Status"), 3}});
        _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("F1")}, {QStringLiteral("Status"), 4}});
        MeasurementStore *m = open();
        QVERIFY(m->selectMeasurement(QStringLiteral("X2")));
        QCOMPARE(m->activeValue(MeasurementFieldId::Barcode).asString(), QStringLiteral("X2"));
        // init cleared this text; by now it holds the German question.
        QCOMPARE(MeasurementStore::strMSG_OVERRIDE_EXISTING_VAL,
                 QStringLiteral("Wollen Sie die bestehenden Werte überschreiben?"));
        // "X" shows that a prefix of a barcode is not enough, and "" that an empty barcode finds
        // nothing. After each failure the current row is still X2.
        for (const char *barcode : {"F1", "X", "", "nope"}) {
            QVERIFY2(!m->selectMeasurement(QString::fromLatin1(barcode)), barcode);
            QCOMPARE(m->activeValue(MeasurementFieldId::Barcode).asString(), QStringLiteral("X2"));
        }
        // A barcode of a finished measurement may be used again.
        m->createMeasurement(QStringLiteral("F1"));
        // Two rows now carry F1: the finished one and the new one.
        QCOMPARE(_db.count(QStringLiteral("Barcode_schale = 'F1'")), 2);
    }

    // The store asks nothing: a recorded weight (also one of 0, which is shown) is kept unless the
    // save is told to replace it.
    void recordedWeightIsKeptUnlessReplaced_data() {
        // A weight of 0 counts as recorded, in the same way as any other stored weight.
        QTest::addColumn<QVariant>("weight");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("saved");
        QTest::newRow("none recorded") << QVariant() << false << true;
        QTest::newRow("zero recorded, kept") << QVariant(0.0) << false << false;
        QTest::newRow("weight recorded, kept") << QVariant(12.5) << false << false;
        QTest::newRow("weight recorded, replaced") << QVariant(12.5) << true << true;
    }

    // One row holds the same weight, or none, in all three weight columns. Each save is then made
    // with the Keep or the Replace choice and is checked against the database and the outcome. The
    // store must never ask a question and must leave the dataset browsing.
    void recordedWeightIsKeptUnlessReplaced() {
        QFETCH(QVariant, weight);
        QFETCH(bool, replace);
        QFETCH(bool, saved);
        const int id = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("O1")},
                                   {QStringLiteral("Status"), 3},
                                   {QStringLiteral("Leergewicht"), weight},
                                   {QStringLiteral("Nassgewicht"), weight},
                                   {QStringLiteral("Trockengewicht"), weight}});
        // The recorded wet weight leaves a sample above any empty weight of the table.
        if (weight.isValid())
            _db.exec(QStringLiteral("UPDATE Measurement SET Nassgewicht = 50 WHERE ID = %1").arg(id));
        MeasurementStore *m = open();
        m->updateStrings();
        QVERIFY(m->selectMeasurement(QStringLiteral("O1")));
        const RecordedWeight recorded = replace ? RecordedWeight::Replace : RecordedWeight::Keep;
        const WeightSaveOutcome expected =
            saved ? WeightSaveOutcome::Saved : WeightSaveOutcome::AlreadyRecorded;
        // Read after the update above, so when a weight is recorded it is the 50, otherwise null.
        const QVariant wetBefore = _db.column(id, "Nassgewicht");

        QCOMPARE(m->saveEmptyWeight(11.0, WeightSource::Balance, recorded), expected);
        QCOMPARE(_db.column(id, "Leergewicht"), saved ? QVariant(11.0) : weight);
        QCOMPARE(m->saveWetWeight(60.0, QStringLiteral("Mais"), WeightSource::Balance, recorded), expected);
        QCOMPARE(_db.column(id, "Nassgewicht"), saved ? QVariant(60.0) : wetBefore);
        const DryWeightSaveResult dry = m->saveDryWeight(20.0, WeightSource::Balance, recorded);
        QCOMPARE(dry.outcome == DryWeightSaveResult::AlreadyRecorded, !saved);
        QCOMPARE(_db.column(id, "Trockengewicht"), saved ? QVariant(20.0) : weight);
        QVERIFY(_messages->questions.isEmpty());
        QCOMPARE(m->activeModel()->dataSet()->state(), DataSetState::Browse);
    }

    // The cases come from the shared result table, so the store is held to the same numbers as the
    // calculation tests.
    void results_data() { addResultCases(); }

    // The results are stored whether or not they are plausible; only the status tells the
    // difference, 4 for plausible and 3 otherwise. QCOMPARE compares the doubles fuzzily.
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
        MeasurementStore *m = open();
        QVERIFY(m->selectMeasurement(QStringLiteral("R1")));
        const DryWeightSaveResult save = m->saveDryWeight(D);
        QCOMPARE(save.waterContent, water);
        QCOMPARE(save.dampness, dampness);
        QCOMPARE(save.dryMatter, dryMatter);
        const bool plausible = save.outcome == DryWeightSaveResult::Finished;
        QCOMPARE(plausible, save.problems.isEmpty());
        QCOMPARE(_db.column(id, "Status").toInt(), plausible ? 4 : 3);
        QCOMPARE(_db.column(id, "Wassergehalt").toDouble(), water);
        QCOMPARE(_db.column(id, "Feuchte").toDouble(), dampness);
        QCOMPARE(_db.column(id, "Trockensubstanz").toDouble(), dryMatter);
        QVERIFY(_messages->errors.isEmpty());
    }

    // The status moves from 1 to 2 to 3 while the saves succeed. A wet save refused by the
    // database leaves the status, the weight and the shown row as they were.
    void saveEmptyAndWetWeight() {
        const int id = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("S1")},
                                   {QStringLiteral("Status"), 1},
                                   {QStringLiteral("Startzeit"), _now - 1}});
        MeasurementStore *m = open();
        QVERIFY(m->selectMeasurement(QStringLiteral("S1")));
        QCOMPARE(m->saveEmptyWeight(10.0), WeightSaveOutcome::Saved);
        QCOMPARE(_db.column(id, "Leergewicht").toDouble(), 10.0);
        QCOMPARE(_db.column(id, "Status").toInt(), 2);
        expectColumnTime(id, "Wiegezeit", _now);
        // A sample name the column cannot hold refuses the whole save: no wet weight without it.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m->saveWetWeight(20.0, QString(256, QLatin1Char('x'))));
        QVERIFY(!_db.column(id, "Nassgewicht").isValid());
        QCOMPARE(_db.column(id, "Status").toInt(), 2);
        QVERIFY(m->activeValue(MeasurementFieldId::WetWeight).isNull());
        QCOMPARE(m->activeModel()->dataSet()->state(), DataSetState::Browse);
        QCOMPARE(m->saveWetWeight(20.0, QStringLiteral("Mais 7")), WeightSaveOutcome::Saved);
        QCOMPARE(_db.column(id, "Nassgewicht").toDouble(), 20.0);
        QCOMPARE(_db.column(id, "Probename").toString(), QStringLiteral("Mais 7"));
        QCOMPARE(_db.column(id, "Status").toInt(), 3);
        // A recorded weight is overwritten only when the save is told to.
        QCOMPARE(m->saveWetWeight(21.0, QStringLiteral("anders")), WeightSaveOutcome::AlreadyRecorded);
        QCOMPARE(_db.column(id, "Nassgewicht").toDouble(), 20.0);
        QCOMPARE(_db.column(id, "Probename").toString(), QStringLiteral("Mais 7"));
        QCOMPARE(
            m->saveWetWeight(21.0, QStringLiteral("anders"), WeightSource::Balance, RecordedWeight::Replace),
            WeightSaveOutcome::Saved);
        QCOMPARE(_db.column(id, "Nassgewicht").toDouble(), 21.0);
        QCOMPARE(_db.column(id, "Probename").toString(), QStringLiteral("anders"));
        QVERIFY(_messages->questions.isEmpty());
    }

    // The wet step refuses a wet weight that leaves no sample: the dry step could only divide by
    // zero or compute a wrong result from it.
    void wetWeightNotAboveEmptyIsRefused_data() {
        QTest::addColumn<QVariant>("empty");
        QTest::addColumn<double>("wet");
        QTest::newRow("equal") << QVariant(10.0) << 10.0;
        QTest::newRow("below") << QVariant(10.0) << 9.5;
        QTest::newRow("no empty weight, nothing on the balance") << QVariant() << 0.0;
    }

    // The refusal comes before anything is written: no wet weight, no sample name, the status
    // unchanged, and no question asked.
    void wetWeightNotAboveEmptyIsRefused() {
        QFETCH(QVariant, empty);
        QFETCH(double, wet);
        QVariantMap row{{QStringLiteral("Barcode_schale"), QStringLiteral("W1")},
                        {QStringLiteral("Status"), 2}};
        if (empty.isValid())
            row.insert(QStringLiteral("Leergewicht"), empty);
        const int id = _db.insert(row);
        MeasurementStore *m = open();
        QVERIFY(m->selectMeasurement(QStringLiteral("W1")));
        try {
            m->saveWetWeight(wet, QStringLiteral("Mais"));
            QFAIL("an impossible wet weight was saved");
        } catch (const WeighingRefusedError &refused) {
            QCOMPARE(
                refused.message(),
                QStringLiteral("Das Nassgewicht ist nicht größer als das Leergewicht: In der Schale liegt "
                               "keine Probe. Es wurde nichts gespeichert; bitte die Probe einfüllen und "
                               "erneut wiegen."));
        }
        QVERIFY(!_db.column(id, "Nassgewicht").isValid());
        QVERIFY(!_db.column(id, "Probename").isValid());
        QCOMPARE(_db.column(id, "Status").toInt(), 2);
        QCOMPARE(m->activeModel()->dataSet()->state(), DataSetState::Browse);
        QVERIFY(_messages->questions.isEmpty());
        // A sample on the dish is taken.
        QCOMPARE(m->saveWetWeight(empty.toDouble() + 0.001, QStringLiteral("Mais")),
                 WeightSaveOutcome::Saved);
        QCOMPARE(_db.column(id, "Status").toInt(), 3);
    }

    // The row is 10 g empty. With a 20 g wet weight and 15 g dry, 5 g of water in a 10 g sample
    // gives 50; 5 g of water against 5 g of dry mass gives 100; 5 g of dry mass in 10 g gives 50.
    // These are the three result columns in order.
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
        // The results of a 25 g dry weight: -5 g of water in a 10 g sample gives -50, -5 g against
        // 15 g of dry mass gives -100/3, and 15 g of dry mass in 10 g gives 150. The implausible
        // row expects these, and the earlier row is seeded with them.
        const QVariantList earlier{-50.0, -100.0 / 3, 150.0};
        QTest::newRow("plausible: finished")
            << 20.0 << QVariant() << 15.0 << int(DryWeightSaveResult::Finished) << 4
            << QVariantList{50.0, 100.0, 50.0} << 0 << QStringList{};
        QTest::newRow("sample gained weight: kept unfinished")
            << 20.0 << QVariant() << 25.0 << int(DryWeightSaveResult::Implausible) << 3 << earlier << 2
            << QStringList{};
        // 5 g dry under a 10 g dish: 15 g of water in 10 g gives 150, 15 g against -5 g gives
        // -300, and -5 g in 10 g gives -50.
        QTest::newRow("dry below empty: kept unfinished")
            << 20.0 << QVariant() << 5.0 << int(DryWeightSaveResult::Implausible) << 3
            << QVariantList{150.0, -300.0, -50.0} << 3 << QStringList{};
        // Equal to the empty weight, the dry mass would be 0, and the second result would divide
        // by it.
        QTest::newRow("dry equals empty: nothing written")
            << 20.0 << QVariant() << 10.0 << int(DryWeightSaveResult::EqualToEmptyWeight) << 3 << none << 0
            << QStringList{
                   "Das Trockengewicht ist gleich dem Leergewicht. Es wurde nichts gespeichert; bitte die "
                   "Probe erneut wiegen."};
        // The row starts with the earlier 25 g attempt and its results, and the refused weighing
        // leaves all of them in place.
        QTest::newRow("dry equals empty after an implausible attempt: row kept as it was")
            << 20.0 << QVariant(25.0) << 10.0 << int(DryWeightSaveResult::EqualToEmptyWeight) << 3 << earlier
            << 0
            << QStringList{
                   "Das Trockengewicht ist gleich dem Leergewicht. Es wurde nichts gespeichert; bitte die "
                   "Probe erneut wiegen."};
        // No result can be computed without a wet sample: nothing is written, and the message says
        // why in plain words.
        const QStringList noSample{
            "Das Nassgewicht dieser Messung ist nicht größer als ihr Leergewicht; daraus lässt sich kein "
            "Ergebnis berechnen. Es wurde nichts gespeichert; bitte das Nassgewicht neu wiegen."};
        // A wet weight equal to the empty one (10 g) leaves no sample to relate the results to.
        QTest::newRow("nothing weighed in: nothing written")
            << 10.0 << QVariant() << 8.0 << int(DryWeightSaveResult::NothingWeighedIn) << 3 << none << 0
            << noSample;
        QTest::newRow("nothing weighed in, dry equals empty: nothing written")
            << 10.0 << QVariant() << 10.0 << int(DryWeightSaveResult::NothingWeighedIn) << 3 << none << 0
            << noSample;
        QTest::newRow("wet below empty: nothing written, no wrong result")
            << 8.0 << QVariant() << 9.0 << int(DryWeightSaveResult::NothingWeighedIn) << 3 << none << 0
            << noSample;
    }

    // The row is built from the data, with an earlier dry weight and its results only when the
    // data gives one. The answer true is queued for any question the save might ask.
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
        MeasurementStore *m = open();
        QVERIFY(m->selectMeasurement(QStringLiteral("T1")));
        _messages->answers = {true};
        const DryWeightSaveResult save = m->saveDryWeight(D);
        QCOMPARE(int(save.outcome), outcome);
        QCOMPARE(save.problems.size(), problems);
        QCOMPARE(_messages->errors, errors);
        QCOMPARE(_db.column(id, "Status").toInt(), status);
        // Only outcomes that refuse or keep the recorded weight leave Trockengewicht and
        // Trockenzeit as they were; every other outcome writes D and a time.
        const bool written = outcome != DryWeightSaveResult::EqualToEmptyWeight &&
                             outcome != DryWeightSaveResult::NothingWeighedIn &&
                             outcome != DryWeightSaveResult::AlreadyRecorded;
        QCOMPARE(_db.column(id, "Trockengewicht"), written ? QVariant(D) : earlierDry);
        QCOMPARE(_db.column(id, "Trockenzeit").isValid(), written);
        const char *columns[] = {"Wassergehalt", "Feuchte", "Trockensubstanz"};
        for (int i = 0; i < 3; ++i) {
            const QVariant stored = _db.column(id, columns[i]);
            QCOMPARE(stored.isValid(), results.at(i).isValid());
            if (stored.isValid())
                QVERIFY2(qAbs(stored.toDouble() - results.at(i).toDouble()) < 1e-9, columns[i]);
        }
        // A save that writes nothing is refused before any question.
        if (!written)
            QVERIFY(_messages->questions.isEmpty() || outcome == DryWeightSaveResult::AlreadyRecorded);
        QCOMPARE(m->activeModel()->dataSet()->state(), DataSetState::Browse);
    }

    // A weighing redone under a recorded dry weight: the results stored beside it follow the new
    // weights in the same write, the status stays; a redo that leaves no result writes nothing.
    void redoRecomputesTheResults_data() {
        QTest::addColumn<bool>("wet");
        QTest::addColumn<double>("weight");
        QTest::addColumn<bool>("refused");
        // The row: empty 10, wet 20, dry 9 (below the empty dish: implausible, status 3).
        QTest::newRow("empty again, lighter") << false << 8.0 << false;
        QTest::newRow("empty again, heavier") << false << 8.5 << false;
        QTest::newRow("wet again") << true << 30.0 << false;
        // An empty weight equal to the dry weight would give a dry mass of 0, and one above the
        // wet weight would leave no sample; both are refused.
        QTest::newRow("empty again, equal to the dry weight") << false << 9.0 << true;
        QTest::newRow("empty again, above the wet weight") << false << 21.0 << true;
        QTest::newRow("wet again, below the empty weight") << true << 9.5 << true;
    }

    // The seeded results are computed by the same calculation functions that the checks use.
    // waterContentInPercent returns an optional value, which is dereferenced because these weights
    // give one.
    void redoRecomputesTheResults() {
        QFETCH(bool, wet);
        QFETCH(double, weight);
        QFETCH(bool, refused);
        const double E = 10.0, W = 20.0, D = 9.0;
        const int id = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("RD1")},
                                   {QStringLiteral("Status"), 3},
                                   {QStringLiteral("Leergewicht"), E},
                                   {QStringLiteral("Nassgewicht"), W},
                                   {QStringLiteral("Probename"), QStringLiteral("Mais")},
                                   {QStringLiteral("Trockengewicht"), D},
                                   {QStringLiteral("Wassergehalt"), *waterContentInPercent(E, W, D)},
                                   {QStringLiteral("Feuchte"), dampnessInPercent(E, W, D)},
                                   {QStringLiteral("Trockensubstanz"), dryMatterInPercent(E, W, D)}});
        MeasurementStore *m = open();
        m->updateStrings();
        QVERIFY(m->selectMeasurement(QStringLiteral("RD1")));
        bool wasRefused = false;
        try {
            if (wet)
                m->redoWetWeight(weight, QStringLiteral("Mais"), WeightSource::Balance);
            else
                m->redoEmptyWeight(weight, WeightSource::Balance);
        } catch (const WeighingRefusedError &) {
            wasRefused = true;
        }
        QCOMPARE(wasRefused, refused);
        // A refused redo keeps both 10 and 20. Otherwise only the weight that was redone changes.
        const double newE = wet || refused ? E : weight;
        const double newW = wet && !refused ? weight : W;
        QCOMPARE(_db.column(id, "Leergewicht").toDouble(), newE);
        QCOMPARE(_db.column(id, "Nassgewicht").toDouble(), newW);
        QCOMPARE(_db.column(id, "Trockengewicht").toDouble(), D);
        QCOMPARE(_db.column(id, "Status").toInt(), 3);
        const struct {
            const char *column;
            double expected;
        } results[] = {{"Wassergehalt", *waterContentInPercent(newE, newW, D)},
                       {"Feuchte", dampnessInPercent(newE, newW, D)},
                       {"Trockensubstanz", dryMatterInPercent(newE, newW, D)}};
        for (const auto &result : results) {
            const double stored = _db.column(id, result.column).toDouble();
            QVERIFY2(qAbs(stored - result.expected) < 1e-9, qPrintable(QStringLiteral("%1: %2 instead of %3")
                                                                           .arg(QLatin1String(result.column))
                                                                           .arg(stored)
                                                                           .arg(result.expected)));
            // The row shown holds what the database holds.
            QVERIFY(qAbs(m->activeModel()->dataSet()->fieldByName(QLatin1String(result.column))->asFloat() -
                         stored) < 1e-9);
        }
        QCOMPARE(m->activeModel()->dataSet()->state(), DataSetState::Browse);
    }

    // The configuration gives 90 minutes from Startzeit for status 2 and one day for status 3
    // (from Wiegezeit) and status 4 (from Nasszeit). Seconds are cut, not rounded. For status 2,
    // 90 min - 29 min 29.5 s = 60 min 30.5 s, shown as "1h, 0m, 30s".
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
        // 90 min - 120 min 15.5 s = -30 min 15.5 s, shown as "-30m, 15s".
        QTest::newRow("2: overdue") << 2 << "Startzeit" << -(120 * kMinute + 15.5 * kSecond) << "Nassgewicht"
                                    << "-30m, 15s";
        // Wiegezeit lies 2 h 3 min 4.5 s ahead, and one day on top of that gives "1d, 2h, 3m, 4s".
        QTest::newRow("3: days") << 3 << "Wiegezeit" << (2.0 / 24 + 3 * kMinute + 4.5 * kSecond)
                                 << "Trockengewicht"
                                 << "1d, 2h, 3m, 4s";
        // Nasszeit was 12 h ago less 10.5 s, so one day after it is 12 h 10.5 s from now.
        QTest::newRow("4: counts from the wet weight")
            << 4 << "Nasszeit" << (-0.5 + 10.5 * kSecond) << "Fertig"
            << "12h, 0m, 10s";
        QTest::newRow("other status") << 7 << "Startzeit" << -1.0 << ""
                                      << "0s";
    }

    // The command text is replaced so that the list reads every row, including statuses 4 and 7,
    // which the active list leaves out. The clock is then put back two seconds, so after
    // calculateTime and post every remaining time other than "0s" reads two seconds more.
    void remainingTime() {
        QFETCH(int, status);
        QFETCH(QString, column);
        QFETCH(double, offset);
        QFETCH(QString, nextStep);
        QFETCH(QString, remaining);
        _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("T1")},
                    {QStringLiteral("Status"), status},
                    {column, _now + offset}});
        MeasurementStore *m = open();
        m->updateStrings();
        m->activeModel()->dataSet()->close();
        m->activeModel()->dataSet()->setCommandText(QStringLiteral("select * from Measurement"));
        // Computed by the calculation handler when the rows are read ...
        m->activeModel()->dataSet()->open();
        QCOMPARE(m->nextStep().asString(), nextStep);
        QCOMPARE(m->remainingTime().asString(), remaining);
        // ... and by the timer's edit, calculateTime and post.
        _clock->set(_nowDateTime.addSecs(-2));
        m->activeModel()->dataSet()->edit();
        m->calculateTime();
        QVERIFY(m->activeModel()->dataSet()->state() == DataSetState::Edit);
        m->activeModel()->dataSet()->post();
        if (remaining != QLatin1String("0s"))
            QVERIFY(m->remainingTime().asString() != remaining);
    }

    // The row started a day ago with 90 minutes to wait, so it is overdue.
    void remainingTimeWithoutTextsOrConfiguration() {
        _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("T2")},
                    {QStringLiteral("Status"), 2},
                    {QStringLiteral("Startzeit"), _now - 1}});
        MeasurementStore *m = open();
        // Before the first updateStrings the formats are empty: only the sign is left.
        QCOMPARE(m->remainingTime().asString(), QStringLiteral("-"));
        QCOMPARE(m->nextStep().asString(), QStringLiteral("Nassgewicht"));
        // Without a configuration, updateStrings and a fresh read leave both calculated fields
        // null.
        MeasurementStore::setConfigFile(nullptr);
        m->updateStrings();
        m->activeModel()->dataSet()->close();
        m->activeModel()->dataSet()->open();
        QVERIFY(m->remainingTime().isNull());
        QVERIFY(m->nextStep().isNull());
    }

    // Startzeit was one minute ago, so after three one-second ticks 90 min - 1 min - 3 s = 88 min
    // 57 s remain. Each tick edits, calculates and posts only the calculated fields, so nothing is
    // sent and the other workstation's name stays.
    void timerTickWritesNothing() {
        const int id = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("W1")},
                                   {QStringLiteral("Status"), 2},
                                   {QStringLiteral("Startzeit"), _now - kMinute}});
        MeasurementStore *m = open();
        m->updateStrings();
        // Another workstation changes the row meanwhile; a tick that writes nothing cannot clash.
        _db.exec(QStringLiteral("UPDATE Measurement SET Probename = 'von B' WHERE ID = %1").arg(id));
        for (int tick = 1; tick <= 3; ++tick) {
            _clock->set(_nowDateTime.addSecs(tick));
            m->activeModel()->dataSet()->edit();
            m->calculateTime();
            m->activeModel()->dataSet()->post();
        }
        QCOMPARE(m->remainingTime().asString(), QStringLiteral("1h, 28m, 57s"));
        QCOMPARE(_db.column(id, "Probename").toString(), QStringLiteral("von B"));
    }

    // A header click on Restzeit orders the dishes by the time left, not by its text, in both
    // directions, and the order follows the clock as the times count on.
    void remainingTimeSortsByTheTimeLeft() {
        // In the expected texts, "ten minutes" has 10 min 0.5 s left and shows "10m, 0s", while
        // "just under ten" has 9 min 59.5 s and shows "9m, 59s". Sorted as text, "9m" would come
        // after "10m" and "1d".
        const double second = kMinute / 60;
        const double half = second / 2; // keeps the shown seconds clear of a rounding edge
        // Every row starts three days ago unless timeField is Startzeit itself, in which case the
        // expected texts count from the time given.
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
        MeasurementStore *m = open();
        m->updateStrings();
        DataSet *active = m->activeModel()->dataSet();
        active->recalculateAll(); // in the texts just set
        // Each row is read as barcode=remaining time, through the column indexes of the two
        // fields.
        const auto shown = [active, m] {
            QStringList rows;
            for (int row = 0; row < active->recordCount(); ++row)
                rows << active->storedValue(row, m->activeValue(MeasurementFieldId::Barcode).index())
                                .toString() +
                            QLatin1Char('=') +
                            active->storedValue(row, m->remainingTime().index()).toString();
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
        // After 11 minutes, "ten minutes" has -59.5 s and "just under ten" has -1 min 0.5 s, so
        // both fall below the 0 s row; "a day" has 23 h 49 min 0.5 s left.
        _clock->set(_nowDateTime.addSecs(11 * 60));
        active->recalculateAll();
        QCOMPARE(shown(), QStringList({"overdue=-1h, 11m, 0s", "just under ten=-1m, 0s", "ten minutes=-59s",
                                       "nothing to wait for=0s", "a day=23h, 49m, 0s"}));
    }

    // Both stores read C1 before either writes. A's save changes the row, so B's save no longer
    // matches the row as B read it and is refused with a message about the other workstation.
    void twoWorkstationsUpdateOneRow() {
        const int id = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("C1")},
                                   {QStringLiteral("Status"), 1},
                                   {QStringLiteral("Startzeit"), _now - kMinute}});
        std::unique_ptr<MeasurementStore> a = makeModule();
        std::unique_ptr<MeasurementStore> b = makeModule();
        QVERIFY(a->selectMeasurement(QStringLiteral("C1")));
        QVERIFY(b->selectMeasurement(QStringLiteral("C1")));
        QCOMPARE(a->saveEmptyWeight(11.0), WeightSaveOutcome::Saved);
        try {
            b->saveEmptyWeight(12.0);
            QFAIL("the second post overwrote the first");
        } catch (const DatabaseError &error) {
            QVERIFY2(error.message().contains(QStringLiteral("anderen Arbeitsplatz")),
                     qPrintable(error.message()));
        }
        QCOMPARE(_db.column(id, "Leergewicht").toDouble(), 11.0);
        // B's row shows what it read, not the weight it failed to write, and no edit lingers.
        QVERIFY(b->activeValue(MeasurementFieldId::EmptyWeight).isNull());
        QCOMPARE(b->activeModel()->dataSet()->state(), DataSetState::Browse);
        // A pending note typed at B fails the same way and stays pending: nothing typed is lost.
        b->activeModel()->dataSet()->edit();
        b->editableActiveField(MeasurementFieldId::Note1)->setAsString(QStringLiteral("Notiz B"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, b->activeModel()->dataSet()->post());
        QCOMPARE(b->activeModel()->dataSet()->state(), DataSetState::Edit);
        QCOMPARE(b->activeValue(MeasurementFieldId::Note1).asString(), QStringLiteral("Notiz B"));
        QVERIFY(!_db.column(id, "Zusatzdaten1").isValid());
        // After reopening, B works on the current row again.
        b->activeModel()->dataSet()->cancel();
        b->activeModel()->dataSet()->close();
        b->activeModel()->dataSet()->open();
        QVERIFY(b->selectMeasurement(QStringLiteral("C1")));
        QCOMPARE(b->activeValue(MeasurementFieldId::EmptyWeight).asFloat(), 11.0);
        // Having read A's 11, B meets a recorded weight and has to replace it explicitly.
        QCOMPARE(b->saveEmptyWeight(12.0), WeightSaveOutcome::AlreadyRecorded);
        QCOMPARE(b->saveEmptyWeight(12.0, WeightSource::Balance, RecordedWeight::Replace),
                 WeightSaveOutcome::Saved);
        QCOMPARE(_db.column(id, "Leergewicht").toDouble(), 12.0);
    }

    // A long note is compared by the digest the database computes of it, not carried whole: an
    // unchanged one lets a post through, and another workstation's change of it (one character,
    // the length kept) is still seen. Non-ASCII text digests alike on both sides.
    void longNoteChangedElsewhereIsSeen() {
        // The note mixes umlauts, the euro sign and an emoji with 200000 plain characters, so the
        // database's digest and textDigest must agree on non-ASCII text of that length.
        const QString head = QStringLiteral("Protokoll äöüß € 😀 ");
        const QString note = head + QString(200000, QLatin1Char('x'));
        const int id = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("L1")},
                                   {QStringLiteral("Status"), 2},
                                   {QStringLiteral("Startzeit"), _now - kMinute},
                                   {QStringLiteral("Zusatzdaten1"), note}});
        MeasurementStore *b = open();
        QVERIFY(b->selectMeasurement(QStringLiteral("L1")));
        QSqlQuery digest(b->connection().database());
        // The expression is SQL that computes the column's digest in the database; it is empty if
        // the database computes none.
        const QString expression = b->connection().textDigestExpression(QStringLiteral("Zusatzdaten1"));
        QVERIFY2(!expression.isEmpty(), "the database computes no digest");
        QVERIFY(
            digest.exec(QStringLiteral("SELECT %1 FROM Measurement WHERE ID = %2").arg(expression).arg(id)));
        QVERIFY(digest.next());
        QCOMPARE(digest.value(0).toString(), textDigest(note));
        digest.finish();

        b->activeModel()->dataSet()->edit();
        b->editableActiveField(MeasurementFieldId::Note2)->setAsString(QStringLiteral("B"));
        b->activeModel()->dataSet()->post();
        QCOMPARE(_db.column(id, "Zusatzdaten2").toString(), QStringLiteral("B"));
        QCOMPARE(_db.column(id, "Zusatzdaten1").toString(), note);
        QCOMPARE(b->activeValue(MeasurementFieldId::Note1).asString(), note);

        QString changed = note;
        // Index 100000 lies inside the run of x's. The length stays the same, so only the content
        // tells the difference.
        changed[100000] = QLatin1Char('y');
        _db.exec(
            QStringLiteral("UPDATE Measurement SET Zusatzdaten1 = '%1' WHERE ID = %2").arg(changed).arg(id));
        b->activeModel()->dataSet()->edit();
        b->editableActiveField(MeasurementFieldId::Note2)->setAsString(QStringLiteral("B2"));
        try {
            b->activeModel()->dataSet()->post();
            QFAIL("the post overwrote another workstation's change of the long note");
        } catch (const DatabaseError &error) {
            QCOMPARE(error.fault(), DatabaseFault::Changed);
        }
        QCOMPARE(_db.column(id, "Zusatzdaten2").toString(), QStringLiteral("B"));
        QCOMPARE(_db.column(id, "Zusatzdaten1").toString(), changed);
        b->activeModel()->dataSet()->cancel();
    }

    // A change refused because another workstation changed the row is reported once as such and
    // stays pending; the store asks nobody. The question lists the change, which is dropped only
    // when the window says so, and reloading or closing always works.
    void refusedChangeIsReportedOnce() {
        // The first refusal returns ChangedElsewhere. The same change posted again, here across
        // ten edit/calculateTime/post rounds, returns StillRefused without writing, and the user's
        // note stays in the row.
        const int id = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("R1")},
                                   {QStringLiteral("Status"), 2},
                                   {QStringLiteral("Startzeit"), _now - kMinute}});
        MeasurementStore *b = open();
        QVERIFY(b->selectMeasurement(QStringLiteral("R1")));
        b->activeModel()->dataSet()->edit();
        b->editableActiveField(MeasurementFieldId::Note1)->setAsString(QStringLiteral("Notiz B"));
        _db.exec(QStringLiteral("UPDATE Measurement SET Zusatzdaten1 = 'von A' WHERE ID = %1").arg(id));

        QCOMPARE(b->postActiveRow(), RowPostOutcome::ChangedElsewhere);
        for (int save = 0; save < 10; ++save) {
            b->activeModel()->dataSet()->edit();
            b->calculateTime();
            QCOMPARE(b->postActiveRow(), RowPostOutcome::StillRefused);
        }
        const QString question = b->changedRowQuestion();
        QVERIFY2(question.contains(QLatin1String("anderen Arbeitsplatz")), qPrintable(question));
        QVERIFY2(question.contains(QLatin1String("Notiz B")), qPrintable(question));
        QCOMPARE(b->activeValue(MeasurementFieldId::Note1).asString(), QStringLiteral("Notiz B"));
        QCOMPARE(_db.column(id, "Zusatzdaten1").toString(), QStringLiteral("von A"));

        // Another change of the user's is tried again; switching tabs tries the same one again and
        // keeps the list as it is.
        b->editableActiveField(MeasurementFieldId::Note1)->setAsString(QStringLiteral("Notiz B2"));
        // A new change counts as a new attempt, and it is reported as ChangedElsewhere once more.
        // A reload with the change pending returns the same outcome and leaves the note as typed.
        QCOMPARE(b->postActiveRow(), RowPostOutcome::ChangedElsewhere);
        QCOMPARE(b->reloadActiveList(), RowPostOutcome::ChangedElsewhere);
        QCOMPARE(b->activeValue(MeasurementFieldId::Note1).asString(), QStringLiteral("Notiz B2"));
        // Dropping the change reads the row again, which shows A's note. Neither the store nor
        // dropChangeAndReload asks anything, and no error goes to the message service.
        b->dropChangeAndReload();
        QVERIFY(_messages->questions.isEmpty());
        QCOMPARE(b->activeModel()->dataSet()->state(), DataSetState::Browse);
        QCOMPARE(b->activeValue(MeasurementFieldId::Barcode).asString(), QStringLiteral("R1"));
        QCOMPARE(b->activeValue(MeasurementFieldId::Note1).asString(), QStringLiteral("von A"));
        QVERIFY(_messages->errors.isEmpty());

        // A refused change at the end of the run is shown once and the lists close.
        b->activeModel()->dataSet()->edit();
        b->editableActiveField(MeasurementFieldId::Note2)->setAsString(QStringLiteral("zuletzt"));
        _db.exec(QStringLiteral("UPDATE Measurement SET Zusatzdaten1 = 'wieder A' WHERE ID = %1").arg(id));
        // closeLists closes even with a refused change pending. The one error it reports quotes
        // the change ("zuletzt"), and Zusatzdaten2 is never written.
        b->closeLists();
        QVERIFY(!b->activeModel()->dataSet()->active());
        QCOMPARE(_messages->errors.size(), 1);
        QVERIFY2(_messages->errors.first().contains(QLatin1String("zuletzt")),
                 qPrintable(_messages->errors.first()));
        QVERIFY(!_db.column(id, "Zusatzdaten2").isValid());
    }

    // Any other refusal goes to the caller once; the same change is not posted at every tick.
    void otherRefusalIsReportedOnce() {
        // A sample name of 300 characters is refused by the database. The first attempt throws;
        // the following posts of the same change return StillRefused without throwing, and a
        // shorter name posts.
        const int id = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("R2")},
                                   {QStringLiteral("Status"), 2},
                                   {QStringLiteral("Startzeit"), _now - kMinute}});
        MeasurementStore *m = open();
        m->activeModel()->dataSet()->edit();
        m->editableActiveField(MeasurementFieldId::SampleName)->setAsString(QString(300, QLatin1Char('p')));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m->postActiveRow());
        for (int save = 0; save < 5; ++save)
            QCOMPARE(m->postActiveRow(), RowPostOutcome::StillRefused);
        QVERIFY(_messages->questions.isEmpty());
        m->editableActiveField(MeasurementFieldId::SampleName)->setAsString(QStringLiteral("kurz"));
        QCOMPARE(m->postActiveRow(), RowPostOutcome::Saved);
        QCOMPARE(_db.column(id, "Probename").toString(), QStringLiteral("kurz"));
    }

    // Neither store sees Z9 when it looks. A's creation comes first, so B's creation fails as a
    // duplicate. B's list holds nothing afterwards, and the database has one Z9.
    void twoWorkstationsCreateTheSameBarcode() {
        std::unique_ptr<MeasurementStore> a = makeModule();
        std::unique_ptr<MeasurementStore> b = makeModule();
        QVERIFY(!a->selectMeasurement(QStringLiteral("Z9")));
        QVERIFY(!b->selectMeasurement(QStringLiteral("Z9")));
        a->createMeasurement(QStringLiteral("Z9"));
        try {
            b->createMeasurement(QStringLiteral("Z9"));
            QFAIL("a second active measurement got the same barcode");
        } catch (const DatabaseError &error) {
            QCOMPARE(int(error.fault()), int(DatabaseFault::Duplicate));
            QCOMPARE(error.message(), QStringLiteral("Barcode existiert bereits."));
        }
        QCOMPARE(b->activeModel()->dataSet()->recordCount(), 0);
        QCOMPARE(b->activeModel()->dataSet()->state(), DataSetState::Browse);
        QCOMPARE(_db.count(QStringLiteral("Barcode_schale = 'Z9'")), 1);
    }

    // The server restarts while the program runs: the next operation connects again and the list
    // reloads; while the server is away, one plain message per action and nothing typed is lost.
    void serverRestartsWhileRunning() {
        // pg_terminate_backend ends every session other than the test's own, including the store's
        // connection, so the save shows that the store connects again by itself.
        if (_backend != Backend::Postgres)
            QSKIP("a server connection only");
        const int id = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("P1")},
                                   {QStringLiteral("Status"), 1},
                                   {QStringLiteral("Startzeit"), _now - kMinute}});
        MeasurementStore *m = open();
        m->updateStrings();
        QVERIFY(m->selectMeasurement(QStringLiteral("P1")));
        // The server ends every other session, as a restart does.
        _db.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                                "current_database() AND pid <> pg_backend_pid()"));
        QCOMPARE(m->saveEmptyWeight(11.0), WeightSaveOutcome::Saved);
        QCOMPARE(_db.column(id, "Leergewicht").toDouble(), 11.0);
        // The next command reads the list again.
        _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("P2")}, {QStringLiteral("Status"), 1}});
        QVERIFY(m->selectMeasurement(QStringLiteral("P1")));
        QCOMPARE(m->activeModel()->dataSet()->recordCount(), 2);
        QCOMPARE(m->activeValue(MeasurementFieldId::Barcode).asString(), QStringLiteral("P1"));

        StoppedServer server;
        if (!server.available())
            QSKIP("QUARVEL_TEST_PG_STOP/START are not set (scripts/with-postgres.sh sets them)");
        {
            // The test's own connection is closed before the server stops and is opened again
            // after it starts.
            QSqlDatabase check = _db.db();
            check.close();
        }
        QVERIFY(server.stop());
        // A note typed meanwhile stays pending; the save tells once that the server is away.
        m->activeModel()->dataSet()->edit();
        m->editableActiveField(MeasurementFieldId::Note1)->setAsString(QStringLiteral("offline getippt"));
        try {
            m->postActiveRow();
            QFAIL("a post without a server passed");
        } catch (const DatabaseError &error) {
            QCOMPARE(int(error.fault()), int(DatabaseFault::ConnectionLost));
            QVERIFY2(error.message().startsWith(QLatin1String("Keine Verbindung zum Datenbankserver.")),
                     qPrintable(error.message()));
            // Said once, then what the server's library said.
            QVERIFY2(error.message().count(QLatin1String("Nichts Eingegebenes geht verloren")) == 1,
                     qPrintable(error.message()));
        }
        // Further posts of the pending note do not repeat the message; they return StillRefused,
        // and the note stays in the row.
        for (int save = 0; save < 3; ++save)
            QCOMPARE(m->postActiveRow(), RowPostOutcome::StillRefused);
        QCOMPARE(m->activeValue(MeasurementFieldId::Note1).asString(), QStringLiteral("offline getippt"));
        QVERIFY(server.start());
        QVERIFY(_db.db().open());
        // Back again: the pending note reaches the database at the user's next action.
        m->reloadActiveList();
        QCOMPARE(_db.column(id, "Zusatzdaten1").toString(), QStringLiteral("offline getippt"));
        QVERIFY(m->selectMeasurement(QStringLiteral("P1")));
        QCOMPARE(m->saveWetWeight(20.0, QStringLiteral("nach Neustart")), WeightSaveOutcome::Saved);
        QCOMPARE(_db.column(id, "Nassgewicht").toDouble(), 20.0);
        QVERIFY(_messages->errors.isEmpty());
    }

    // The list is in the order of creation (as the archive): a row changed on another workstation
    // keeps its place, also on PostgreSQL, which would otherwise return it last.
    void activeListInOrderOfCreation() {
        // late is inserted first, though its Startzeit is the latest. Then the list is read again
        // after another workstation changes a row and after this store's own save, and the status
        // of 2 confirms that the save reached the database.
        const int late = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("late")},
                                     {QStringLiteral("Status"), 1},
                                     {QStringLiteral("Startzeit"), _now - kMinute}});
        _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("early")},
                    {QStringLiteral("Status"), 2},
                    {QStringLiteral("Startzeit"), _now - 2 * kMinute}});
        _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("early too")},
                    {QStringLiteral("Status"), 3},
                    {QStringLiteral("Startzeit"), _now - 2 * kMinute}});
        MeasurementStore *m = open();
        const QStringList order{"early", "early too", "late"};
        QCOMPARE(barcodes(m->activeModel()->dataSet()), order);
        _db.exec(QStringLiteral(
            "UPDATE Measurement SET Zusatzdaten1 = 'anderswo' WHERE Barcode_schale = 'early'"));
        m->reloadActiveList();
        QCOMPARE(barcodes(m->activeModel()->dataSet()), order);
        QVERIFY(m->selectMeasurement(QStringLiteral("late")));
        QCOMPARE(m->saveEmptyWeight(12.0), WeightSaveOutcome::Saved);
        m->reloadActiveList();
        QCOMPARE(barcodes(m->activeModel()->dataSet()), order);
        QCOMPARE(_db.column(late, "Status").toInt(), 2);
    }

    // While the server is away the list keeps the rows read last, marked as not current; once
    // the server is back the next reload reads it again.
    void activeListOutlivesTheServer() {
        // A stopped server leaves the rows read last in the list and clears activeListCurrent. The
        // signal spy counts one change when the list stops being current, over two failed reloads
        // and a failed select, and a second change once a reload succeeds.
        if (_backend != Backend::Postgres)
            QSKIP("a server connection only");
        StoppedServer server;
        if (!server.available())
            QSKIP("QUARVEL_TEST_PG_STOP/START are not set (scripts/with-postgres.sh sets them)");
        for (const char *barcode : {"A1", "A2"})
            _db.insert({{QStringLiteral("Barcode_schale"), QString::fromLatin1(barcode)},
                        {QStringLiteral("Status"), 1},
                        {QStringLiteral("Startzeit"), _now - kMinute}});
        MeasurementStore *m = open();
        m->updateStrings();
        QSignalSpy currency(m, &MeasurementStore::activeListCurrentChanged);
        QVERIFY(m->activeListCurrent());
        {
            QSqlDatabase check = _db.db();
            check.close();
        }
        QVERIFY(server.stop());
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                m->reloadActiveList();
                QFAIL("the list was read without a server");
            } catch (const DatabaseError &error) {
                QCOMPARE(int(error.fault()), int(DatabaseFault::ConnectionLost));
                // Each failure names the lost connection once, not once per attempt.
                QCOMPARE(error.message().count(QLatin1String("Keine Verbindung zum Datenbankserver")), 1);
            }
            QCOMPARE(barcodes(m->activeModel()->dataSet()), QStringList({"A1", "A2"}));
            QVERIFY(!m->activeListCurrent());
        }
        // Selecting also needs the server and throws, while the list keeps its rows.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m->selectMeasurement(QStringLiteral("A2")));
        QCOMPARE(barcodes(m->activeModel()->dataSet()), QStringList({"A1", "A2"}));
        QCOMPARE(currency.size(), 1);

        QVERIFY(server.start());
        QVERIFY(_db.db().open());
        _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("A3")},
                    {QStringLiteral("Status"), 1},
                    {QStringLiteral("Startzeit"), _now}});
        m->reloadActiveList();
        QVERIFY(m->activeListCurrent());
        QCOMPARE(barcodes(m->activeModel()->dataSet()), QStringList({"A1", "A2", "A3"}));
        QCOMPARE(currency.size(), 2);
        // Every failure reached the caller as a DatabaseError; the message service received no
        // error.
        QVERIFY(_messages->errors.isEmpty());
    }

    // A server that refuses the user or the password says so, not that it is away.
    void refusedLoginIsSaidSo_data() {
        // The unknown user needs no password. The wrong-password row exists only when
        // QUARVEL_TEST_PG_PASSWORD_ROLE names a role to try.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("unknown user") << "quarvel_nobody"
                                      << "";
        const QString role = qEnvironmentVariable("QUARVEL_TEST_PG_PASSWORD_ROLE");
        if (!role.isEmpty())
            QTest::newRow("wrong password") << role << "falsch-geheim";
    }

    void refusedLoginIsSaidSo() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        if (_backend != Backend::Postgres)
            QSKIP("a server connection only");
        // The usual connection string with its User= value replaced, and a Password= part appended
        // when the row has one.
        QString text = TestDatabase::postgresConnectionString();
        text.replace(QRegularExpression(QStringLiteral("User=[^;]*")), QStringLiteral("User=") + user);
        if (!password.isEmpty())
            text += QStringLiteral(";Password=") + password;
        MeasurementStore m;
        m.updateStrings();
        m.setConnectionString(text);
        try {
            m.openConnection();
            QFAIL("connected with a refused login");
        } catch (const DatabaseError &error) {
            // The fault and the message call it a refused login. The message must not give the
            // server-away advice, and must not contain "falsch", which is part of the password
            // tried.
            QCOMPARE(int(error.fault()), int(DatabaseFault::LoginRefused));
            QVERIFY2(error.message().contains(QLatin1String("hat den Benutzer oder das Passwort abgelehnt")),
                     qPrintable(error.message()));
            QVERIFY2(!error.message().contains(QLatin1String("sobald der Server wieder läuft")),
                     qPrintable(error.message()));
            QVERIFY2(!error.message().contains(QLatin1String("falsch")), qPrintable(error.message()));
        }
    }

    // The multi-line note is written, and setting the empty weight to the value it already holds
    // does not count as a change.
    void postWritesOnlyChangedColumns() {
        const int id = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("P1")},
                                   {QStringLiteral("Status"), 3},
                                   {QStringLiteral("Leergewicht"), 10.0}});
        MeasurementStore *m = open();
        m->activeModel()->dataSet()->edit();
        m->editableActiveField(MeasurementFieldId::Note2)->setAsString(QStringLiteral("Zeile 1\nZeile 2"));
        m->editableActiveField(MeasurementFieldId::EmptyWeight)->setAsFloat(10.0); // same value: not a change
        m->activeModel()->dataSet()->post();
        QCOMPARE(_db.column(id, "Zusatzdaten2").toString(), QStringLiteral("Zeile 1\nZeile 2"));
        QCOMPARE(_db.column(id, "Leergewicht").toDouble(), 10.0);
        // Closing (to refresh) posts what is still pending.
        m->activeModel()->dataSet()->edit();
        m->editableActiveField(MeasurementFieldId::Note1)->setAsString(QStringLiteral("getippt"));
        // Closing with an edit pending posts it; the note is in the database afterwards.
        m->activeModel()->dataSet()->close();
        QCOMPARE(_db.column(id, "Zusatzdaten1").toString(), QStringLiteral("getippt"));
    }

    // The barcode column holds 32 characters and the name column 255. One character more is
    // refused.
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
        MeasurementStore *m = open();
        const QString text(length, QLatin1Char('x'));
        try {
            // A barcode is tried through createMeasurement and a name through saveWetWeight, so
            // each column's limit is met by the operation that writes it.
            if (column == QLatin1String("Barcode_schale"))
                m->createMeasurement(text);
            else
                m->saveWetWeight(20.0, text);
            QVERIFY(accepted);
        } catch (const DatabaseError &error) {
            QVERIFY2(!accepted, qPrintable(error.message()));
            // length - 1 is the column's limit, 32 or 255, and the message has to name it.
            QVERIFY2(error.message().contains(QString::number(length - 1)), qPrintable(error.message()));
        }
        // An accepted barcode adds a row to the one inserted above.
        QCOMPARE(_db.count(), accepted && column == QLatin1String("Barcode_schale") ? 2 : 1);
        QCOMPARE(_db.column(id, "Probename").toString(),
                 accepted && column == QLatin1String("Probename") ? text : QStringLiteral("alt"));
        // Nothing lingers in the dataset that the next timer tick would try again.
        QCOMPARE(m->activeModel()->dataSet()->state(), DataSetState::Browse);
        // The list holds as many rows as the database, with nothing left over from a refused
        // insert.
        QCOMPARE(m->activeModel()->dataSet()->recordCount(), _db.count());
    }

    // An edit in the archive grid is posted when the current row moves. A delete of a row that
    // another workstation changed since it was read is refused, and the refusal goes to the
    // message service.
    void archiveRowsCanBeEditedAndDeleted() {
        const int first = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("A1")},
                                      {QStringLiteral("Status"), 4},
                                      {QStringLiteral("Startzeit"), _now - 1}});
        const int second = _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("A2")},
                                       {QStringLiteral("Status"), 4},
                                       {QStringLiteral("Startzeit"), _now - 1}});
        MeasurementStore *m = open();
        openArchive(m, _nowDateTime.addDays(-2), _nowDateTime, 0, 999999999, "%", "%");
        DataSetModel *model = m->archiveModel();
        QVERIFY(m->archive().locate(QStringLiteral("ID"), first));
        const int row = m->archive().currentRow();
        QVERIFY(model->setData(model->index(row, m->archiveValue(MeasurementFieldId::SampleName).index()),
                               QStringLiteral("neu")));
        // The ID cell cannot be edited.
        QVERIFY(!(model->flags(model->index(row, m->archiveValue(MeasurementFieldId::Id).index())) &
                  Qt::ItemIsEditable));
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
        // "regional" is 12.5 written in the default locale, and "point" uses a decimal point. nan,
        // inf, -inf and a word are not taken, so the stored 10 remains.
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
        MeasurementStore *m = open();
        openArchive(m, _nowDateTime.addDays(-2), _nowDateTime, 0, 999999999, "%", "%");
        DataSetModel *model = m->archiveModel();
        QVERIFY(m->archive().locate(QStringLiteral("ID"), id));
        const int row = m->archive().currentRow();
        const bool taken = model->setData(
            model->index(row, m->archiveValue(MeasurementFieldId::EmptyWeight).index()), typed);
        // A taken value may still be pending in the archive, so it is posted before the column is
        // read.
        if (m->archive().state() == DataSetState::Edit)
            m->archive().post();
        // setData reports success exactly for the rows whose stored value changes from 10.
        QCOMPARE(taken, stored != QVariant(10.0));
        QCOMPARE(_db.column(id, "Leergewicht").toDouble(), stored.toDouble());
    }

    // The store's language link is compared with the catalogued texts by registrationDifferences,
    // and no difference is expected.
    void registersTheCataloguedTexts() {
        MeasurementStore m;
        QCOMPARE(registrationDifferences(*m.languageLink), QStringList());
    }

    // The language file is written into a temporary directory, with XDG_DATA_HOME pointing there
    // for the duration of the case. The row has status 3 and a Wiegezeit one day minus 90.5 s ago,
    // so 90.5 s are left.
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
        MeasurementStore *m = open();
        LanguageDispatcher dispatcher;
        m->languageLink->setLangDispatcher(&dispatcher);
        dispatcher.loadAllFromFile(file);
        QCOMPARE(MeasurementStore::strSHOW_SECONDS, QStringLiteral("%ds"));
        // After switching to language 2, the English texts and the English column label apply.
        dispatcher.setActiveLanguage(2);
        QCOMPARE(MeasurementStore::strMSG_OVERRIDE_EXISTING_VAL, QStringLiteral("Overwrite the values?"));
        QCOMPARE(MeasurementStore::strSHOW_SECONDS, QStringLiteral("%d sec"));
        // A translated format with other placeholders is not used.
        QCOMPARE(MeasurementStore::strSHOW_MINUTES_SECONDS, QStringLiteral("%dm, %ds"));
        QCOMPARE(m->activeValue(MeasurementFieldId::SampleName).displayLabel(),
                 QStringLiteral("Sample name"));
        QCOMPARE(m->activeModel()
                     ->headerData(m->activeValue(MeasurementFieldId::SampleName).index(), Qt::Horizontal)
                     .toString(),
                 QStringLiteral("Sample name"));
        m->activeModel()->dataSet()->edit();
        m->calculateTime();
        m->activeModel()->dataSet()->post();
        // 90.5 s with the German minute format, which stays in use: "1m, 30s".
        QCOMPARE(m->remainingTime().asString(), QStringLiteral("1m, 30s"));
        _clock->set(_nowDateTime.addSecs(50));
        m->activeModel()->dataSet()->recalculateAll();
        // 50 s later, 40.5 s are left, and the English seconds format "%d sec" gives "40 sec".
        QCOMPARE(m->remainingTime().asString(), QStringLiteral("40 sec"));
        // The dispatcher is unlinked and the environment variable removed before both go out of
        // scope.
        m->languageLink->setLangDispatcher(nullptr);
        qunsetenv("XDG_DATA_HOME");
    }

    // In a German default locale, the empty weight 7.5 is shown with a decimal comma and three
    // decimals. The locale goes back to C before the edits.
    void gridAdapterFollowsTheDataset() {
        _db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("G1")},
                    {QStringLiteral("Status"), 2},
                    {QStringLiteral("Leergewicht"), 7.5},
                    {QStringLiteral("Startzeit"), _now - 0.5 + 0.123 * kSecond}});
        const int second = _db.insert(
            {{QStringLiteral("Barcode_schale"), QStringLiteral("G2")}, {QStringLiteral("Status"), 2}});
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        MeasurementStore *m = open();
        DataSetModel *model = m->activeModel();
        // The stored fields, then the two calculated ones.
        const int restzeit = static_cast<int>(kMeasurementFieldCount);
        QCOMPARE(model->columnCount(), restzeit + 2);
        QCOMPARE(model->headerData(restzeit, Qt::Horizontal).toString(), QStringLiteral("RESTZEIT"));
        const int row =
            m->selectMeasurement(QStringLiteral("G1")) ? m->activeModel()->dataSet()->currentRow() : -1;
        QCOMPARE(model->data(model->index(row, m->activeValue(MeasurementFieldId::EmptyWeight).index()))
                     .toString(),
                 QStringLiteral("7,500"));
        QVERIFY(!(model->flags(model->index(row, m->remainingTime().index())) & Qt::ItemIsEditable));
        QLocale::setDefault(QLocale::c());
        // What a cell editor commits is saved at once, on the row it was typed into.
        const int otherRow = 1 - row;
        // Editing another row makes it current and saves the edit at once, leaving nothing in
        // edit.
        QVERIFY(model->setData(model->index(otherRow, m->activeValue(MeasurementFieldId::SampleName).index()),
                               QStringLiteral("aus dem Raster")));
        QCOMPARE(model->currentRow(), otherRow);
        QCOMPARE(_db.column(second, "Probename").toString(), QStringLiteral("aus dem Raster"));
        QVERIFY(!model->isEditing());
        // Refused (the column holds 255 characters): shown, and kept pending in the row.
        QVERIFY(model->setData(model->index(otherRow, m->activeValue(MeasurementFieldId::SampleName).index()),
                               QString(300, u'x')));
        QCOMPARE(_messages->errors.size(), 1);
        QVERIFY(model->isEditing());
        QCOMPARE(m->activeValue(MeasurementFieldId::SampleName).asString(), QString(300, u'x'));
        model->cancel();
        QCOMPARE(m->activeValue(MeasurementFieldId::SampleName).asString(), QStringLiteral("aus dem Raster"));
        QCOMPARE(_db.column(second, "Probename").toString(), QStringLiteral("aus dem Raster"));
        // The row header numbers the rows from 1.
        QCOMPARE(model->headerData(0, Qt::Vertical).toInt(), 1);
        QCOMPARE(model->headerData(1, Qt::Vertical).toInt(), 2);
    }

    // Qt's model tester watches the active list's model while rows come and go: every change is
    // announced before it is made, and the current row is in place when the change is done.
    void theActiveListModelKeepsQtsRules() {
        for (const char *barcode : {"M1", "M2", "M3"})
            _db.insert({{QStringLiteral("Barcode_schale"), QString::fromLatin1(barcode)},
                        {QStringLiteral("Status"), 2},
                        {QStringLiteral("Startzeit"), _now - kMinute}});
        // The store is built by hand and the tester is attached before the list opens, so the
        // opening itself is watched as well.
        auto module = std::make_unique<MeasurementStore>();
        module->setClock(_clock);
        module->setConnectionString(_db.connectionString());
        module->openConnection();
        module->updateStrings();
        DataSetModel *model = module->activeModel();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // When a change is done, the current row is one of the rows and is the store's current.
        QStringList wrong;
        // Records any moment after a change at which the current row lies past the last row, or is
        // -1 while rows exist.
        const auto checkCurrent = [&] {
            const int row = model->currentRow();
            if (row >= model->rowCount() || (row < 0 && model->rowCount() > 0))
                wrong << QStringLiteral("current %1 of %2").arg(row).arg(model->rowCount());
        };
        connect(model, &QAbstractItemModel::rowsInserted, this, checkCurrent);
        connect(model, &QAbstractItemModel::rowsRemoved, this, checkCurrent);
        connect(model, &QAbstractItemModel::modelReset, this, checkCurrent);
        DataSet *active = module->activeModel()->dataSet();
        active->open();
        QCOMPARE(model->rowCount(), 3);
        // A new measurement comes in, and one whose creation is cancelled goes again.
        module->createMeasurement(QStringLiteral("M4"));
        QCOMPARE(model->rowCount(), 4);
        // An insert without a post adds a row and cancel takes it away again, so the model
        // announces both.
        active->insert();
        QCOMPARE(model->rowCount(), 5);
        active->cancel();
        QCOMPARE(model->rowCount(), 4);
        // Sorted by the time left, the rows change places as the clock runs.
        model->sort(module->remainingTime().index(), Qt::DescendingOrder);
        _clock->set(_nowDateTime.addSecs(30));
        active->recalculateAll();
        model->sort(-1);
        // Deleted through the model, and the list read again.
        QVERIFY(active->locate(QStringLiteral("Barcode_schale"), QStringLiteral("M2")));
        // Removing through the model deletes the row from the database, and a reload reads the
        // same three rows.
        QVERIFY(model->removeRows(model->currentRow(), 1));
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(_db.count(QStringLiteral("Barcode_schale = 'M2'")), 0);
        module->reloadActiveList();
        QCOMPARE(model->rowCount(), 3);
        active->close();
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(wrong, QStringList());
        QVERIFY(_messages->errors.isEmpty());
    }
};

int main(int argc, char *argv[]) {
    // The case times are set in Berlin time, and the program is switched to it before the
    // application starts; runOnEveryBackend then runs the test class once for each backend.
    useBerlinTime();
    QCoreApplication app(argc, argv);
    return runOnEveryBackend<TestMeasurementStore>(argc, argv);
}

#include "tst_measurementstore.moc"
