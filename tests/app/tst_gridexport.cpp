// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/GridTableView.h"
#include "app/MainWindow.h"
#include "app/QuarvelProgram.h"
#include "app/Ribbon.h"
#include "i18n/LanguageModule.h"
#include "reports/SpreadsheetFormat.h"
#include "store/FieldFormats.h"
#include "store/MeasurementStore.h"
#include "store/Schema.h"
#include "support/DateTimeHelpers.h"
#include "support/ProgramFolders.h"
#include "tests/app/ProgramHome.h"
#include "tests/app/ProgramTest.h"
#include "tests/common/TestSupport.h"
#include "tests/reports/SpreadsheetReaders.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QHeaderView>
#include <QJsonArray>
#include <QLineEdit>
#include <QMimeData>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

// "Exportiere Messung" and "Kopieren" through the real main window on a real SQLite file; the
// written files are read back by xlrd and LibreOffice and compared with what the grid shows.
class TestGridExport : public ProgramTest {
    Q_OBJECT

    static constexpr int kRows = 600; // more than two of the archive's fetch batches

    // Program home prepared once for all tests; exported files go to _out.
    QTemporaryDir _home;
    QTemporaryDir _out;
    std::shared_ptr<ScriptedMessages> _messages;
    QString _chosen;       // what the save dialog returns
    int _chosenFilter = 0; // which of its filters
    // Counts calls of the stubbed save dialog, so tests can check it was shown once per export.
    int _dialogs = 0;

    // Query on the "check" connection, used to seed and clean the Measurement table beside the
    // running program.
    static QSqlQuery check() { return QSqlQuery(QSqlDatabase::database(QStringLiteral("check"))); }

    // Replaces the save dialog with a stub after each program start: it returns _chosen and
    // reports the filter at _chosenFilter; an empty _chosen stands for a cancelled dialog, and an
    // index outside the list gives an empty filter.
    void programMade() override {
        _form->chooseExportFile = [this](const QStringList &filters, QString *selected) {
            ++_dialogs;
            *selected = filters.value(_chosenFilter);
            return _chosen;
        };
    }

    // Fills the archive's filter fields on ribbon page 1 and triggers loading; "%" in both text
    // fields keeps them from narrowing the rows, and a start date after the end date yields none.
    void load(const QDate &from, const QDate &to, int idFrom = 0, int idTo = 0) {
        _form->ribbon->setCurrentIndex(1);
        _form->dateFromEdit->setDate(from);
        _form->dateToEdit->setDate(to);
        _form->idFromEdit->setValue(idFrom);
        _form->idToEdit->setValue(idTo);
        _form->sampleFilter->setText(QStringLiteral("%"));
        _form->notesFilter->setText(QStringLiteral("%"));
        _form->loadArchiveAction->trigger();
    }
    // IDs 1 to kRows over a date range wider than the seeded one: every seeded row.
    void loadAll() { load(QDate(2000, 1, 1), QDate(2030, 1, 1), 1, kRows); }

    GridTableView *view() const { return _form->archiveView; }

    // The user's layout: "Probename" moved to the front, "Wiegezeit" hidden.
    void rearrange() {
        QHeaderView *header = view()->horizontalHeader();
        // sectionOf gives the logical section, while moveSection works on visual positions, hence
        // the visualIndex lookup.
        const int section = view()->sectionOf(QStringLiteral("cxGrid1DBTableView2Probename"));
        header->moveSection(header->visualIndex(section), 0);
        view()->setColumnVisible(QStringLiteral("cxGrid1DBTableView2Wiegezeit"), false);
    }

    // The visible sections in shown order, as the user sees them.
    QList<int> shownSections() const {
        // Walks visual positions and maps each back to its logical section, skipping hidden ones;
        // for the rearranged layout Probename comes first and Wiegezeit is absent.
        QList<int> sections;
        const QHeaderView *header = view()->horizontalHeader();
        for (int visual = 0; visual < header->count(); ++visual)
            if (!header->isSectionHidden(header->logicalIndex(visual)))
                sections << header->logicalIndex(visual);
        return sections;
    }
    // Row -1 gives the header captions, any other row the display texts of that model row, both in
    // shown order.
    QStringList gridRow(int row) const {
        QStringList texts;
        for (int section : shownSections()) {
            texts << (row < 0 ? view()->model()->headerData(section, Qt::Horizontal).toString()
                              : view()->model()->index(row, section).data().toString());
        }
        return texts;
    }

    // The 15 captions of the designed layout, tab-separated, as a copy writes the header when no
    // column was moved or hidden.
    static const QString &designedHeader() {
        static const QString header =
            QStringLiteral("Nr.\tBardcode Schale\tStart "
                           "Nassgewicht\tLeergewicht\tWiegezeit\tProbename\tNassgewicht\tNasszeit\t"
                           "Trockengewicht\tTrockensubstanz\tTrockenzeit\tWassergehalt\tFeuchte\tZusatzdaten1"
                           "\tZusatzdaten2");
        return header;
    }

private slots:
    void initTestCase() {
        QVERIFY(_out.isValid() && prepareProgramHome(_home));
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("check"));
        // All seeded rows go in one transaction; kRows is larger than two of the archive's fetch
        // batches, so a load leaves rows unfetched.
        db.transaction();
        QSqlQuery insert = check();
        insert.prepare(QStringLiteral(
            "INSERT INTO Measurement (ID, Barcode_schale, Startzeit, Leergewicht, Wiegezeit, Probename, "
            "Nassgewicht, "
            "Trockengewicht, Wassergehalt, Feuchte, Trockensubstanz, Zusatzdaten1, Zusatzdaten2, Status) "
            "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        // Non-ASCII names check that text survives export and the clipboard; row i gets names[i %
        // 4].
        const QString names[] = {QStringLiteral("Käse Öl"), QStringLiteral("perché città"),
                                 QStringLiteral("Erde 🧪"), QStringLiteral("Mais")};
        // Row i starts on 2025-01-01 plus i days at i%24:i%60:07; for i = 42 that is 2025-02-12
        // 18:42:07, Leergewicht 10.0518…, Nassgewicht 26, no Trockengewicht (42 is divisible by
        // 3), Wassergehalt 14.25, Feuchte 6.28318, Trockensubstanz 85.6, no Zusatzdaten1 (even i)
        // and no Wiegezeit (42 % 5 != 0).
        for (int i = 1; i <= kRows; ++i) {
            const OleDateTime start =
                daysFromDateAndTime(QDate(2025, 1, 1).addDays(i), QTime(i % 24, i % 60, 7));
            // Typed null variants bind SQL NULL, leaving those cells empty.
            const QVariant nullText(QMetaType(QMetaType::QString));
            const QVariant nullNumber(QMetaType(QMetaType::Double));
            for (const QVariant &v : QVariantList{
                     i, QStringLiteral("S%1").arg(i), sqlDateTimeText(start), 10.0 + i * 0.0012345,
                     i % 5 == 0 ? QVariant(sqlDateTimeText(std::floor(start))) : nullText, names[i % 4],
                     20.0 + i / 7.0, i % 3 == 0 ? nullNumber : QVariant(15.5 + i / 9.0), 12.25 + i % 10,
                     3.14159 * (i % 4), 87.6 - i % 10,
                     i % 2 ? QVariant(QStringLiteral("Silo %1").arg(i)) : nullText,
                     QStringLiteral("Zeile 1\nZeile 2"), 4})
                insert.addBindValue(v);
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        }
        QVERIFY(db.commit());
        _messages = std::make_shared<ScriptedMessages>();
        setMessageService(_messages);
    }

    void init() {
        _messages->shown.clear();
        _messages->answerYes = true;
        _dialogs = 0;
        // Removing the saved layouts means each test starts from the designed column layout,
        // whatever an earlier test rearranged.
        QFile::remove(QDir(userSettingsFolder()).filePath(QStringLiteral("formsettings.ini")));
        startProgram();
        // A start that shows any message would spoil the message checks that follow.
        QCOMPARE(_messages->shown, QStringList());
    }

    void cleanup() {
        stopProgram();
        // Drops rows added by single tests, such as the 65536 rows above ID 100000, so each test
        // sees only the seeded kRows.
        check().exec(QStringLiteral("DELETE FROM Measurement WHERE ID > %1").arg(kRows));
    }

    void cleanupTestCase() {
        setMessageService(nullptr);
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }

    // Both formats hold the rows the last filter loaded, all of them and in the grid's order,
    // whichever row is focused, under the visible columns in their shown order; LibreOffice
    // shows every cell as the grid does, and xlrd finds numbers, dates and formats.
    void exportWritesTheViewAsShown() {
        loadAll();
        rearrange();
        // Focus on row 5, not row 0, to show the export does not start at the focused row.
        view()->setCurrentIndex(view()->model()->index(5, shownSections().first()));
        QCOMPARE(_store->archive().currentRow(), 5);
        QVERIFY(_store->archive().canFetchMore()); // not yet read to its end

        // The typed extension is .csv but filter 0 is chosen; the checks below expect .xls from
        // filter 0 and .xlsx from filter 1, and no .csv file.
        _chosen = _out.filePath(QStringLiteral("messung.csv")); // another extension typed
        _chosenFilter = 0;
        _form->exportAction->trigger();
        _chosen = _out.filePath(QStringLiteral("messung.xls"));
        _chosenFilter = 1;
        _form->exportAction->trigger();
        QCOMPARE(_dialogs, 2);
        const QString xls = _out.filePath(QStringLiteral("messung.xls"));
        const QString xlsx = _out.filePath(QStringLiteral("messung.xlsx"));
        // Each export says how many rows went into which file.
        const QString written =
            QStringLiteral("information: %1 Messungen wurden in die Datei „%2“ geschrieben.");
        QCOMPARE(_messages->shown, (QStringList{written.arg(kRows).arg(QDir::toNativeSeparators(xls)),
                                                written.arg(kRows).arg(QDir::toNativeSeparators(xlsx))}));
        QVERIFY(!QFile::exists(_out.filePath(QStringLiteral("messung.csv"))));
        // The export must not move the focus or fetch the grid's remaining rows, checked right
        // after.
        QCOMPARE(_store->archive().currentRow(), 5);
        // The export read beside the grid, whose rows stay as they were.
        QVERIFY(_store->archive().canFetchMore());
        // Only now is the grid read to its end, so every exported row can be compared with a grid
        // row.
        _store->archive().fetchAll();
        QCOMPARE(view()->model()->rowCount(), kRows);

        // Reads the header, rows 1 and 5 and the last row (600).
        const QJsonObject book = readXls(xls, {"0", "1", "5", "600"});
        QCOMPARE(book["sheets"].toArray(), QJsonArray({"Archiv"}));
        QCOMPARE(book["nrows"].toInt(), kRows + 1);
        // 15 designed columns minus hidden Wiegezeit.
        QCOMPARE(book["ncols"].toInt(), 14);
        QStringList titles;
        for (const QJsonValue cell : book["rows"]["0"].toArray())
            titles << cell["value"].toString();
        QCOMPARE(titles, QStringLiteral(
                             "Probename\tNr.\tBardcode Schale\tStart Nassgewicht\tLeergewicht\tNassgewicht\t"
                             "Nasszeit\tTrockengewicht\tTrockensubstanz\tTrockenzeit\tWassergehalt\t"
                             "Feuchte\tZusatzdaten1\tZusatzdaten2")
                             .split('\t'));
        const QJsonArray first = book["rows"]["1"].toArray();
        QCOMPARE(first[1]["type"].toString(), QStringLiteral("number"));
        // Column 1 after the rearrangement is Nr.; xlrd sees it as a number equal to the ID of the
        // archive's first stored row.
        QCOMPARE(first[1]["value"].toDouble(),
                 double(_store->archiveValue(MeasurementFieldId::Id).dataSet()->storedValue(0, 0).toInt()));
        QCOMPARE(first[3]["type"].toString(), QStringLiteral("date"));
        QCOMPARE(first[4]["type"].toString(), QStringLiteral("number"));
        QCOMPARE(first[4]["format"].toString(), QStringLiteral("#0.000"));
        // Column 10 is Wassergehalt, column 4 Leergewicht, each with its display format.
        QCOMPARE(first[10]["format"].toString(), QStringLiteral("0.00"));
        QCOMPARE(first[6]["type"].toString(), QStringLiteral("blank")); // no Nasszeit: an empty cell
        // At least as wide as in the grid; wider where a caption or value needs it.
        QVERIFY(book["widths"][2].toInt() >= int(spreadsheetColumnWidth(view()->columnWidth(
                                                     QStringLiteral("cxGrid1DBTableView2Barcode_schale"))) *
                                                 256));

        if (!haveLibreOffice())
            QSKIP("LibreOffice (soffice) is not installed");
        const QString csv = _out.filePath(QStringLiteral("csv"));
        QDir().mkpath(csv);
        // Both names would convert to the same CSV name.
        const QString xlsxCopy = _out.filePath(QStringLiteral("messung-x.xlsx"));
        QVERIFY(QFile::copy(xlsx, xlsxCopy));
        // LibreOffice converts both files to CSV in one run, so they can be compared cell by cell
        // with the grid's display texts.
        QVERIFY(convertWithLibreOffice({xls, xlsxCopy}, "csv:Text - txt - csv (StarCalc):44,34,76,1", csv));
        const QList<QStringList> fromXls =
            parseCsv(readFile(QDir(csv).filePath(QStringLiteral("messung.csv"))));
        const QList<QStringList> fromXlsx =
            parseCsv(readFile(QDir(csv).filePath(QStringLiteral("messung-x.csv"))));
        for (const QList<QStringList> *shown : {&fromXls, &fromXlsx}) {
            // Header plus all kRows rows, in grid order, for both files.
            QCOMPARE(shown->size(), kRows + 1);
            QCOMPARE(shown->at(0), gridRow(-1));
            for (int row = 0; row < kRows; ++row)
                QCOMPARE(shown->at(row + 1), gridRow(row));
        }
    }

    // Who weighed, where, with which balance and from what source: hidden until shown, then
    // exported under their captions like any other column.
    void attributionColumnsAreOfferedAndExported() {
        // Only measurement 1 gets attribution values, so the second exported row shows the columns
        // empty.
        QVERIFY(check().exec(QStringLiteral(
            "UPDATE Measurement SET LeerBenutzer = 'anna', LeerArbeitsplatz = 'waage-3', LeerWaage = "
            "'0123456789', "
            "LeerQuelle = 'balance', NassBenutzer = 'bert', NassQuelle = 'typed' WHERE ID = 1")));
        loadAll();
        const QStringList columns = {QStringLiteral("LeerBenutzer"), QStringLiteral("LeerArbeitsplatz"),
                                     QStringLiteral("LeerWaage"),    QStringLiteral("LeerQuelle"),
                                     QStringLiteral("NassBenutzer"), QStringLiteral("NassQuelle")};
        // Each attribution column exists in the view, starts hidden, and is made visible for the
        // export.
        for (const QString &column : columns) {
            const QString name = QStringLiteral("cxGrid1DBTableView2") + column;
            QVERIFY2(view()->sectionOf(name) >= 0, qPrintable(name));
            QVERIFY2(!view()->isColumnVisible(name), qPrintable(name));
            view()->setColumnVisible(name, true);
        }
        _chosen = _out.filePath(QStringLiteral("wer.xls"));
        _chosenFilter = 0;
        _form->exportAction->trigger();
        const QJsonObject book = readXls(_chosen, {"0", "1", "2"});
        // 15 designed columns plus the six now shown.
        QCOMPARE(book["ncols"].toInt(), 15 + columns.size());
        QStringList titles;
        for (const QJsonValue cell : book["rows"]["0"].toArray())
            titles << cell["value"].toString();
        QCOMPARE(titles.mid(15), (QStringList{"Benutzer Leergewicht", "Arbeitsplatz Leergewicht",
                                              "Waage (Seriennr.) Leergewicht", "Quelle Leergewicht",
                                              "Benutzer Nassgewicht", "Quelle Nassgewicht"}));
        // The archive's first row is the oldest: ID 1.
        const QJsonArray firstRow = book["rows"]["1"].toArray();
        const QJsonArray secondRow = book["rows"]["2"].toArray();
        QStringList first;
        QStringList second;
        for (int i = 15; i < firstRow.size(); ++i) {
            first << firstRow[i]["value"].toString();
            second << secondRow[i]["type"].toString();
        }
        QCOMPARE(first, (QStringList{"anna", "waage-3", "0123456789", "balance", "bert", "typed"}));
        QCOMPARE(second, QStringList(columns.size(), QStringLiteral("blank")));
        // The attribution values are cleared again so later tests see the seeded table.
        QVERIFY(check().exec(
            QStringLiteral("UPDATE Measurement SET LeerBenutzer = NULL, LeerArbeitsplatz = NULL, "
                           "LeerWaage = NULL, LeerQuelle = NULL, NassBenutzer = NULL, "
                           "NassQuelle = NULL")));
    }

    // More rows than an .xls sheet holds: nothing is written, the question offers .xlsx.
    void tooManyRowsForXls_data() {
        QTest::addColumn<bool>("takeXlsx");
        QTest::newRow("declined") << false;
        QTest::newRow("xlsx taken") << true;
    }
    // Adds 65536 rows with IDs 100001 to 165536 and loads only them; with the header that is one
    // row more than an .xls sheet holds, so the question names 65536 rows and the 65535 that fit.
    void tooManyRowsForXls() {
        QFETCH(bool, takeXlsx);
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("check"));
        db.transaction();
        QSqlQuery insert = check();
        insert.prepare(
            QStringLiteral("INSERT INTO Measurement (ID, Barcode_schale, Startzeit, Leergewicht, Status) "
                           "VALUES (?, 'X', '2026-01-01 10:00:00.000', 1.5, 4)"));
        for (int i = 1; i <= 65536; ++i) {
            insert.addBindValue(100000 + i);
            QVERIFY(insert.exec());
        }
        QVERIFY(db.commit());
        load(QDate(2000, 1, 1), QDate(2030, 1, 1), 100001, 200000);
        // The scripted answer to the question decides the case: yes exports as .xlsx, no exports
        // nothing.
        _messages->answerYes = takeXlsx;
        // gross0 or gross1, so the two data rows never meet each other's files.
        const QString base = _out.filePath(QStringLiteral("gross%1").arg(takeXlsx));
        _chosen = base + QStringLiteral(".xls");
        _chosenFilter = 0;
        _form->exportAction->trigger();
        QCOMPARE(_messages->shown.size(), takeXlsx ? 2 : 1);
        QVERIFY(_messages->shown[0].startsWith(QStringLiteral("question: ")));
        if (takeXlsx)
            QVERIFY2(_messages->shown[1].startsWith(QStringLiteral("information: 65536 Messungen")),
                     qPrintable(_messages->shown[1]));
        QVERIFY2(_messages->shown[0].contains(QStringLiteral("65536")) &&
                     _messages->shown[0].contains(QStringLiteral("65535")),
                 qPrintable(_messages->shown[0]));
        // Neither answer may leave an .xls file; an .xlsx exists only when it was taken.
        QVERIFY(!QFile::exists(base + QStringLiteral(".xls")));
        QCOMPARE(QFile::exists(base + QStringLiteral(".xlsx")), takeXlsx);
    }

    void cancelledDialogWritesNothing() {
        loadAll();
        const QStringList before = QDir(_out.path()).entryList(QDir::Files);
        // An empty choice is the stub's cancelled dialog: the dialog is counted once, yet no file
        // and no message appears.
        _chosen.clear();
        _form->exportAction->trigger();
        QCOMPARE(_dialogs, 1);
        QCOMPARE(QDir(_out.path()).entryList(QDir::Files), before);
        QCOMPARE(_messages->shown, QStringList());
    }

    void writeErrorIsTheGeneralErrorMessage() {
        loadAll();
        // A folder that does not exist makes the write fail; exactly one error message must
        // appear, naming the chosen path.
        _chosen = _out.filePath(QStringLiteral("no/such/folder/x.xls"));
        _chosenFilter = 0;
        _form->exportAction->trigger();
        QCOMPARE(_messages->shown.size(), 1);
        QVERIFY2(_messages->shown[0].startsWith(QStringLiteral("error: Die Datei \"") + _chosen),
                 qPrintable(_messages->shown[0]));
    }

    void copy_data() {
        QTest::addColumn<bool>("rearranged");
        QTest::addColumn<bool>("withRows");
        QTest::newRow("designed layout") << false << true;
        QTest::newRow("moved and hidden column") << true << true;
        QTest::newRow("no rows: the header alone") << false << false;
    }
    // Copies the focused row under the shown header, or the header alone when nothing is loaded;
    // the clipboard first holds "old" so a copy that does nothing cannot pass.
    void copy() {
        QFETCH(bool, rearranged);
        QFETCH(bool, withRows);
        if (withRows)
            loadAll();
        else
            load(QDate(2024, 5, 1), QDate(2024, 3, 1)); // "Von" after "Bis": no rows
        if (rearranged)
            rearrange();
        QClipboard *clipboard = QApplication::clipboard();
        clipboard->setText(QStringLiteral("old"));
        int row = -1;
        if (withRows) {
            // Row 41 is measurement 42, whose seeded values give the cells below.
            row = 41;
            view()->setCurrentIndex(view()->model()->index(row, shownSections().first()));
            QCOMPARE(_store->archive().currentRow(), row);
        }
        _form->copyAction->trigger();
        const QString text = clipboard->text();

        QString expected = rearranged ? gridRow(-1).join('\t') : designedHeader();
        if (!rearranged)
            QCOMPARE(gridRow(-1).join('\t'), designedHeader());
        if (withRows) {
            // Row 41 holds measurement 42; the texts as the grid shows them.
            const OleDateTime start = daysFromDateAndTime(QDate(2025, 1, 1).addDays(42), QTime(18, 42, 7));
            // Texts as the grid formats them: Leergewicht 10.0518… shows as 10.052, Nassgewicht 26
            // as 26.000, Feuchte 6.28318 as 6.28, and empty strings where the value is NULL.
            QStringList cells{"42",     "S42", dateTimeToStr(dateTimeFromDays(start)),
                              "10.052", "",    "Erde 🧪",
                              "26.000", "",    "",
                              "85.60",  "",    "14.25",
                              "6.28",   "",    "Zeile 1\nZeile 2"};
            if (rearranged) {
                // Drops Wiegezeit at index 4; Probename, moved down from index 5 to 4 by the
                // removal, then goes to the front, as rearrange() does.
                cells.removeAt(4);
                cells.move(4, 0);
            }
            QCOMPARE(cells, gridRow(row));
            // A note of two lines is quoted, so that a spreadsheet keeps it in one cell.
            for (QString &cell : cells)
                if (cell.contains('\n'))
                    cell = '"' + cell + '"';
            // Lines are joined with CRLF, and the copied text has no line break after its last
            // row.
            expected += QStringLiteral("\r\n") + cells.join('\t');
        }
        QCOMPARE(text.toUtf8(), expected.toUtf8());
        QVERIFY(!text.endsWith('\n'));
        // Beside the text, an HTML table of the same cells.
        const QMimeData *content = clipboard->mimeData();
        QVERIFY(content->hasHtml());
        QTextDocument html;
        html.setHtml(content->html());
        QTextCursor cursor(&html);
        // A QTextDocument opens with a block before the table, so the cursor steps one block on to
        // reach the table.
        cursor.movePosition(QTextCursor::NextBlock);
        const QTextTable *table = cursor.currentTable();
        QVERIFY(table);
        // The table holds the header row plus one row per copied row, with the grid's visible
        // column count.
        QCOMPARE(table->rows(), withRows ? 2 : 1);
        QCOMPARE(table->columns(), gridRow(-1).size());
        QCOMPARE(table->cellAt(0, 0).firstCursorPosition().block().text(), gridRow(-1).first());
        if (withRows)
            QCOMPARE(table->cellAt(1, 0).firstCursorPosition().block().text(), gridRow(row).first());
    }
};

QTEST_MAIN(TestGridExport)
#include "tst_gridexport.moc"
