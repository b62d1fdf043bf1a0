// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/GridNavigator.h"
#include "app/GridTableView.h"
#include "app/MainWindow.h"
#include "app/QuarvelProgram.h"
#include "app/Ribbon.h"
#include "app/WindowLayoutStorage.h"
#include "i18n/LanguageModule.h"
#include "store/DataSet.h"
#include "store/FieldFormats.h"
#include "store/MeasurementStore.h"
#include "store/Schema.h"
#include "support/Config.h"
#include "support/DateTimeHelpers.h"
#include "support/MessageService.h"
#include "support/ProgramFolders.h"
#include "tests/app/ProgramHome.h"
#include "tests/app/ProgramTest.h"
#include "tests/common/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// The text goes through the program's own day count, so the rows hold Startzeit as the program
// writes it. The time of day defaults to midnight.
QString at(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
    return sqlDateTimeText(daysFromDateAndTime(QDate(y, m, d), QTime(hh, mm, ss)));
}

// An invalid QVariant for the name or a note is inserted as SQL NULL. Status 4 marks the finished
// rows, and the one row given 3 is the active measurement.
struct Row {
    int id;
    QString start;
    QVariant name;
    QVariant note1;
    QVariant note2;
    int status = 4;
};

// Finished measurements around the edges the filter has to get right, and one active one.
const QList<Row> kRows{
    {1, at(1999, 12, 31, 12), "Heu alt", "a", "b"},    {2, at(2000, 1, 1), "Heu neu", "a", "b"},
    {3, at(2024, 3, 9, 23, 59, 59), "Mais", "a", "b"}, {4, at(2024, 3, 10), "Mais", "a", "b"},
    {5, at(2024, 3, 10, 12), "Gras", "a", "b"},        {6, at(2024, 3, 11), "Gras", "a", "b"},
    {7, at(2024, 3, 11, 0, 0, 1), "Gras", "a", "b"},   {12, at(2024, 4, 1, 8), "Boden", "a", "b"},
    {20, at(2024, 4, 2, 8), "Boden", "a", "b"},        {21, at(2024, 4, 3, 8), "Boden", "a", "b"},
    {30, at(2024, 5, 1), QVariant(), "x", "y"},        {31, at(2024, 5, 2), "Klee", QVariant(), "nope"},
    {32, at(2024, 5, 3), "Klee", "Silo 4", "nope"},    {33, at(2024, 3, 10, 6), "Aktiv", "a", "b", 3},
};

// init stores this day as LastFrom, so the archive tab opens with "Von" set to 10 March 2024 in
// every case.
const QDate kLastFrom(2024, 3, 10);

} // namespace

// The archive tab through the real main window on a real SQLite file.
class TestArchive : public ProgramTest {
    Q_OBJECT

    QTemporaryDir _home;
    // Records every message shown and supplies the scripted yes answers and reasons. It is
    // installed once and kept across cases, so init clears what it recorded.
    std::shared_ptr<ScriptedMessages> _messages;

    // The config.ini in the temporary home, which prepareProgramHome made the program folder.
    QString configPath() const { return _home.filePath(QStringLiteral("config.ini")); }
    // formsettings.ini holds the grid layouts. init deletes it so each case starts from the
    // designed layout.
    static QString settingsPath() {
        return QDir(userSettingsFolder()).filePath(QStringLiteral("formsettings.ini"));
    }

    // The connection opened by prepareProgramHome, through which the test reads and changes the
    // file beside the program's own connection.
    static QSqlQuery check() { return QSqlQuery(QSqlDatabase::database(QStringLiteral("check"))); }

    // Binds are positional in list order. A QVERIFY in a helper only leaves the helper, so a
    // failure is recorded but the calling case runs on.
    static void exec(const QString &sql, const QVariantList &binds = {}) {
        QSqlQuery query = check();
        QVERIFY(query.prepare(sql));
        for (const QVariant &bind : binds)
            query.addBindValue(bind);
        QVERIFY2(query.exec(), qPrintable(sql));
    }

    // Exactly one value is bound, the id. A failed query or a missing row gives "<no row>", so
    // comparisons fail visibly instead of matching a null.
    static QVariant value(const QString &sql, int id) {
        QSqlQuery query = check();
        query.prepare(sql);
        query.addBindValue(id);
        return query.exec() && query.next() ? query.value(0) : QVariant(QStringLiteral("<no row>"));
    }

    // kTestConfig ends with a newline, so lastFrom adds its own key line.
    void writeConfig(const QByteArray &lastFrom) { writeFile(configPath(), kTestConfig + lastFrom); }

    // Ribbon index 1 is the archive tab; filter checks that it brings up the archive page.
    void openArchive() { _form->ribbon->setCurrentIndex(1); }

    // The user's choice of a date: a change the window notices.
    static void choose(QDateEdit *field, const QDate &date) { field->setDate(date); }

    // The IDs the archive view shows, all rows fetched.
    QList<int> shownIds() {
        // All rows are fetched first, so rows past the first batch count. Sorting makes the check
        // independent of the view's order.
        _store->archive().fetchAll();
        GridTableView *view = _form->archiveView;
        // The column is found by its object name rather than its position, since cases move
        // columns.
        const int section = view->sectionOf(QStringLiteral("cxGrid1DBTableView2ID"));
        QList<int> ids;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            ids << view->model()->index(row, section).data().toInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Gives -1 when the id is not shown.
    int viewRowOf(int id) {
        _store->archive().fetchAll();
        GridTableView *view = _form->archiveView;
        const int section = view->sectionOf(QStringLiteral("cxGrid1DBTableView2ID"));
        for (int row = 0; row < view->model()->rowCount(); ++row)
            if (view->model()->index(row, section).data().toInt() == id)
                return row;
        return -1;
    }

    // The tab is opened first because opening fills "Von". The dates set afterwards are then the
    // user's choice.
    void loadRange(const QDate &from, const QDate &to) {
        openArchive();
        choose(_form->dateFromEdit, from);
        choose(_form->dateToEdit, to);
        _form->loadArchiveAction->trigger();
    }

private slots:
    void initTestCase() {
        // No config.ini is written here; init writes one before every start.
        QVERIFY(prepareProgramHome(_home, QByteArray())); // each case writes its own config.ini
        // IDs are given explicitly. Each row gets the dish "S<id>" and a tare of 10.0. Missing
        // texts are bound as typed null strings, so the columns hold SQL NULL.
        for (const Row &row : kRows)
            exec(QStringLiteral("INSERT INTO Measurement (ID, Barcode_schale, Startzeit, Probename, "
                                "Zusatzdaten1, Zusatzdaten2, Status, Leergewicht) VALUES (?,?,?,?,?,?,?,?)"),
                 {row.id, QStringLiteral("S%1").arg(row.id), row.start,
                  row.name.isValid() ? row.name : QVariant(QMetaType(QMetaType::QString)),
                  row.note1.isValid() ? row.note1 : QVariant(QMetaType(QMetaType::QString)),
                  row.note2.isValid() ? row.note2 : QVariant(QMetaType(QMetaType::QString)), row.status,
                  10.0});
        _messages = std::make_shared<ScriptedMessages>();
        setMessageService(_messages);
    }

    // The config file is written before the program starts, so the fresh program reads LastFrom.
    // The stored day count is midnight of kLastFrom.
    void init() {
        _messages->shown.clear();
        _messages->answerYes = true;
        QFile::remove(settingsPath());
        writeConfig("LastFrom=" + QByteArray::number(daysFromDateAndTime(kLastFrom, QTime(0, 0))) + "\n");
        startProgram();
    }

    // The program stops before rows are deleted. Only IDs from 40 up go, which
    // deletingAFinishedMeasurementAsksWhy inserts; the kRows IDs all stay below 40.
    void cleanup() {
        stopProgram();
        exec(QStringLiteral("DELETE FROM Measurement WHERE ID >= 40"));
    }

    // The check connection is removed last, after the final program has stopped.
    void cleanupTestCase() {
        setMessageService(nullptr);
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }

    void filter_data() {
        QTest::addColumn<QDate>("from"); // invalid: the date left as the tab set it
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("idFrom");
        QTest::addColumn<int>("idTo");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QList<int>>("ids");
        // The ID upper bound the query is given. "bis" 0 gives 999999999, while "von" 12 with
        // "bis" 0 gives 12, so only ID 12 passes.
        QTest::addColumn<int>("upperBound");
        // The date "Von" shows after Start, which can differ from the one set.
        QTest::addColumn<QDate>("fromAfter");

        const QDate day(2024, 3, 10);
        const QDate wideFrom(1999, 1, 1);
        const QDate wideTo(2024, 12, 31);
        // Every kRows ID except 33, the active measurement.
        const QList<int> finished{1, 2, 3, 4, 5, 6, 7, 12, 20, 21, 30, 31, 32};
        // Both dates on 10 March select 4 (00:00), 5 (12:00) and 6 (midnight of 11 March). 3, one
        // second before the day, and 7, one second after that midnight, stay out.
        QTest::newRow("a single day, midnight at both ends")
            << day << day << 0 << 0 << "%"
            << "%" << QList<int>{4, 5, 6} << 999999999 << day;
        QTest::newRow("ID von 12, bis 0: only 12") << wideFrom << wideTo << 12 << 0 << "%"
                                                   << "%" << QList<int>{12} << 12 << wideFrom;
        QTest::newRow("both 0: no ID limit") << wideFrom << wideTo << 0 << 0 << "%"
                                             << "%" << finished << 999999999 << wideFrom;
        // An upper bound of 20 leaves out 21, 30, 31 and 32.
        QTest::newRow("0 and 20") << wideFrom << wideTo << 0 << 20 << "%"
                                  << "%" << QList<int>{1, 2, 3, 4, 5, 6, 7, 12, 20} << 20 << wideFrom;
        // "Von" is left as the tab set it (10 March 2024), yet with a name pattern the expected
        // "Von" becomes 1 January 2000. Row 1, named "Heu alt" on 31 December 1999, stays out
        // although its name matches.
        QTest::newRow("untouched dates with a name pattern jump to 2000")
            << QDate() << QDate() << 0 << 0 << "Heu%"
            << "%" << QList<int>{2} << 999999999 << QDate(2000, 1, 1);
        // 11 March is the user's own choice and is kept. Only the two "Klee" rows lie after it.
        QTest::newRow("chosen dates are kept")
            << QDate(2024, 3, 11) << wideTo << 0 << 0 << "Klee"
            << "%" << QList<int>{31, 32} << 999999999 << QDate(2024, 3, 11);
        // Expected: an empty result and no message, with "Von" kept as set.
        QTest::newRow("Von after Bis") << QDate(2024, 5, 1) << QDate(2024, 3, 1) << 0 << 0 << "%"
                                       << "%" << QList<int>{} << 999999999 << QDate(2024, 5, 1);
        // Only "%" passes a row without a name or note; any other pattern needs its text to match.
        QTest::newRow("a missing name passes only %")
            << QDate(2024, 4, 30) << QDate(2024, 5, 31) << 0 << 0 << "Klee"
            << "%" << QList<int>{31, 32} << 999999999 << QDate(2024, 4, 30);
        // Only row 32 has a note starting with "Silo". Row 31, whose first note is NULL, is left
        // out.
        QTest::newRow("a missing note passes only %")
            << QDate(2024, 4, 30) << QDate(2024, 5, 31) << 0 << 0 << "%"
            << "Silo%" << QList<int>{32} << 999999999 << QDate(2024, 4, 30);
        // Spliced into the query, this text would make the condition true for every row. Expected
        // are no rows and no error message.
        QTest::newRow("patterns are values, not SQL") << wideFrom << wideTo << 0 << 0 << "x' OR '1'='1"
                                                      << "%" << QList<int>{} << 999999999 << wideFrom;
    }

    // Opening the tab must show the archive page with its view and navigator and hide the active
    // grid, before any filter is set.
    void filter() {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QList<int>, ids);
        openArchive();
        QCOMPARE(_form->gridPages->currentWidget(), _form->archivePage);
        QVERIFY(_form->archiveView->isVisible());
        QVERIFY(_form->archiveNavigator->isVisible());
        QVERIFY(!_form->activeView->isVisible());
        // An invalid "from" leaves both date fields as the tab set them.
        if (from.isValid()) {
            choose(_form->dateFromEdit, from);
            choose(_form->dateToEdit, to);
        }
        QFETCH(int, idFrom);
        QFETCH(int, idTo);
        QFETCH(QString, name);
        QFETCH(QString, note);
        _form->idFromEdit->setValue(idFrom);
        _form->idToEdit->setValue(idTo);
        _form->sampleFilter->setText(name);
        _form->notesFilter->setText(note);
        // Read before Start, so the stored LastFrom can be compared with what the field held, time
        // of day included.
        const QDateTime to_held = _form->dateToEdit->dateTime();

        // The button is found by its object name and clicked like a user would.
        _form->findChild<QToolButton *>(QStringLiteral("btnLoadData"))->click();

        QCOMPARE(_messages->shown, QStringList());
        QCOMPARE(shownIds(), ids);
        QTEST(_form->dateFromEdit->date(), "fromAfter");
        // Index 3 of the archive query's bound values is the ID upper bound.
        QTEST(_store->archive().parameters().value(3).toInt(), "upperBound");
        // "Bis" as held by the field, time of day included, is what the next run starts from.
        const double stored = Config::create(configPath())->getLastFrom();
        // One second expressed in days (1/86400) is the tolerance.
        QVERIFY2(qAbs(stored - daysFromDateTime(to_held)) < 1.0 / 86400, qPrintable(QString::number(stored)));
    }

    // Without LastFrom in config.ini, "Von" falls to 30 December 1899 and "Bis" to the current
    // date and time.
    void firstOpeningWithoutAStoredDate() {
        stopProgram();
        writeConfig(QByteArray());
        startProgram();
        openArchive();
        QCOMPARE(_form->dateFromEdit->date(), QDate(1899, 12, 30));
        QCOMPARE(_form->dateToEdit->date(), QDate::currentDate());
        // "Bis" holds the time of day too, though it shows the date only.
        QVERIFY(qAbs(_form->dateToEdit->dateTime().secsTo(QDateTime::currentDateTime())) < 60);
        // The user's regional short date, four-digit year.
        QCOMPARE(_form->dateFromEdit->text(), QLocale().toString(QDate(1899, 12, 30), shortDateFormat()));
        QVERIFY(_form->dateFromEdit->text().contains(QLatin1String("1899")));
        // Filling the fields on opening does not count as a change by the user.
        QVERIFY(!_form->_dateChanged);
    }

    // The German default holds only while the program starts and is reset before the tab opens.
    // The German text expected then shows that the format is taken when the program starts.
    void datesFollowTheRegionalShortFormat() {
        stopProgram();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        writeConfig(QByteArray());
        startProgram();
        QLocale::setDefault(QLocale::system());
        openArchive();
        QCOMPARE(_form->dateFromEdit->text(), QStringLiteral("30.12.1899"));
    }

    void aConfigurationThatNoLongerReadsLeavesTheTabChangeUndone() {
        // A decimal comma leaves T1 unreadable. Opening the tab reports this, stays on the active
        // page, and changes neither the opening count nor "Von".
        writeFile(configPath(), "[CONFIG]\nT1=0,5\n");
        const QDate from = _form->dateFromEdit->date();
        openArchive();
        QCOMPARE(_messages->shown,
                 QStringList{QStringLiteral("error: In %1 ist T1 = '0,5' keine Zahl. Bitte "
                                            "tragen Sie eine Zahl mit Punkt ein, z. B. 0.0625.")
                                 .arg(configPath())});
        QCOMPARE(_form->gridPages->currentWidget(), _form->activeView);
        // _counter counts openings of the archive tab: laterOpeningsKeepVonAndForgetChanges sees
        // 1, then 2.
        QCOMPARE(_form->_counter, 0);
        QCOMPARE(_form->dateFromEdit->date(), from);
    }

    void configurationDeletedWhileRunning() {
        // The file is gone after the start, so opening and Start each report it once. The archive
        // works on the values read at the start.
        QVERIFY(QFile::remove(configPath()));
        openArchive();
        // Reported, and the archive opens with the durations read at the start.
        QCOMPARE(_messages->shown.size(), 1);
        QVERIFY2(_messages->shown.first().contains(
                     QStringLiteral("Die Konfigurationsdatei %1 fehlt.").arg(configPath())),
                 qPrintable(_messages->shown.first()));
        QCOMPARE(_form->gridPages->currentWidget(), _form->archivePage);
        QCOMPARE(MeasurementStore::configFile()->getT1(), 0.0625);
        loadRange(QDate(2024, 3, 10), QDate(2024, 3, 10));
        QCOMPARE(_messages->shown.size(), 2);
        QVERIFY(_store->archive().active());
        // The program never creates config.ini.
        QVERIFY(!QFile::exists(configPath()));
    }

    // On a second opening "Von" keeps the date the user chose instead of LastFrom, and the change
    // flag is cleared.
    void laterOpeningsKeepVonAndForgetChanges() {
        openArchive();
        QCOMPARE(_form->dateFromEdit->date(), kLastFrom);
        QCOMPARE(_form->_counter, 1);
        choose(_form->dateFromEdit, QDate(2024, 1, 1));
        QVERIFY(_form->_dateChanged);
        // Back to the active measurements, so the next opening counts as a new one.
        _form->ribbon->setCurrentIndex(0);
        QCOMPARE(_form->gridPages->currentWidget(), _form->activeView);
        openArchive();
        QCOMPARE(_form->_counter, 2);
        QCOMPARE(_form->dateFromEdit->date(), QDate(2024, 1, 1));
        QVERIFY(!_form->_dateChanged);
    }

    void emptyDateStopsStartBeforeAnythingIsStored_data() {
        QTest::addColumn<QString>("field");
        QTest::newRow("Von") << "txtDateFrom";
        QTest::newRow("Bis") << "txtDateTo";
    }

    // A good load comes first, and config.ini is read as bytes. After one field is emptied, Start
    // must show one error, leave the file byte for byte the same and keep the earlier rows.
    void emptyDateStopsStartBeforeAnythingIsStored() {
        QFETCH(QString, field);
        loadRange(QDate(2024, 3, 10), QDate(2024, 3, 10));
        QCOMPARE(shownIds(), (QList<int>{4, 5, 6}));
        const QByteArray config = readFile(configPath());

        auto *date = _form->findChild<QDateEdit *>(field);
        date->setFocus();
        // The date edit's inner line edit, fully selected so that Delete removes the whole text.
        date->findChild<QLineEdit *>()->selectAll();
        QTest::keyClick(date, Qt::Key_Delete);
        QVERIFY2(date->text().trimmed().isEmpty(), qPrintable(date->text()));
        _form->loadArchiveAction->trigger();

        QCOMPARE(_messages->shown,
                 QStringList{QStringLiteral("error: Bitte geben Sie in \"Von\" und \"Bis\" ein Datum ein.")});
        QCOMPARE(readFile(configPath()), config);
        QCOMPARE(shownIds(), (QList<int>{4, 5, 6}));
    }

    // A whole date typed after a click into a date field is that date, wherever the click landed;
    // Enter then runs "Start".
    void aWholeDateIsTypedAfterAClick_data() {
        QTest::addColumn<int>("clickedAt"); // the character of "dd.MM.yyyy" clicked on
        QTest::newRow("day") << 1;
        QTest::newRow("month") << 4;
        QTest::newRow("year") << 8;
        // Past the ten characters of the text.
        QTest::newRow("after the text") << 12;
    }

    // The German default during the start gives the ten-character "dd.MM.yyyy" checked below.
    void aWholeDateIsTypedAfterAClick() {
        QFETCH(int, clickedAt);
        stopProgram();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        startProgram();
        QLocale::setDefault(QLocale::system());
        // The window must be active for the clicks and typed keys to reach it.
        QVERIFY(QTest::qWaitForWindowActive(_form));
        openArchive();
        for (QDateEdit *field : {_form->dateFromEdit, _form->dateToEdit}) {
            auto *text = field->findChild<QLineEdit *>();
            QCOMPARE(text->text().size(), 10);
            // The x position lies 3 pixels past the width of the first clickedAt characters,
            // inside the character clicked on.
            const int x = text->fontMetrics().horizontalAdvance(text->text().left(clickedAt)) + 3;
            QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(x, text->height() / 2));
            QCOMPARE(QApplication::focusWidget(), field);
            // The full date with its dots must give exactly that date, wherever the click landed.
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("10.03.2024"));
            QCOMPARE(field->date(), QDate(2024, 3, 10));
            // The arrow keys change the section clicked, as before.
            QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(x, text->height() / 2));
        }
        // Return in the last field runs Start with both dates on 10 March.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(shownIds(), (QList<int>{4, 5, 6}));
        QCOMPARE(_messages->shown, QStringList());
    }

    // Enter in any filter field runs "Start"; a result with no rows says so in the grid.
    void enterInAFilterFieldRunsStart_data() {
        QTest::addColumn<QString>("field");
        // Each of the two date fields and the four bar edit items is focused in turn.
        for (const char *field : {"txtDateFrom", "txtDateTo", "cxBarEditItem4", "cxBarEditItem5",
                                  "cxBarEditItem6", "cxBarEditItem7"})
            QTest::newRow(field) << field;
    }

    // After a one-day load, "Gras" with Return leaves 5 and 6. "Klee" with Enter finds nothing on
    // that day, so the grid shows its empty text, without a message.
    void enterInAFilterFieldRunsStart() {
        QFETCH(QString, field);
        loadRange(QDate(2024, 3, 10), QDate(2024, 3, 10));
        QCOMPARE(shownIds(), (QList<int>{4, 5, 6}));
        GridTableView *view = _form->archiveView;
        QVERIFY(!view->showsEmptyText());
        auto *widget = _form->findChild<QWidget *>(field);
        QVERIFY(widget);
        widget->setFocus();
        // The pattern is set directly; only the key goes to the focused field.
        _form->sampleFilter->setText(QStringLiteral("Gras"));
        QTest::keyClick(widget, Qt::Key_Return);
        QCOMPARE(shownIds(), (QList<int>{5, 6}));
        _form->sampleFilter->setText(QStringLiteral("Klee"));
        // Key_Enter is the keypad key and Key_Return the main key. Both must run Start.
        QTest::keyClick(widget, Qt::Key_Enter);
        QCOMPARE(view->model()->rowCount(), 0);
        QVERIFY(view->showsEmptyText());
        QCOMPARE(view->emptyText(), QStringLiteral("Keine Messung entspricht dem Filter."));
        QCOMPARE(_messages->shown, QStringList());
        _form->sampleFilter->setText(QStringLiteral("%"));
    }

    // Ctrl+2 reaches the archive with the keyboard in "Von", Ctrl+1 the active measurements.
    void theTabsAreReachedFromTheKeyboard() {
        // The window must be active for the shortcuts, which are sent to whatever widget holds
        // focus.
        _form->ribbon->setCurrentIndex(0);
        _form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_form));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(_form->ribbon->currentIndex(), 1);
        QCOMPARE(_form->gridPages->currentWidget(), _form->archivePage);
        QCOMPARE(QApplication::focusWidget(), _form->dateFromEdit);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(_form->ribbon->currentIndex(), 0);
        QCOMPARE(QApplication::focusWidget(), _form->activeView);
    }

    // The database file is moved away only for the second Start and moved back at once, so later
    // cases find it. Expected are one message naming the file and a closed archive, yet LastFrom
    // already holds the new "Bis".
    void aDatabaseErrorLeavesTheArchiveClosedWithTheDateStored() {
        loadRange(QDate(2024, 3, 10), QDate(2024, 3, 10));
        QVERIFY(_store->archive().active());
        const QString database = _home.filePath(QStringLiteral("measurement.db"));
        QVERIFY(QFile::rename(database, database + QStringLiteral(".away")));
        choose(_form->dateToEdit, QDate(2024, 3, 11));
        _form->loadArchiveAction->trigger();
        QVERIFY(QFile::rename(database + QStringLiteral(".away"), database));
        QCOMPARE(_messages->shown.size(), 1);
        QVERIFY2(_messages->shown.first().contains(QLatin1String("measurement.db")),
                 qPrintable(_messages->shown.first()));
        QVERIFY(!_store->archive().active());
        QCOMPARE(dateTimeFromDays(Config::create(configPath())->getLastFrom()).date(), QDate(2024, 3, 11));
    }

    // The cell lambda builds each column's object name from the grid's prefix. Computed and
    // measured columns must refuse editing; the remaining columns must allow it.
    void archiveCellsAreEditedAndPosted() {
        loadRange(QDate(2024, 5, 1), QDate(2024, 5, 3));
        GridTableView *view = _form->archiveView;
        QAbstractItemModel *model = view->model();
        const int row = viewRowOf(31);
        const auto cell = [&](const char *column) {
            return model->index(
                row, view->sectionOf(QLatin1String("cxGrid1DBTableView2") + QLatin1String(column)));
        };
        for (const char *readOnly : {"ID", "Leergewicht", "Wiegezeit", "Nassgewicht", "Nasszeit",
                                     "Trockengewicht", "Trockenzeit", "Wassergehalt", "Feuchte"})
            QVERIFY2(!(model->flags(cell(readOnly)) & Qt::ItemIsEditable), readOnly);
        for (const char *editable :
             {"Barcode_schale", "Startzeit", "Probename", "Trockensubstanz", "Zusatzdaten1", "Zusatzdaten2"})
            QVERIFY2(model->flags(cell(editable)) & Qt::ItemIsEditable, editable);

        // Without a reason nothing is changed in the archive.
        const QVariant before =
            value(QStringLiteral("SELECT Zusatzdaten1 FROM Measurement WHERE ID = ?"), 31);
        // No reason (the question cancelled) must make setData fail and leave the database
        // unchanged. The reason is set again for the edit that follows.
        _messages->reason = std::nullopt;
        QVERIFY(!model->setData(cell("Zusatzdaten1"), QStringLiteral("ohne Grund")));
        _messages->reason = QStringLiteral("Tippfehler");
        QCOMPARE(value(QStringLiteral("SELECT Zusatzdaten1 FROM Measurement WHERE ID = ?"), 31), before);

        // What the cell editor commits is saved at once, not when the row is left, with its reason.
        QVERIFY(model->setData(cell("Zusatzdaten1"), QStringLiteral("Zeile 1\nZeile 2")));
        // A successful setData writes at once. The newest audit row for the field holds the reason
        // and the new value, and nothing is left pending for Post.
        QCOMPARE(value(QStringLiteral("SELECT Zusatzdaten1 FROM Measurement WHERE ID = ?"), 31).toString(),
                 QStringLiteral("Zeile 1\nZeile 2"));
        // ORDER BY ID DESC makes the first row, the one value() returns, the newest audit entry.
        QCOMPARE(value(QStringLiteral("SELECT Reason || ': ' || NewValue FROM AuditTrail WHERE Field = "
                                      "'Zusatzdaten1' AND MeasurementID = ? ORDER BY ID DESC"),
                       31)
                     .toString(),
                 QStringLiteral("Tippfehler: Zeile 1\nZeile 2"));
        QVERIFY(!_form->archiveNavigator->button(GridNavigator::Post)->isEnabled());
        QCOMPARE(_messages->shown, QStringList());
    }

    void notesAreEditedOverSeveralLines() {
        loadRange(QDate(2024, 5, 1), QDate(2024, 5, 3));
        GridTableView *view = _form->archiveView;
        // Row 32 is looked up by id, since the order of rows in the view is not fixed.
        const QModelIndex note = view->model()->index(
            viewRowOf(32), view->sectionOf(QStringLiteral("cxGrid1DBTableView2Zusatzdaten2")));
        view->setCurrentIndex(note);
        view->edit(note);
        auto *editor = qobject_cast<QPlainTextEdit *>(view->indexWidget(note));
        QVERIFY(editor);
        editor->selectAll();
        // selectAll makes the typed text replace the old note "nope".
        QTest::keyClicks(editor, QStringLiteral("eins"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, QStringLiteral("zwei"));
        QCOMPARE(view->indexWidget(note), editor); // Enter started a new line
        // Post commits the open editor, newline included.
        _form->archiveNavigator->button(GridNavigator::Post)->click();
        QCOMPARE(value(QStringLiteral("SELECT Zusatzdaten2 FROM Measurement WHERE ID = ?"), 32).toString(),
                 QStringLiteral("eins\nzwei"));
        QCOMPARE(_messages->shown, QStringList());

        // Cancel drops what is typed into an open editor.
        view->edit(note);
        // A second edit is typed and then dropped with Cancel. Moving to row 0 afterwards must not
        // save the dropped text.
        editor = qobject_cast<QPlainTextEdit *>(view->indexWidget(note));
        QVERIFY(editor);
        QVERIFY(_form->archiveNavigator->button(GridNavigator::Cancel)->isEnabled());
        QTest::keyClicks(editor, QStringLiteral("drei"));
        _form->archiveNavigator->button(GridNavigator::Cancel)->click();
        QVERIFY(!view->indexWidget(note));
        QCOMPARE(note.data().toString(), QStringLiteral("eins\nzwei"));
        view->setCurrentIndex(view->model()->index(0, note.column()));
        QCOMPARE(value(QStringLiteral("SELECT Zusatzdaten2 FROM Measurement WHERE ID = ?"), 32).toString(),
                 QStringLiteral("eins\nzwei"));
        // Rows below 40 are not reset by cleanup, so the case restores the note it changed.
        exec(QStringLiteral("UPDATE Measurement SET Zusatzdaten2 = 'nope' WHERE ID = 32"));
    }

    // The row is changed through the check connection after it is read into the grid. The
    // program's update must then be refused with an error, and the database keeps "theirs".
    void anEditOfARowChangedElsewhereIsRefused() {
        loadRange(QDate(2024, 5, 1), QDate(2024, 5, 3));
        GridTableView *view = _form->archiveView;
        const int row = viewRowOf(32);
        const QModelIndex name =
            view->model()->index(row, view->sectionOf(QStringLiteral("cxGrid1DBTableView2Probename")));
        view->setCurrentIndex(name);
        exec(QStringLiteral("UPDATE Measurement SET Probename = 'theirs' WHERE ID = 32"));
        view->model()->setData(name, QStringLiteral("mine"));
        QCOMPARE(_messages->shown.size(), 1);
        QVERIFY2(_messages->shown.first().startsWith(QStringLiteral("error: Der Datensatz 32 wurde")),
                 qPrintable(_messages->shown.first()));
        QCOMPARE(value(QStringLiteral("SELECT Probename FROM Measurement WHERE ID = ?"), 32).toString(),
                 QStringLiteral("theirs"));
        // The typed name stays pending in the row, to be saved again or dropped.
        QCOMPARE(name.data().toString(), QStringLiteral("mine"));
        // A second Post fails in the same way and adds a second message.
        QVERIFY(_form->archiveNavigator->button(GridNavigator::Post)->isEnabled());
        _form->archiveNavigator->button(GridNavigator::Post)->click();
        QCOMPARE(_messages->shown.size(), 2);
        _form->archiveNavigator->button(GridNavigator::Cancel)->click();
        // Cancel returns the value the grid read, not the "theirs" now in the database.
        QCOMPARE(name.data().toString(), QStringLiteral("Klee"));
        exec(QStringLiteral("UPDATE Measurement SET Probename = 'Klee' WHERE ID = 32"));
    }

    // A finished measurement goes only with a reason, which the audit trail keeps with its last
    // content; cancelled or without a reason, it stays.
    void deletingAFinishedMeasurementAsksWhy_data() {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("cancelled") << false << QString() << QStringList();
        QTest::newRow("no reason") << true << QString()
                                   << QStringList{QStringLiteral(
                                          "error: Ohne Grund wird im Archiv nichts geändert oder gelöscht.")};
        QTest::newRow("a reason") << true << QStringLiteral("Doppelt erfasst") << QStringList();
    }

    // Rows 40 and 41 lie alone on 1 January 2030, and cleanup deletes them again. The reason
    // questions are counted from just before the delete.
    void deletingAFinishedMeasurementAsksWhy() {
        QFETCH(bool, answered);
        QFETCH(QString, reason);
        QFETCH(QStringList, shown);
        exec(QStringLiteral(
                 "INSERT INTO Measurement (ID, Barcode_schale, Startzeit, Status) VALUES (40, 'S40', ?, 4)"),
             {at(2030, 1, 1, 9)});
        exec(QStringLiteral(
                 "INSERT INTO Measurement (ID, Barcode_schale, Startzeit, Status) VALUES (41, 'S41', ?, 4)"),
             {at(2030, 1, 1, 10)});
        loadRange(QDate(2030, 1, 1), QDate(2030, 1, 1));
        QCOMPARE(shownIds(), (QList<int>{40, 41}));
        GridNavigator *navigator = _form->archiveNavigator;
        navigator->button(GridNavigator::First)->click();
        // First selects 40, and Prior must be disabled on the first row.
        QCOMPARE(_store->archiveValue(MeasurementFieldId::Id).asInteger(), 40);
        QVERIFY(!navigator->button(GridNavigator::Prior)->isEnabled());
        _messages->reasonsAsked.clear();
        // value() always binds one parameter, so the query takes a condition that is true for 1.
        // The highest audit ID so far limits the check below to entries the delete adds.
        const QVariant lastAuditRow =
            value(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM AuditTrail WHERE ? > 0"), 1);
        // Unanswered gives nullopt, as if cancelled; answered with an empty reason gives the
        // no-reason error.
        _messages->reason = answered ? std::optional<QString>(reason) : std::nullopt;
        navigator->button(GridNavigator::Delete)->click();
        // Set back at once, since _messages and its reason outlive the case.
        _messages->reason = QStringLiteral("Tippfehler");
        // Row 40 has no sample name, so the question shows "–" for it.
        QCOMPARE(_messages->reasonsAsked,
                 QStringList{QStringLiteral("Die abgeschlossene Messung Nr. 40 (Schale „S40“, Probe „–“) "
                                            "löschen?\n\nGrund (wird im Prüfpfad festgehalten):")});
        // Expected among the offered reasons in every data row, the cancelled one included.
        QVERIFY(_messages->offeredReasons.contains(QStringLiteral("Doppelt erfasst")));
        QCOMPARE(_messages->shown, shown);
        // Only a non-empty reason deletes. Row 41 stays in every case.
        const bool deleted = !reason.isEmpty();
        const QVariant left = value(QStringLiteral("SELECT COUNT(*) FROM Measurement WHERE ID = ?"), 40);
        QCOMPARE(left.toInt(), deleted ? 0 : 1);
        QCOMPARE(shownIds(), deleted ? QList<int>{41} : (QList<int>{40, 41}));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Measurement WHERE ID = ?"), 41).toInt(), 1);
        QSqlQuery recorded = check();
        recorded.prepare(QStringLiteral(
            "SELECT Reason FROM AuditTrail WHERE Action = 'delete' AND MeasurementID = 40 AND ID > ?"));
        recorded.addBindValue(lastAuditRow);
        QVERIFY(recorded.exec());
        QCOMPARE(recorded.next() ? recorded.value(0).toString() : QStringLiteral("<no row>"),
                 deleted ? reason : QStringLiteral("<no row>"));
    }

    // Row 33 is finished through the check connection. The active list still holds it while the
    // archive is open and drops it only on the switch back. Its status is restored at the end.
    void measurementsFinishedMeanwhileLeaveTheActiveList() {
        QVERIFY(_store->activeModel()->dataSet()->locate(QStringLiteral("ID"), 33));
        exec(QStringLiteral("UPDATE Measurement SET Status = 4 WHERE ID = 33"));
        openArchive();
        QVERIFY(
            _store->activeModel()->dataSet()->locate(QStringLiteral("ID"), 33)); // not before switching back
        _form->ribbon->setCurrentIndex(0);
        QCOMPARE(_form->gridPages->currentWidget(), _form->activeView);
        QVERIFY(!_store->activeModel()->dataSet()->locate(QStringLiteral("ID"), 33));
        exec(QStringLiteral("UPDATE Measurement SET Status = 3 WHERE ID = 33"));
    }

    // A name typed into a cell of the archive is saved when the editor commits it (Enter), not
    // when the row is left nor by the one-second timer, which runs meanwhile.
    void aCellIsSavedWhenItsEditorCommits() {
        // locate makes 32 the current row, whose index the view edits.
        loadRange(QDate(2024, 5, 1), QDate(2024, 5, 3));
        GridTableView *view = _form->archiveView;
        QVERIFY(_store->archive().locate(QStringLiteral("ID"), 32));
        const QModelIndex name = view->model()->index(
            _store->archive().currentRow(), view->sectionOf(QStringLiteral("cxGrid1DBTableView2Probename")));
        view->setFocus();
        view->setCurrentIndex(name);
        view->edit(name);
        auto *editor = qobject_cast<QLineEdit *>(view->indexWidget(name));
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("Weizen"));
        // The editor stays open across at least one tick of the timer, and the database must still
        // hold "Klee".
        QTest::qWait(1500); // a tick or two
        QCOMPARE(value(QStringLiteral("SELECT Probename FROM Measurement WHERE ID = ?"), 32).toString(),
                 QStringLiteral("Klee"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits once the key has been handled.
        QTRY_VERIFY(!view->indexWidget(name));
        // After Return the database holds the typed name and the model is no longer editing.
        QCOMPARE(value(QStringLiteral("SELECT Probename FROM Measurement WHERE ID = ?"), 32).toString(),
                 QStringLiteral("Weizen"));
        QVERIFY(!_store->archiveModel()->isEditing());
        QVERIFY(!_form->archiveNavigator->button(GridNavigator::Post)->isEnabled());
        QCOMPARE(_messages->shown, QStringList());
        exec(QStringLiteral("UPDATE Measurement SET Probename = 'Klee' WHERE ID = 32"));
    }

    // The archive through a window of six rows read two at a time: the view reads on at either
    // end, holds no more than the window, and the header sorts every row by the database.
    void theViewScrollsAndSortsThroughAWindow() {
        DataSet *archive = &_store->archive();
        archive->setWindowed(6, 2, QStringLiteral("Startzeit"));
        // Qt's model tester watches what the view sees throughout.
        QAbstractItemModelTester tester(_form->archiveView->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The tester is attached before the load, so it checks every change the window makes. The
        // range leaves out row 1 (1999) and the active 33, which leaves 12 rows.
        loadRange(QDate(2000, 1, 1), QDate(2024, 12, 31));
        GridTableView *view = _form->archiveView;
        // Room for two rows: the window is larger than what is shown, as it always is.
        view->setFixedHeight(view->horizontalHeader()->height() +
                             2 * view->verticalHeader()->defaultSectionSize() + 2 * view->frameWidth() +
                             view->horizontalScrollBar()->sizeHint().height());
        // The height computed above fits exactly two rows: header, two default rows, both frames
        // and the horizontal scroll bar.
        QApplication::processEvents();
        QAbstractItemModel *model = view->model();
        const int idSection = view->sectionOf(QStringLiteral("cxGrid1DBTableView2ID"));
        const auto idAt = [&](int row) {
            return model->index(row, idSection).data().toInt();
        };
        // In order of creation: 2, 3, 4, 5, 6, 7, 12, 20, 21, 30, 31, 32 (33 is active).
        QCOMPARE(model->rowCount(), 2);
        // Only the first batch of two has been read.
        QCOMPARE(idAt(0), 2);
        QList<int> seen{idAt(0), idAt(1)};
        // Each loop is bounded in steps, so a window that never ends fails the case instead of
        // hanging it. Every step reads on at the bottom, keeps at most six rows and collects IDs
        // not seen before.
        for (int step = 0; step < 20 && archive->canFetchMore(); ++step) {
            view->scrollToBottom();
            QApplication::processEvents();
            QVERIFY(model->rowCount() <= 6);
            for (int row = 0; row < model->rowCount(); ++row)
                if (!seen.contains(idAt(row)))
                    seen << idAt(row);
        }
        QCOMPARE(seen, QList<int>({2, 3, 4, 5, 6, 7, 12, 20, 21, 30, 31, 32}));
        QCOMPARE(idAt(model->rowCount() - 1), 32);
        // Scrolled back to the top, the rows before come in again.
        for (int step = 0; step < 20 && archive->hasRowsBefore(); ++step) {
            // Page up until no rows lie before the window.
            view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
            QApplication::processEvents();
            QVERIFY(model->rowCount() <= 6);
        }
        QCOMPARE(idAt(0), 2);
        // "Last" reads the last rows only; the arrow key goes back up to the first row.
        _form->archiveNavigator->execute(GridNavigator::Last);
        // Last lands on 32, and the view's current row follows the data set's.
        QCOMPARE(_store->archiveValue(MeasurementFieldId::Id).asInteger(), 32);
        QCOMPARE(view->currentIndex().row(), archive->currentRow());
        // It shows the row, numbered by its place in the whole result once the rows before the
        // window are counted.
        const auto inSight = [&] {
            return view->viewport()->rect().contains(view->visualRect(view->currentIndex()));
        };
        QVERIFY(inSight());
        // The number 12 counts the rows before the window, though the model holds at most six.
        // QTRY_COMPARE waits until the header has caught up.
        QTRY_COMPARE(model->headerData(view->currentIndex().row(), Qt::Vertical).toInt(), 12);
        view->setFocus();
        QList<int> up{32};
        // At most 30 Up keys until 2 is reached. Distinct IDs are collected and must come back in
        // reverse order.
        for (int step = 0; step < 30 && _store->archiveValue(MeasurementFieldId::Id).asInteger() != 2;
             ++step) {
            QTest::keyClick(view, Qt::Key_Up);
            QApplication::processEvents();
            QVERIFY(model->rowCount() <= 6);
            QCOMPARE(view->currentIndex().row(), archive->currentRow());
            if (up.last() != _store->archiveValue(MeasurementFieldId::Id).asInteger())
                up << _store->archiveValue(MeasurementFieldId::Id).asInteger();
        }
        QCOMPARE(up, QList<int>({32, 31, 30, 21, 20, 12, 7, 6, 5, 4, 3, 2}));
        QVERIFY(!archive->hasRowsBefore());
        _form->archiveNavigator->execute(GridNavigator::First);
        QCOMPARE(_store->archiveValue(MeasurementFieldId::Id).asInteger(), 2);
        // Ctrl+End and Ctrl+Home reach the ends of the whole result, not of the rows read so far.
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        // Ctrl+End reaches the 12th row of the whole result, and Ctrl+Home then reaches the first.
        QCOMPARE(_store->archiveValue(MeasurementFieldId::Id).asInteger(), 32);
        QVERIFY(inSight());
        QTRY_COMPARE(model->headerData(view->currentIndex().row(), Qt::Vertical).toInt(), 12);
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(_store->archiveValue(MeasurementFieldId::Id).asInteger(), 2);
        QVERIFY(inSight());
        QCOMPARE(model->headerData(view->currentIndex().row(), Qt::Vertical).toInt(), 1);

        // Header clicks on "Probename": ascending, descending, then the archive's own order.
        QHeaderView *header = view->horizontalHeader();
        // The click lands in the middle of the "Probename" section of the header.
        const int nameSection = view->sectionOf(QStringLiteral("cxGrid1DBTableView2Probename"));
        const auto clickName = [&] {
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(nameSection) + header->sectionSize(nameSection) / 2,
                       header->height() / 2));
            QApplication::processEvents();
        };
        // forEachRow walks the whole result in shown order, not only the window. Returning true
        // goes on to the next row.
        const auto shownOrder = [&] {
            QList<int> ids;
            const int idIndex = _store->archiveValue(MeasurementFieldId::Id).index();
            archive->forEachRow(DataSet::RowOrder::Shown, [&](const QVector<QVariant> &values) {
                ids << values.at(idIndex).toInt();
                return true;
            });
            return ids;
        };
        clickName();
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        // No name first, then by name, the ID breaking ties.
        const QList<int> ascending{30, 12, 20, 21, 5, 6, 7, 2, 31, 32, 3, 4};
        // Row 30 has no name; then "Boden" 12, 20, 21; "Gras" 5, 6, 7; "Heu neu" 2; "Klee" 31, 32;
        // "Mais" 3, 4.
        QCOMPARE(shownOrder(), ascending);
        // first() moves the window to the start, so the view's first row can be checked as well.
        archive->first();
        QCOMPARE(idAt(0), 30);
        clickName();
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QList<int> descending = ascending;
        std::reverse(descending.begin(), descending.end());
        QCOMPARE(shownOrder(), descending);
        archive->first();
        QCOMPARE(idAt(0), 4);
        // The third click removes the sort and restores the archive's own order.
        clickName();
        QVERIFY(!header->isSortIndicatorShown());
        QCOMPARE(shownOrder(), QList<int>({2, 3, 4, 5, 6, 7, 12, 20, 21, 30, 31, 32}));
        QCOMPARE(_messages->shown, QStringList());
    }

    void notesAreShownOverSeveralLines() {
        for (GridTableView *view : {_form->activeView, _form->archiveView}) {
            for (const char *note : {"Zusatzdaten1", "Zusatzdaten2"}) {
                // A view's object name is the prefix of its column names.
                const int section = view->sectionOf(view->objectName() + QLatin1String(note));
                QVERIFY(qobject_cast<MultiLineTextDelegate *>(view->itemDelegateForColumn(section)));
            }
            QVERIFY(!qobject_cast<MultiLineTextDelegate *>(view->itemDelegateForColumn(
                view->sectionOf(view->objectName() + QStringLiteral("Probename")))));
        }
    }

    void archiveColumnsShareTheGridsWidth() {
        openArchive();
        GridTableView *view = _form->archiveView;
        QHeaderView *header = view->horizontalHeader();
        // widths sums the visible sections. keptWhole lists the captions of visible columns
        // narrower than neededWidth.
        const auto widths = [&] {
            int sum = 0;
            for (int section = 0; section < header->count(); ++section)
                sum += header->isSectionHidden(section) ? 0 : header->sectionSize(section);
            return sum;
        };
        const auto keptWhole = [&] {
            QStringList cut;
            for (int section = 0; section < header->count(); ++section)
                if (!header->isSectionHidden(section) &&
                    header->sectionSize(section) < view->neededWidth(section))
                    cut << view->model()->headerData(section, Qt::Horizontal).toString();
            return cut;
        };
        // Too narrow for every caption and typical value: they stay whole and the grid scrolls.
        _form->resize(600, _form->height());
        // The layout follows a resize later, so QTRY waits for it.
        QTRY_VERIFY(widths() > view->viewport()->width());
        QCOMPARE(keptWhole(), QStringList());
        // Wide enough for them, though narrower than designed: the columns fill the grid, narrowed
        // by what they have beyond their captions and typical values.
        _form->resize(_form->width() - view->viewport()->width() + view->widthShowingAllColumns() + 40,
                      _form->height());
        // The window is sized so that the viewport is 40 pixels wider than widthShowingAllColumns.
        QTRY_COMPARE(widths(), view->viewport()->width());
        QCOMPARE(keptWhole(), QStringList());
        // Widened, the room is shared in proportion to the widths.
        const double before =
            static_cast<double>(view->columnWidth(QStringLiteral("cxGrid1DBTableView2Trockengewicht"))) /
            view->columnWidth(QStringLiteral("cxGrid1DBTableView2Feuchte"));
        // Widened by 200 pixels, the ratio of two columns may change by less than 0.1.
        _form->resize(_form->width() + 200, _form->height());
        QTRY_COMPARE(widths(), view->viewport()->width());
        const double after =
            static_cast<double>(view->columnWidth(QStringLiteral("cxGrid1DBTableView2Trockengewicht"))) /
            view->columnWidth(QStringLiteral("cxGrid1DBTableView2Feuchte"));
        QVERIFY2(qAbs(after - before) < 0.1, qPrintable(QStringLiteral("%1 %2").arg(before).arg(after)));
        // Widening a column takes the room from its neighbour; hiding one gives its room to all.
        const int neighbour = view->columnWidth(QStringLiteral("cxGrid1DBTableView2Startzeit"));
        // Widening "Barcode_schale" by 10 must narrow "Startzeit" by 10 and keep the total width.
        const int barcode = view->columnWidth(QStringLiteral("cxGrid1DBTableView2Barcode_schale"));
        header->resizeSection(view->sectionOf(QStringLiteral("cxGrid1DBTableView2Barcode_schale")),
                              barcode + 10);
        QCOMPARE(view->columnWidth(QStringLiteral("cxGrid1DBTableView2Startzeit")), neighbour - 10);
        QCOMPARE(widths(), view->viewport()->width());
        view->setColumnVisible(QStringLiteral("cxGrid1DBTableView2Feuchte"), false);
        QCOMPARE(widths(), view->viewport()->width());
    }

    // Hide a column, move "Feuchte" to the front, resize two columns and choose the second
    // language. The texts change only after the restart.
    void layoutAndLanguageSurviveARestart() {
        GridTableView *active = _form->activeView;
        GridTableView *archive = _form->archiveView;
        active->setColumnVisible(QStringLiteral("cxGrid1DBTableView1Probename"), false);
        QHeaderView *header = archive->horizontalHeader();
        header->moveSection(
            header->visualIndex(archive->sectionOf(QStringLiteral("cxGrid1DBTableView2Feuchte"))), 0);
        active->horizontalHeader()->resizeSection(
            active->sectionOf(QStringLiteral("cxGrid1DBTableView1Status")), 133);
        active->horizontalHeader()->resizeSection(
            active->sectionOf(QStringLiteral("cxGrid1DBTableView1Wassergehalt")), 144);
        _form->languageCombo->setCurrentIndex(1);
        QCOMPARE(_form->newAction->text(), QStringLiteral("Neu")); // nothing changes at once
        stopProgram();

        startProgram();
        active = _form->activeView;
        archive = _form->archiveView;
        QVERIFY(!active->isColumnVisible(QStringLiteral("cxGrid1DBTableView1Probename")));
        QCOMPARE(archive->columnPosition(QStringLiteral("cxGrid1DBTableView2Feuchte")), 0);
        QCOMPARE(archive->columnPosition(QStringLiteral("cxGrid1DBTableView2ID")), 1);
        // Stored in design units, shown in the pixels of the window's font.
        const DesignScale scale = active->designScale();
        // The width is stored in design units, so the expected value is 144 taken to design units
        // and back, which rounding may move off 144.
        QCOMPARE(active->columnWidth(QStringLiteral("cxGrid1DBTableView1Wassergehalt")),
                 scale.toScreenX(scale.toDesignX(144)));
        // The hidden column keeps its design width of 86, the width the designed layout gives it
        // (see brokenSettingsFile).
        QCOMPARE(active->columnWidth(QStringLiteral("cxGrid1DBTableView1Probename")), scale.toScreenX(86));
        QCOMPARE(_form->languageCombo->currentIndex(), 1);
        QCOMPARE(_form->newAction->text(), QStringLiteral("New"));
        QCOMPARE(_form->ribbon->tabCaption(0), QStringLiteral("Active measurements"));
        QCOMPARE(_form->languageCombo->currentText(), QStringLiteral("English"));
        // The message text follows the stored language too.
        QCOMPARE(MainWindow::strMSG_DELETE_RECORD,
                 QStringLiteral("Delete the finished measurement no. %1 (dish “%2”, sample “%3”)?"));
        QCOMPARE(_messages->shown, QStringList());
        // Opened again after the restart, the archive still works in the stored language.
        loadRange(QDate(2024, 3, 10), QDate(2024, 3, 10));
        QCOMPARE(shownIds(), (QList<int>{4, 5, 6}));
        // Loading rows keeps the arrangement.
        QCOMPARE(archive->columnPosition(QStringLiteral("cxGrid1DBTableView2Feuchte")), 0);
        // Loading rows keeps "Feuchte" visible as well as in first place.
        QVERIFY(archive->isColumnVisible(QStringLiteral("cxGrid1DBTableView2Feuchte")));
    }

    void brokenSettingsFile_data() {
        // Each value fails to read back as a grid layout in its own way, as the row names say.
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("bad hex") << QByteArray("[GENERAL]\nForm1_cxGrid1DBTableView1length=4\n"
                                               "Form1_cxGrid1DBTableView1=ZZ1GXXQQ\n");
        QTest::newRow("wrong length") << QByteArray("[GENERAL]\nForm1_cxGrid1DBTableView1length=6\n"
                                                    "Form1_cxGrid1DBTableView1=51474C310001000000030000\n");
        QTest::newRow("truncated") << QByteArray("[GENERAL]\nForm1_cxGrid1DBTableView1length=400\n"
                                                 "Form1_cxGrid1DBTableView1=51474C3100\n");
        QTest::newRow("foreign bytes") << QByteArray("[GENERAL]\nForm1_cxGrid1DBTableView1length=8\n"
                                                     "Form1_cxGrid1DBTableView1=89504E470D0A1A0A\n");
    }

    void brokenSettingsFile() {
        QFETCH(QByteArray, content);
        stopProgram();
        // The private settings folder may not exist yet.
        QDir().mkpath(userSettingsFolder());
        writeFile(settingsPath(), content);
        // Cleared after the stop, so only messages from the start are counted.
        _messages->shown.clear();
        startProgram();
        // Exactly one error at the start, and then the designed layout: ID hidden, "Probename" at
        // width 86 and in position 1.
        QCOMPARE(_messages->shown.size(), 1);
        QVERIFY(_messages->shown.first().startsWith(QStringLiteral("error: ")));
        GridTableView *active = _form->activeView;
        QVERIFY(!active->isColumnVisible(QStringLiteral("cxGrid1DBTableView1ID")));
        QCOMPARE(active->columnWidth(QStringLiteral("cxGrid1DBTableView1Probename")),
                 active->designScale().toScreenX(86));
        QCOMPARE(active->columnPosition(QStringLiteral("cxGrid1DBTableView1Probename")), 1);
        QVERIFY(_form->isVisible());
        // Still working: the archive loads, and closing writes a sound file again.
        loadRange(QDate(2024, 3, 10), QDate(2024, 3, 10));
        // Closing must write a layout value again, and the next start must add no message.
        QCOMPARE(shownIds(), (QList<int>{4, 5, 6}));
        stopProgram();
        QCOMPARE(_messages->shown.size(), 1);
        QVERIFY(readFile(settingsPath()).contains("Form1_cxGrid1DBTableView1=51474C31"));
        startProgram();
        QCOMPARE(_messages->shown.size(), 1);
    }

    void unwritableSettingsFolder() {
        // A file where the folder should be: nothing can be written there, whoever runs this.
        stopProgram();
        // The folder is removed and replaced by a plain file, so writing fails whoever runs the
        // test. The start stays silent and only the close reports the error.
        const QString folder = userSettingsFolder();
        QDir(folder).removeRecursively();
        writeFile(folder, "not a folder");
        startProgram();
        QCOMPARE(_messages->shown, QStringList());
        _form->close();
        QCOMPARE(_messages->shown.size(), 1);
        QVERIFY(_messages->shown.first().startsWith(QStringLiteral("error: ")));
        // The close still closes the active data set after the failed write.
        QVERIFY(!_store->activeModel()->dataSet()->active()); // the close went on all the same
        stopProgram();
        // The folder is restored for the cases that follow.
        QFile::remove(folder);
        QDir().mkpath(folder);
    }
};

// QTEST_MAIN calls the inherited initMain before the application object is made, so settings and
// data go to the private folders.
QTEST_MAIN(TestArchive)
#include "tst_archive.moc"
