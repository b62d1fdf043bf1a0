// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/GridTableView.h"
#include "app/MainWindow.h"
#include "app/QuarvelProgram.h"
#include "app/Ribbon.h"
#include "i18n/LanguageDispatcher.h"
#include "i18n/LanguageModule.h"
#include "reports/ReportDocument.h"
#include "reports/ReportEngine.h"
#include "reports/ui/ReportDesigner.h"
#include "reports/ui/ReportPreview.h"
#include "store/FieldFormats.h"
#include "store/MeasurementStore.h"
#include "store/Schema.h"
#include "support/DateTimeHelpers.h"
#include "support/ProgramFolders.h"
#include "tests/app/ProgramHome.h"
#include "tests/app/ProgramTest.h"
#include "tests/common/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

// "Drucke" and "Druckayout" through the real main window on a real SQLite file: which rows a
// report receives, which layout the designer starts on, and what bad layouts do.
class TestPrintCommands : public ProgramTest {
    Q_OBJECT

    static constexpr int kRows = 300; // more than one of the archive's fetch batches
    // A longer stretch of IDs, beyond what the preview samples to tell a report's length.
    static constexpr int kManyFirstId = 1001;
    // The second stretch holds IDs 1001 to 1800, well apart from 1 to 300, so an ID filter can
    // load it alone.
    static constexpr int kManyRows = 800;

    // Program home prepared once for the whole class by prepareProgramHome.
    QTemporaryDir _home;
    // Receives the layout files and PDFs the cases write.
    QTemporaryDir _out;
    // Installed as the message service: it records each message shown and gives the answer set in
    // answerYes.
    std::shared_ptr<ScriptedMessages> _messages;
    QString _chosen; // what the layout file dialog returns
    // What the preview and designer showed.
    QString _previewText;
    // Reset to 0 before a print where it matters, so a stale value cannot pass for a new preview.
    int _previewPages = 0;
    ReportLayout _designerLayout;
    QString _designerFile;
    int _designers = 0;
    // Optional check run inside the preview callback, while the preview object still exists.
    std::function<void(ReportPreview &)> _inPreview;

    // Replaces the window's layout file dialog, report preview and designer with callbacks that
    // record what they receive, so the cases read these instead of showing windows.
    void programMade() override {
        _form->chooseLayoutFile = [this] {
            return _chosen;
        };
        _form->showReportPreview = [this](ReportPreview &preview) {
            // A report laid out in batches has no body document of its own.
            const ReportDocument *document = preview.document();
            _previewText = document->body() ? document->body()->toPlainText() : document->plainText();
            _previewPages = preview.document()->pageCount();
            if (_inPreview)
                _inPreview(preview);
        };
        // Counts the openings and keeps the layout and file name the designer got.
        _form->showReportDesigner = [this](ReportDesigner &designer) {
            ++_designers;
            _designerLayout = designer.layout();
            _designerFile = designer.fileName();
        };
    }

    // Loads the archive tab over a wide date range, IDs 1 to kRows and "%" in both text filters,
    // so the 300 archived rows are the ones loaded.
    void loadAll() {
        _form->ribbon->setCurrentIndex(1);
        _form->dateFromEdit->setDate(QDate(2000, 1, 1));
        _form->dateToEdit->setDate(QDate(2030, 1, 1));
        _form->idFromEdit->setValue(1);
        _form->idToEdit->setValue(kRows);
        _form->sampleFilter->setText(QStringLiteral("%"));
        _form->notesFilter->setText(QStringLiteral("%"));
        _form->loadArchiveAction->trigger();
    }

    QString layoutFile(const QString &name, const QByteArray &body) {
        const QString path = _out.filePath(name);
        writeFile(path, "QuarvelLayout 1\n=== body ===\n" + body);
        return path;
    }

    // A click toggles the box, so it is clicked only when its state differs from the one wanted.
    void setCurrentRowScope(bool current) {
        if (_form->currentRecordCheck->isChecked() != current)
            _form->currentRecordCheck->click();
    }

private slots:
    // Fills the database on the "check" connection in one transaction. For example, ID 8 gets
    // barcode S8, start 2025-01-09 08:00, empty weight 10.008, sample name "<b>Probe</b> {{8}}",
    // water content 5+8%7=6 and status 4.
    void initTestCase() {
        QVERIFY(_out.isValid() && prepareProgramHome(_home));
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("check"));
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO Measurement (ID, Barcode_schale, Startzeit, Leergewicht, "
                                      "Probename, Wassergehalt, Status) VALUES (?,?,?,?,?,?,?)"));
        QList<int> ids;
        for (int i = 1; i <= kRows; ++i)
            ids << i;
        for (int i = 0; i < kManyRows; ++i)
            ids << kManyFirstId + i;
        for (const int i : ids) {
            const OleDateTime start = daysFromDateAndTime(QDate(2025, 1, 1).addDays(i), QTime(8, 0));
            // Values are bound by position, in the column order of the prepared INSERT; the sample
            // name holds markup and a tag-like brace pair so later cases can show that data is
            // printed as it stands.
            for (const QVariant &v :
                 QVariantList{i, QStringLiteral("S%1").arg(i), sqlDateTimeText(start), 10.0 + i / 1000.0,
                              QStringLiteral("<b>Probe</b> {{%1}}").arg(i), 5.0 + i % 7, 4})
                insert.addBindValue(v);
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        }
        // An active measurement never reaches a report.
        QVERIFY(QSqlQuery(db).exec(
            QStringLiteral("INSERT INTO Measurement (ID, Barcode_schale, Status) VALUES (%1, 'aktiv', 2)")
                .arg(kRows + 1)));
        QVERIFY(db.commit());
        // One scripted message service serves every case; init clears what it recorded.
        _messages = std::make_shared<ScriptedMessages>();
        setMessageService(_messages);
    }

    // Each case starts with cleared records, no stored form settings and a freshly started
    // program; cleanup stops it again.
    void init() {
        _messages->shown.clear();
        _previewText.clear();
        _previewPages = 0;
        _designers = 0;
        // A marker that tells "designer never opened" apart from a designer opened with an empty
        // file name.
        _designerFile = QStringLiteral("(not shown)");
        _inPreview = nullptr;
        QFile::remove(QDir(userSettingsFolder()).filePath(QStringLiteral("formsettings.ini")));
        startProgram();
    }

    void cleanup() { stopProgram(); }

    void cleanupTestCase() {
        setMessageService(nullptr);
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }

    // "Aktueller Datensatz" prints the focused row only; otherwise every row the filter loaded,
    // in the archive's order, the lazily fetched rest included; the cursor stays where it was.
    void recordScope_data() {
        QTest::addColumn<bool>("currentRow");
        QTest::newRow("all rows") << false;
        QTest::newRow("current row") << true;
    }
    // Row 7 counts from 0, so it holds ID 8 and the current-row report is "1:8,". For all rows the
    // count 300 comes first, and each ID is followed by the comma inside the section.
    void recordScope() {
        QFETCH(bool, currentRow);
        loadAll();
        GridTableView *view = _form->archiveView;
        view->setCurrentIndex(view->model()->index(7, 0));
        QCOMPARE(_store->archive().currentRow(), 7);
        // Not every row has been fetched yet, so the all-rows report must fetch the rest itself.
        QVERIFY(_store->archive().canFetchMore());
        setCurrentRowScope(currentRow);
        _chosen = layoutFile(QStringLiteral("ids.qrl"), "{{row_count}}:{{#Daten}}{{ID}},{{/Daten}}");
        _form->printAction->trigger();
        QCOMPARE(_messages->shown, QStringList());
        QString expected;
        if (currentRow) {
            expected = QStringLiteral("1:8,");
        } else {
            QStringList ids;
            for (int i = 1; i <= kRows; ++i)
                ids << QString::number(i);
            expected = QStringLiteral("%1:%2,").arg(kRows).arg(ids.join(QLatin1Char(',')));
        }
        QCOMPARE(_previewText, expected);
        // Printing must not move the archive's current row.
        QCOMPARE(_store->archive().currentRow(), 7);
    }

    // Before any filter, and with the archive closed, a report is empty and says nothing.
    void neverFilteredArchiveGivesEmptyReport() {
        // loadAll is not called here, so the report gets zero rows: "[0]" from the count, and
        // nothing from the empty section, on one page.
        _chosen = layoutFile(QStringLiteral("count.qrl"), "[{{row_count}}]{{#Daten}}{{ID}}{{/Daten}}");
        _form->printAction->trigger();
        QCOMPARE(_messages->shown, QStringList());
        QCOMPARE(_previewText, QStringLiteral("[0]"));
        QCOMPARE(_previewPages, 1);
    }

    // Cancel ends the command; a vanished file gives an empty report; a broken one the general
    // error message; data cannot inject markup or tags.
    void layoutFiles() {
        // Four layout cases run in a row on one loaded archive.
        loadAll();
        // An empty choice stands for a cancelled dialog, so no preview appears.
        _chosen.clear();
        _form->printAction->trigger();
        QCOMPARE(_previewPages, 0);

        // A file that does not exist gives a one-page preview with empty text and no message.
        _chosen = _out.filePath(QStringLiteral("gone.qrl"));
        _form->printAction->trigger();
        QCOMPARE(_messages->shown, QStringList());
        QCOMPARE(_previewPages, 1);
        QCOMPARE(_previewText, QString());

        _chosen = _out.filePath(QStringLiteral("binary.qrl"));
        // The size 10 is given explicitly because the literal holds NUL bytes.
        writeFile(_chosen, QByteArray("\x00\x01\x02garbage", 10));
        // Reset so that only a new preview could make it non-zero.
        _previewPages = 0;
        _form->printAction->trigger();
        QCOMPARE(_previewPages, 0);
        QCOMPARE(_messages->shown.size(), 1);
        QVERIFY(_messages->shown.first().startsWith(QStringLiteral("error: Die Datei \"binary.qrl\"")));

        _messages->shown.clear();
        _chosen = layoutFile(QStringLiteral("broken.qrl"), "{{#Daten}}{{ID}}");
        _form->printAction->trigger();
        QCOMPARE(_messages->shown,
                 QStringList(
                     QStringLiteral("error: Fehler im Drucklayout in Zeile 3, Spalte 1: Abschnitt \"Daten\" "
                                    "wird nicht geschlossen.")));

        _messages->shown.clear();
        setCurrentRowScope(true);
        _chosen = layoutFile(QStringLiteral("name.qrl"), "{{#Daten}}{{Probename}}{{/Daten}}");
        _form->printAction->trigger();
        // With the current-row scope the first row, ID 1, prints; its markup and braces come out
        // as plain text, neither bold nor read as a tag.
        QCOMPARE(_previewText, QStringLiteral("<b>Probe</b> {{1}}"));
    }

    // "Druckayout" starts on the initial layout, after a print on the layout printed.
    void designerStartsOnHeldLayout() {
        // Before any print the designer gets the initial layout, with no file name and an A4 page
        // of 210 by 297 mm.
        _form->layoutAction->trigger();
        QCOMPARE(_designers, 1);
        QCOMPARE(_designerFile, QString());
        QVERIFY(_designerLayout == initialReportLayout());
        QCOMPARE(_designerLayout.pageWidthMm, 210.0);
        QCOMPARE(_designerLayout.pageHeightMm, 297.0);

        loadAll();
        // Sample layouts are read from the layouts folder next to the executable.
        const QString sample =
            QCoreApplication::applicationDirPath() + QStringLiteral("/layouts/Zertifikat.qrl");
        _chosen = sample;
        setCurrentRowScope(true);
        _form->printAction->trigger();
        QCOMPARE(_previewPages, 1);
        QVERIFY(_previewText.contains(QStringLiteral("Prüfzertifikat")));
        // After a print the designer opens on the file that was printed and on the layout read
        // from it.
        _form->layoutAction->trigger();
        QCOMPARE(_designers, 2);
        QCOMPARE(_designerFile, sample);
        QVERIFY(_designerLayout == readReportLayoutFile(sample));
    }

    // A sample layout prints in the window's language, whichever of its files was chosen.
    void printsInTheWindowsLanguage_data() {
        // The language numbers are the dispatcher's, 1 to 3; file is the variant the designer must
        // open, although Liste.qrl is always the file chosen.
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::newRow("German") << 1 << "Liste.qrl"
                                << "Messungen";
        QTest::newRow("English") << 2 << "Liste.en.qrl"
                                 << "Measurements";
        QTest::newRow("Italian") << 3 << "Liste.it.qrl"
                                 << "Misure";
    }
    void printsInTheWindowsLanguage() {
        QFETCH(int, language);
        QFETCH(QString, file);
        QFETCH(QString, title);
        _language->dispatcher->setActiveLanguage(language);
        loadAll();
        setCurrentRowScope(false);
        const QString layouts = QCoreApplication::applicationDirPath() + QStringLiteral("/layouts/");
        _chosen = layouts + QStringLiteral("Liste.qrl");
        QString header;
        // The first page's header band is HTML; it is turned into plain text to check that it
        // starts with the title.
        _inPreview = [&](ReportPreview &preview) {
            QTextDocument band;
            band.setHtml(preview.document()->headerHtml(0));
            header = band.toPlainText();
        };
        _form->printAction->trigger();
        QCOMPARE(_messages->shown, QStringList());
        QVERIFY2(header.trimmed().startsWith(title), qPrintable(header));
        _form->layoutAction->trigger();
        // The designer gets the language's own file, such as Liste.en.qrl for English.
        QCOMPARE(_designerFile, layouts + file);
    }

    // The preview's own commands: pages, find, PDF, and "edit" opening the designer.
    void previewCommands() {
        // The certificate makes one page per row, so 300 pages; S250 is found on page 249,
        // counting from 0.
        loadAll();
        setCurrentRowScope(false);
        _chosen = QCoreApplication::applicationDirPath() + QStringLiteral("/layouts/Zertifikat.qrl");
        const QString pdf = _out.filePath(QStringLiteral("zertifikate.pdf"));
        _inPreview = [&](ReportPreview &preview) {
            QCOMPARE(preview.document()->pageCount(), kRows);
            QVERIFY(preview.findNext(QStringLiteral("S250")));
            QCOMPARE(preview.currentPage(), 249);
            preview.findChild<QAction *>(QStringLiteral("actLastPage"))->trigger();
            QCOMPARE(preview.currentPage(), kRows - 1);
            preview.findChild<QAction *>(QStringLiteral("actFirstPage"))->trigger();
            QCOMPARE(preview.currentPage(), 0);
            QVERIFY(!preview.findNext(QStringLiteral("nirgends")));
            preview.exportPdf(pdf);
            // Exporting to a folder that does not exist must throw Exception.
            QVERIFY_THROWS_EXCEPTION(Exception, preview.exportPdf(QStringLiteral("/nonexistent/x.pdf")));
            // The preview's edit action opens the designer, which makes it count 1 with the chosen
            // file.
            preview.findChild<QAction *>(QStringLiteral("actEdit"))->trigger();
        };
        _form->printAction->trigger();
        QCOMPARE(_messages->shown, QStringList());
        QCOMPARE(_designers, 1);
        QCOMPARE(_designerFile, _chosen);
        // Skipped when pdftotext is missing; the checks inside the preview have already run by
        // then.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QProcess process;
        // Extracts only page 300, which must hold the last certificate and its footer "Seite 300
        // von 300".
        process.start(QStringLiteral("pdftotext"),
                      {QStringLiteral("-f"), QStringLiteral("300"), QStringLiteral("-l"),
                       QStringLiteral("300"), pdf, QStringLiteral("-")});
        QVERIFY(process.waitForFinished(60000));
        const QString text = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(text.contains(QStringLiteral("S300")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Seite 300 von 300")));
    }

    // A preview of more rows than it keeps laid out reads them through a dataset of its own and
    // lays them out a batch at a time as pages are shown: the same pages, finds and PDF as the
    // report laid out whole, and the archive grid's current row stays where it was.
    void largePreviewInBatches() {
        // Same layout printed twice, once laid out whole and once in batches, to compare pages,
        // finds and PDF.
        loadAll();
        setCurrentRowScope(false);
        GridTableView *view = _form->archiveView;
        view->setCurrentIndex(view->model()->index(7, 0));
        _chosen = QCoreApplication::applicationDirPath() + QStringLiteral("/layouts/Liste.qrl");
        struct Seen {
            bool batched = false;
            int pages = 0;
            int foundOn = -1;
            int foundAgainOn = -1;
        };
        const QString pdf = _out.filePath(QStringLiteral("liste-in-batches.pdf"));
        // Runs one print whose preview callback fills seen. seen and pdf are captured by
        // reference; they stay valid because the callback runs during the trigger call, inside
        // look.
        const auto look = [&](Seen &seen, bool writePdf) {
            _inPreview = [&seen, writePdf, &pdf](ReportPreview &preview) {
                seen.batched = preview.document()->isBatched();
                seen.pages = preview.document()->pageCount();
                QVERIFY(preview.findNext(QStringLiteral("S250")));
                seen.foundOn = preview.currentPage();
                preview.findChild<QAction *>(QStringLiteral("actLastPage"))->trigger();
                // From the last page the search wraps around to the first page on.
                QVERIFY(preview.findNext(QStringLiteral("S3")));
                seen.foundAgainOn = preview.currentPage();
                QVERIFY(!preview.findNext(QStringLiteral("nirgends")));
                if (writePdf)
                    preview.exportPdf(pdf);
            };
            _form->printAction->trigger();
            QCOMPARE(_messages->shown, QStringList());
        };
        Seen whole;
        look(whole, false);
        Seen batched;
        {
            // A batch size of 7 rows forces batched layout. The scope guard unsets it on leaving
            // the block, even when a check inside returns early.
            qputenv("QUARVEL_REPORT_BATCH_ROWS", "7");
            const auto unset = qScopeGuard([] { qunsetenv("QUARVEL_REPORT_BATCH_ROWS"); });
            look(batched, true);
        }
        QVERIFY(!whole.batched);
        QVERIFY(batched.batched);
        QVERIFY(whole.pages > 2);
        QCOMPARE(batched.pages, whole.pages);
        QCOMPARE(batched.foundOn, whole.foundOn);
        // Searching again from the last page must wrap around and find S3 on the first page, index
        // 0.
        QCOMPARE(batched.foundAgainOn, 0);
        QCOMPARE(_store->archive().currentRow(), 7);
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(process.waitForFinished(60000));
        const QString text = QString::fromUtf8(process.readAllStandardOutput());
        // Word boundaries keep S3 from matching S30 or S300; each ID must appear exactly once, so
        // no batch repeats or drops a row.
        for (int id = 1; id <= kRows; ++id)
            QVERIFY2(text.count(QRegularExpression(QStringLiteral("\\bS%1\\b").arg(id))) == 1,
                     qPrintable(QString::number(id)));
        // The page footer carries the same total as the report laid out whole.
        QVERIFY(text.contains(QStringLiteral("Seite %1 von %1").arg(whole.pages)));
    }

    // A report longer than the preview lays out without asking says about how many pages it will
    // make and goes on only when told to; declined, nothing is shown, the layout held before
    // stays and the focus stays where it was.
    void largePreviewAsksFirst_data() {
        // askAbove is the page threshold set through QUARVEL_PREVIEW_ASK_PAGES, and 0 leaves it
        // unset. With 800 certificate pages a threshold of 600 asks and 800 does not; the list
        // asks above 5 but not at the default limit.
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("askAbove");
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("shown");
        // The certificate makes one page per row: 800 pages.
        QTest::newRow("certificates, declined") << "Zertifikat.qrl" << 600 << false << true << false;
        QTest::newRow("certificates, go on") << "Zertifikat.qrl" << 600 << true << true << true;
        QTest::newRow("certificates, below the limit") << "Zertifikat.qrl" << 800 << false << false << true;
        QTest::newRow("list, declined") << "Liste.qrl" << 5 << false << true << false;
        QTest::newRow("list, go on") << "Liste.qrl" << 5 << true << true << true;
        QTest::newRow("list, default limit") << "Liste.qrl" << 0 << false << false << true;
    }
    void largePreviewAsksFirst() {
        QFETCH(QString, layout);
        QFETCH(int, askAbove);
        QFETCH(bool, answerYes);
        QFETCH(bool, asked);
        QFETCH(bool, shown);
        if (askAbove > 0)
            qputenv("QUARVEL_PREVIEW_ASK_PAGES", QByteArray::number(askAbove));
        else
            qunsetenv("QUARVEL_PREVIEW_ASK_PAGES");
        // Resets the variable and the scripted answer for the cases after this one, even when a
        // check returns early.
        const auto restore = qScopeGuard([this] {
            qunsetenv("QUARVEL_PREVIEW_ASK_PAGES");
            _messages->answerYes = true;
        });
        loadAll();
        // Reloads with IDs 1001 to 1800 only, giving the 800 rows of the long stretch.
        _form->idFromEdit->setValue(kManyFirstId);
        _form->idToEdit->setValue(kManyFirstId + kManyRows - 1);
        _form->loadArchiveAction->trigger();
        setCurrentRowScope(false);
        _form->archiveView->setFocus();
        QWidget *focused = QApplication::focusWidget();
        // Kept so that a declined report can be shown to leave the engine's layout and file as
        // they were.
        const ReportLayout heldLayout = _form->reportEngine().layout();
        const QString heldFile = _form->reportEngine().fileName();

        _messages->answerYes = answerYes;
        _chosen = QCoreApplication::applicationDirPath() + QStringLiteral("/layouts/") + layout;
        _form->printAction->trigger();

        QCOMPARE(_previewPages > 0, shown);
        QCOMPARE(_messages->shown.size(), asked ? 1 : 0);
        if (asked) {
            // "about N pages (800 measurements)": an estimate no smaller than the report and
            // close to it.
            static const QRegularExpression numbers(
                QStringLiteral("etwa ([0-9.]+) Seiten lang \\(([0-9.]+) "));
            const QRegularExpressionMatch match = numbers.match(_messages->shown.first());
            QVERIFY2(match.hasMatch(), qPrintable(_messages->shown.first()));
            // Thousands separators are dots and are stripped, so "1.234" is read as 1234.
            const int estimate = QString(match.captured(1)).remove(QLatin1Char('.')).toInt();
            QCOMPARE(QString(match.captured(2)).remove(QLatin1Char('.')).toInt(), kManyRows);
            QVERIFY2(estimate > askAbove, qPrintable(_messages->shown.first()));
            if (shown) {
                // The estimate must lie between the pages made and 10 percent more, plus one; for
                // 800 pages that allows 800 to 881.
                QVERIFY2(
                    estimate >= _previewPages && estimate <= _previewPages * 11 / 10 + 1,
                    qPrintable(QStringLiteral("%1 estimated, %2 made").arg(estimate).arg(_previewPages)));
            }
        }
        if (layout == QLatin1String("Zertifikat.qrl") && shown)
            QCOMPARE(_previewPages, kManyRows);
        // Declined: the held layout and file, the focus and the absence of any preview widget must
        // all be unchanged.
        if (!shown) {
            QCOMPARE(_form->reportEngine().layout().body, heldLayout.body);
            QCOMPARE(_form->reportEngine().fileName(), heldFile);
            QCOMPARE(QApplication::focusWidget(), focused);
            QVERIFY(!_form->findChild<ReportPreview *>());
        }
    }
};

QTEST_MAIN(TestPrintCommands)
#include "tst_printcommands.moc"
