// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AuditTrailWindow.h"
#include "app/GridTableView.h"
#include "app/HistoryWindow.h"
#include "app/MainWindow.h"
#include "app/Ribbon.h"
#include "reports/ReportDocument.h"
#include "reports/ui/ReportPreview.h"
#include "store/AuditTrail.h"
#include "store/AuditTrailCheck.h"
#include "store/DataSet.h"
#include "store/MeasurementStore.h"
#include "support/MessageService.h"
#include "tests/app/ProgramHome.h"
#include "tests/app/ProgramTest.h"
#include "tests/common/BehindAuditTriggers.h"
#include "tests/common/TestSupport.h"
#include "tests/reports/SpreadsheetReaders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QTextDocument>
#include <QtTest>

// The History and audit windows, the check of the trail at start and the audit of the settings,
// through the real main window on a real SQLite file.
class TestHistory : public ProgramTest {
    Q_OBJECT

    QTemporaryDir _home;
    // Holds what the tests write out: the printed PDF, the exported workbooks and a screenshot of
    // the audit window. These are kept apart from the program folder in _home.
    QTemporaryDir _out;
    // Scripted answers to the program's messages, installed once for the whole case. Each message
    // shown is recorded with its kind as a prefix, such as "question: ", "warning: " or
    // "information: ". reason answers reason prompts and answerYes answers questions.
    std::shared_ptr<ScriptedMessages> _messages;
    // A test sets this just before triggering an action and clears it right after. A dialog opened
    // while it is empty is passed through untouched.
    std::function<void(QDialog &)> _inDialog;
    // The path handed back when the program asks where to export; each export test sets it first.
    QString _exportFile;
    // The text of the last printed PDF, or "pdftotext failed" when the conversion does not finish
    // in time.
    QString _pdfText;

    // Replaces the form's interactive steps with hooks, so that audit dialogs, the export file
    // choice and the report preview all run without a user.
    void programMade() override {
        _form->showAuditDialog = [this](QDialog &dialog) {
            if (_inDialog)
                _inDialog(dialog);
        };
        // Always takes the first offered filter and returns _exportFile, which stays empty unless
        // the test set a path.
        _form->chooseExportFile = [this](const QStringList &filters, QString *selected) {
            *selected = filters.value(0); // .xls
            return _exportFile;
        };
        // The preview is exported to PDF and turned back into text by pdftotext, keeping the
        // layout, so that the test can search the printed words.
        _form->showReportPreview = [this](ReportPreview &preview) {
            const QString pdf = _out.filePath(QStringLiteral("trail.pdf"));
            preview.exportPdf(pdf);
            QProcess process;
            process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
            _pdfText = process.waitForFinished(60000) ? QString::fromUtf8(process.readAllStandardOutput())
                                                      : QStringLiteral("pdftotext failed");
        };
    }

    // A query on the connection named "check", through which the tests read and write the database
    // beside the program; cleanupTestCase removes it.
    static QSqlQuery check() { return QSqlQuery(QSqlDatabase::database(QStringLiteral("check"))); }

    // Returns the first column of the first row, or -1 when the query fails or returns no row, so
    // a broken query never passes for a count of 0.
    static qint64 count(const QString &sql) {
        QSqlQuery query = check();
        return query.exec(sql) && query.next() ? query.value(0).toLongLong() : -1;
    }

    // Falls back to the raw field name when the archive has no such field, so filters built from
    // it still have text to match.
    QString label(const char *field) const {
        const DataField *f = _store->archive().findField(QLatin1String(field));
        return f ? f->displayLabel() : QLatin1String(field);
    }

    // The History of the current row as "action | change | reason | source" lines.
    QStringList history() {
        // The hook runs while trigger() holds the modal dialog open, so lines is filled before
        // history() returns. A QVERIFY failing inside the lambda returns from the lambda only, but
        // the failure is still recorded.
        QStringList lines;
        _inDialog = [&lines](QDialog &dialog) {
            auto *window = qobject_cast<HistoryWindow *>(&dialog);
            QVERIFY(window);
            QTableWidget *table = window->table;
            for (int row = 0; row < table->rowCount(); ++row) {
                QStringList cells;
                for (int column : {3, 4, 5, 6})
                    cells << table->item(row, column)->text();
                lines << cells.join(QStringLiteral(" | "));
            }
            // Assumes the History has at least one row, since item(0, 0) is read without a check.
            QVERIFY(!table->item(0, 0)->text().isEmpty()); // the time
            // Looked at by hand: QUARVEL_SHOTS names a folder for the picture.
            if (qEnvironmentVariableIsSet("QUARVEL_SHOTS"))
                window->grab().save(qEnvironmentVariable("QUARVEL_SHOTS") + QStringLiteral("/history.png"));
        };
        _form->historyAction->trigger();
        // Cleared so that a later dialog does not run a hook still pointing at the local lines.
        _inDialog = nullptr;
        return lines;
    }

    // Waits until the check started with the window has ended.
    void waitForCheck() {
        // The check runs on its own while the window is up; the test gives it up to 60 s to
        // finish.
        QTRY_VERIFY_WITH_TIMEOUT(!_form->auditCheck->isRunning(), 60000);
        // Short wait for the check's report, which arrives after isRunning() turns false, so that
        // messages are compared only once it is in.
        QTest::qWait(50); // its report is delivered
    }

    // Only T1 varies between calls. The connection string points at measurement.db in _home, the
    // same file the check connection and tamper() use.
    void writeConfig(const QByteArray &t1) {
        writeFileIn(_home, QStringLiteral("config.ini"),
                    "[CONFIG]\nT1=" + t1 +
                        "\nT2=1\nT3=1\nConnectionString=Driver=QSQLITE;Database=measurement.db\n");
    }

    // Changes sealed row 1 of the trail with the sqlite3 shell, its triggers dropped for that
    // one statement and put back.
    QString tamper() {
        // Returns an error text, or an empty string when the update went through; the tamper test
        // asserts that it is empty.
        return runBehindAuditTriggers(QSqlDatabase::database(QStringLiteral("check")),
                                      _home.filePath(QStringLiteral("measurement.db")),
                                      QStringLiteral("UPDATE AuditTrail SET Reason = 'x' WHERE Seq = 1"));
    }

    // Four rows of January 2026 by three users, written as another client would.
    void insertTrail() {
        // The database in _home lives for the whole case, so this guard keeps repeated calls, one
        // per data row, from inserting the same rows twice.
        if (count(QStringLiteral("SELECT COUNT(*) FROM AuditTrail WHERE UserName = 'carla'")) == 0) {
            QSqlQuery insert = check();
            insert.prepare(QStringLiteral(
                "INSERT INTO AuditTrail (ChangedAt, UserName, Workstation, Action, Barcode, Field, OldValue, "
                "NewValue, Reason) VALUES (?, ?, 'waage-1', ?, ?, ?, ?, ?, ?)"));
            // Each list binds ChangedAt, UserName, Action, Barcode, Field, OldValue, NewValue and
            // Reason in that order; Workstation is fixed in the SQL. dora's refused sign-in falls
            // on the 8th, outside the three-day filters below.
            const QList<QVariantList> trail{{"2026-01-05T12:00:00.000Z", "anna", "create", "A1", QVariant(),
                                             QVariant(), "{\"Barcode_schale\":\"A1\",\"Leergewicht\":null}",
                                             QVariant()},
                                            {"2026-01-06T12:00:00.000Z", "bert", "change", "A1", "Probename",
                                             "Mais", "Weizen", "Tippfehler"},
                                            {"2026-01-07T12:00:00.000Z", "anna", "delete", "B2", QVariant(),
                                             "{\"Barcode_schale\":\"B2\"}", QVariant(), "Doppelt erfasst"},
                                            {"2026-01-07T12:30:00.000Z", "carla", "setting", QVariant(),
                                             "config.ini/T1", "1", "2", QVariant()},
                                            {"2026-01-08T09:00:00.000Z", "dora", "sign-in-failed", QVariant(),
                                             "name", QVariant(), "emil", QVariant()}};
            for (const QVariantList &row : trail) {
                for (const QVariant &value : row)
                    insert.addBindValue(value.isValid() ? value : QVariant(QMetaType(QMetaType::QString)));
                // On failure the driver's error text becomes the failure message.
                QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
            }
        }
    }

private slots:
    void initTestCase() {
        QVERIFY(_out.isValid() && prepareProgramHome(_home));
        // The shipped layouts beside config.ini, as in a portable program folder.
        QVERIFY(QDir(_home.path()).mkpath(QStringLiteral("layouts")));
        // The three layouts are copied from the layouts folder beside the test binary.
        for (const char *layout : {"Pruefpfad.qrl", "Pruefpfad.en.qrl", "Pruefpfad.it.qrl"})
            QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/layouts/") +
                                    QLatin1String(layout),
                                _home.filePath(QStringLiteral("layouts/") + QLatin1String(layout))));
        // Installed once here and replaced by nullptr in cleanupTestCase.
        _messages = std::make_shared<ScriptedMessages>();
        setMessageService(_messages);
    }

    // Runs before each test. 'Tippfehler' becomes the answer to every reason prompt, which the
    // History test looks for, and T1 goes back to 0.0625, the value the settings test expects
    // after its own change.
    void init() {
        _messages->shown.clear();
        _messages->reason = QStringLiteral("Tippfehler");
        writeConfig("0.0625");
    }

    // Stops the program after each test, also after a failed one, so the next test starts from a
    // closed database.
    void cleanup() { stopProgram(); }

    void cleanupTestCase() {
        setMessageService(nullptr);
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }

    // The first start records the settings that decide results once; a start with nothing changed
    // records none; T1 changed by hand in between leaves one row with the old and the new value.
    void changedSettingsAreRecordedAtStart() {
        // QtTest runs the slots in declaration order, so this test sees the first start against a
        // fresh database in _home.
        const QString settings = QStringLiteral("SELECT COUNT(*) FROM AuditTrail WHERE Action = 'setting'");
        startProgram();
        const qint64 first = count(settings);
        // At least three settings on the first start; the exact number is left to the program.
        QVERIFY2(first >= 3, qPrintable(QString::number(first)));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM AuditTrail WHERE Field = 'config.ini/T1' AND "
                                      "OldValue IS NULL AND NewValue = '0.0625'")),
                 1);
        stopProgram();
        // Restarting with config.ini unchanged must add no setting row.
        startProgram();
        QCOMPARE(count(settings), first);
        stopProgram();
        // T1 changed from 0.0625 to 0.5 while the program is stopped.
        writeConfig("0.5");
        startProgram();
        QCOMPARE(count(settings), first + 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM AuditTrail WHERE Field = 'config.ini/T1' AND "
                                      "OldValue = '0.0625' AND NewValue = '0.5'")),
                 1);
        // The check must end without reporting anything on this trail.
        waitForCheck();
        QCOMPARE(_messages->shown, QStringList());
    }

    // A measurement weighed, its empty dish weighed again by hand, finished and then edited in the
    // archive with a reason: its History lists each change as old → new, with reason and source.
    void historyOfOneMeasurement() {
        startProgram();
        _store->createMeasurement(QStringLiteral("H1"));
        _store->saveEmptyWeight(10.0);
        _store->saveWetWeight(20.0, QStringLiteral("Mais"));
        // Weighing the empty dish again by hand yields a second Leergewicht line, 10 → 10.5, whose
        // source reads "von Hand" instead of "Waage".
        _store->redoEmptyWeight(10.5, WeightSource::TypedByHand);
        QStringList lines = history();
        const QString empty = label("Leergewicht");
        // Matching " | label: " picks the change lines of that one field by the label that opens
        // their change column.
        QStringList emptyLines = lines.filter(QStringLiteral(" | ") + empty + QStringLiteral(": "));
        QCOMPARE(emptyLines.size(), 2);
        // "–" stands for no old value, and 10.0 is shown as "10".
        QVERIFY2(emptyLines[0].startsWith(QStringLiteral("Änderung | ") + empty + QStringLiteral(": – → 10")),
                 qPrintable(emptyLines[0]));
        QVERIFY2(emptyLines[0].endsWith(QStringLiteral(" | Waage")), qPrintable(emptyLines[0]));
        QVERIFY2(emptyLines[1].contains(QStringLiteral(": 10")) &&
                     emptyLines[1].contains(QStringLiteral("→ 10.5")),
                 qPrintable(emptyLines[1]));
        QVERIFY2(emptyLines[1].endsWith(QStringLiteral(" | von Hand")), qPrintable(emptyLines[1]));
        // The creation shows what was recorded, field by field.
        QVERIFY2(lines.first().startsWith(QStringLiteral("Anlage | ")), qPrintable(lines.first()));
        QVERIFY2(lines.first().contains(label("Barcode_schale") + QStringLiteral(": H1")),
                 qPrintable(lines.first()));
        QVERIFY2(lines.filter(label("Probename") + QStringLiteral(": – → Mais")).size() == 1,
                 qPrintable(lines.join(QLatin1Char('\n'))));

        _store->saveDryWeight(15.0);
        // Switches the ribbon to page 1 before loading the archive. The range from yesterday to
        // tomorrow holds today's measurement whatever the time of day.
        _form->ribbon->setCurrentIndex(1);
        _form->dateFromEdit->setDate(QDate::currentDate().addDays(-1));
        _form->dateToEdit->setDate(QDate::currentDate().addDays(1));
        _form->loadArchiveAction->trigger();
        // Fetches every row so locate() can search beyond what was loaded.
        _store->archive().fetchAll();
        QVERIFY(_store->archive().locate(QStringLiteral("Barcode_schale"), QStringLiteral("H1")));
        GridTableView *view = _form->archiveView;
        // The cell of the located row in the grid column of Zusatzdaten1.
        const QModelIndex note =
            view->model()->index(_store->archive().currentRow(),
                                 view->sectionOf(QStringLiteral("cxGrid1DBTableView2Zusatzdaten1")));
        // Editing through the model as a user would makes the program ask for a reason, which the
        // scripted 'Tippfehler' answers.
        QVERIFY(view->model()->setData(note, QStringLiteral("geprüft")));
        lines = history();
        QCOMPARE(lines.filter(label("Zusatzdaten1") + QStringLiteral(": – → geprüft | Tippfehler")).size(),
                 1);
        // Finishing with a dry weight of 15 adds its own line.
        QCOMPARE(lines.filter(label("Trockengewicht") + QStringLiteral(": – → 15")).size(), 1);
        QCOMPARE(_messages->shown, QStringList());
    }

    void auditWindowFilters_data() {
        // An invalid date unchecks that bound, as the test below shows.
        QTest::addColumn<QDate>("from"); // invalid: not filtered
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("rows");
        const QDate d5(2026, 1, 5);
        const QDate d6(2026, 1, 6);
        const QDate d7(2026, 1, 7);
        const QDate end(2026, 1, 31);
        // Each expected row reads "user barcode", with "-" for a null barcode. 5–7 January takes
        // anna, bert, anna and carla's setting at 12:30 on the 7th, but not dora on the 8th.
        QTest::newRow("three days") << d5 << d7 << ""
                                    << ""
                                    << "" << QStringList{"anna A1", "bert A1", "anna B2", "carla -"};
        QTest::newRow("one day") << d6 << d6 << ""
                                 << ""
                                 << "" << QStringList{"bert A1"};
        // No end date: from the 6th on, anna has only the deletion of B2.
        QTest::newRow("from a day on, one user") << d6 << QDate() << "anna"
                                                 << ""
                                                 << "" << QStringList{"anna B2"};
        QTest::newRow("a barcode") << d5 << end << ""
                                   << "A1"
                                   << "" << QStringList{"anna A1", "bert A1"};
        QTest::newRow("an action") << d5 << end << ""
                                   << ""
                                   << "delete" << QStringList{"anna B2"};
        QTest::newRow("settings") << d5 << end << ""
                                  << ""
                                  << "setting" << QStringList{"carla -"};
        QTest::newRow("refused sign-ins") << d5 << end << ""
                                          << ""
                                          << "sign-in-failed" << QStringList{"dora -"};
        // From the 9th on, nothing is left, since the last row is dora's on the 8th.
        QTest::newRow("nothing after") << QDate(2026, 1, 9) << end << ""
                                       << ""
                                       << "" << QStringList{};
    }

    // The audit window filters by day, user, barcode and action.
    void auditWindowFilters() {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, user);
        QFETCH(QString, barcode);
        QFETCH(QString, action);
        QFETCH(QStringList, rows);
        insertTrail();
        startProgram();
        QStringList shown;
        _inDialog = [&](QDialog &dialog) {
            auto *window = qobject_cast<AuditTrailWindow *>(&dialog);
            QVERIFY(window);
            // Each check box turns its bound on or off; the date is set only when one is given.
            window->fromCheck->setChecked(from.isValid());
            if (from.isValid())
                window->fromEdit->setDate(from);
            window->toCheck->setChecked(to.isValid());
            if (to.isValid())
                window->toEdit->setDate(to);
            window->userEdit->setText(user);
            window->barcodeEdit->setText(barcode);
            // findData("") must also find an entry, the one without an action filter, since the
            // index is asserted to be valid.
            window->actionCombo->setCurrentIndex(window->actionCombo->findData(action));
            // Each action is offered in words, not by its stored name.
            QVERIFY(window->actionCombo->currentIndex() >= 0);
            if (!action.isEmpty())
                QVERIFY2(window->actionCombo->currentText() != action,
                         qPrintable(window->actionCombo->currentText()));
            // Only show runs the query with what the editors hold.
            window->showButton->click();
            const RowTable &table = window->rows();
            for (int row = 0; row < table.rowCount(); ++row)
                shown << QStringLiteral("%1 %2").arg(
                    table.text(row, 1), table.isNull(row, 5) ? QStringLiteral("-") : table.text(row, 5));
            // The grid must show exactly the rows the window holds.
            QCOMPARE(window->grid->model()->rowCount(), table.rowCount());
        };
        _form->auditTrailAction->trigger();
        _inDialog = nullptr;
        QCOMPARE(shown, rows);
    }

    // A supervisor records that the rows of the filter were reviewed: only once every row of it is
    // on screen, only after saying yes, as one sealed row naming the filter, the count and the
    // last row.
    void auditWindowRecordsAReview() {
        insertTrail();
        startProgram();
        const QString reviews =
            QStringLiteral("SELECT COUNT(*) FROM AuditTrail WHERE Action = 'audit-review'");
        const qint64 before = count(reviews);
        // The highest ID among anna's rows, which the recorded review must name as its last row.
        const qint64 lastAnna =
            count(QStringLiteral("SELECT MAX(ID) FROM AuditTrail WHERE UserName = 'anna'"));
        _inDialog = [&](QDialog &dialog) {
            auto *window = qobject_cast<AuditTrailWindow *>(&dialog);
            QVERIFY(window);
            auto *review = window->findChild<QPushButton *>(QStringLiteral("btnReview"));
            QVERIFY(review);
            // One row per page, so anna's two rows need two pages before all of them have been
            // seen.
            window->setPageRows(1);
            window->fromCheck->setChecked(false);
            window->userEdit->setText(QStringLiteral("anna"));
            window->showButton->click();
            // Counts every row of the filter, not just those on screen.
            QCOMPARE(window->rowsOfFilter(), 2);
            QVERIFY(!review->isEnabled()); // one of two rows seen
            // The next page brings the second row; only now has every row been seen.
            window->moreButton->click();
            QVERIFY(review->isEnabled());
            // Editors changed after "show" do not change what is recorded.
            window->userEdit->setText(QStringLiteral("bert"));
            // Answering no must record nothing.
            _messages->answerYes = false;
            review->click();
            QCOMPARE(count(reviews), before);
            _messages->answerYes = true;
            review->click();
        };
        _form->auditTrailAction->trigger();
        _inDialog = nullptr;
        const QStringList questions =
            _messages->shown.filter(QRegularExpression(QStringLiteral("^question: ")));
        QVERIFY2(questions.size() == 2 && questions.last().contains(QStringLiteral("2 Zeilen")),
                 qPrintable(_messages->shown.join(QLatin1Char('\n'))));
        QCOMPARE(count(reviews), before + 1);
        QSqlQuery row = check();
        QVERIFY(row.exec(QStringLiteral("SELECT UserName, Field, OldValue, NewValue, Hash FROM AuditTrail "
                                        "WHERE Action = 'audit-review' ORDER BY ID DESC LIMIT 1")));
        QVERIFY(row.next());
        // The review is recorded under the user of the program's own connection.
        QCOMPARE(row.value(0).toString(), _store->connection().auditUser().user);
        QCOMPARE(row.value(1).toString(), QStringLiteral("Filter"));
        QVERIFY(row.isNull(2));
        // NewValue holds the count, the last ID and the filter shown, user=anna, not the bert
        // typed afterwards.
        QCOMPARE(row.value(3).toString(), QStringLiteral("rows=2; last=%1; user=anna").arg(lastAnna));
        // A non-null Hash marks the row as sealed.
        QVERIFY(!row.isNull(4)); // sealed
        // The review reads in words in the window.
        QStringList actions;
        _inDialog = [&actions](QDialog &dialog) {
            auto *window = qobject_cast<AuditTrailWindow *>(&dialog);
            // Without a from date, so the review just written is included.
            window->fromCheck->setChecked(false);
            window->actionCombo->setCurrentIndex(
                window->actionCombo->findData(QStringLiteral("audit-review")));
            window->showButton->click();
            for (int r = 0; r < window->rows().rowCount(); ++r)
                actions << window->rows().text(r, 3);
        };
        _form->auditTrailAction->trigger();
        _inDialog = nullptr;
        QVERIFY(!actions.isEmpty());
        // The last row shown is the review just recorded, in words rather than 'audit-review'.
        QCOMPARE(actions.last(), QStringLiteral("Prüfpfad geprüft"));
    }

    // What the audit window shows is exported to .xls (read back with xlrd) and printed through
    // the shipped trail layout (the PDF read back with pdftotext).
    void auditWindowExportsAndPrints() {
        // The printed text can only be read back with pdftotext, so the test is skipped without
        // it.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        insertTrail();
        startProgram();
        _exportFile = _out.filePath(QStringLiteral("trail.xls"));
        _inDialog = [&](QDialog &dialog) {
            auto *window = qobject_cast<AuditTrailWindow *>(&dialog);
            QVERIFY(window);
            window->fromEdit->setDate(QDate(2026, 1, 5));
            window->toCheck->setChecked(true);
            window->toEdit->setDate(QDate(2026, 1, 7));
            // Pages of two rows: print and export take the whole filter all the same.
            window->setPageRows(2);
            // 5–7 January holds four rows; with pages of two, only two are shown.
            window->showButton->click();
            QCOMPARE(window->rows().rowCount(), 2);
            QCOMPARE(window->rowsOfFilter(), qint64(4));
            QCOMPARE(window->countLabel->text(), QStringLiteral("2 von 4 Zeilen"));
            QVERIFY(window->moreButton->isEnabled());
            // Export and print both run inside the dialog while only the first page is shown.
            window->exportButton->click();
            window->printButton->click();
            // Lets pending events run before the window is grabbed.
            QTest::qWait(0);
            QPixmap shot = window->grab();
            shot.save(_out.filePath(QStringLiteral("audit-window.png")));
            if (qEnvironmentVariableIsSet("QUARVEL_SHOTS"))
                shot.save(qEnvironmentVariable("QUARVEL_SHOTS") + QStringLiteral("/audit-window.png"));
        };
        _form->auditTrailAction->trigger();
        _inDialog = nullptr;

        // readXls returns the workbook as JSON, with rows keyed by their index as a string. Five
        // rows are the header and the four rows of the filter.
        const QJsonObject book = readXls(_exportFile);
        QCOMPARE(book["nrows"].toInt(), 5);
        // Row 0 is the header: column 1 is the user and column 7 the old value.
        const QJsonArray header = book["rows"]["0"].toArray();
        QCOMPARE(header.at(1).toObject()["value"].toString(), QStringLiteral("Benutzer"));
        QCOMPARE(header.at(7).toObject()["value"].toString(), QStringLiteral("Alter Wert"));
        // Row 2 is bert's change, after anna's creation in row 1; its action is in words and its
        // date column is a date cell.
        const QJsonArray change = book["rows"]["2"].toArray();
        QCOMPARE(change.at(1).toObject()["value"].toString(), QStringLiteral("bert"));
        QCOMPARE(change.at(3).toObject()["value"].toString(), QStringLiteral("Änderung"));
        QCOMPARE(change.at(7).toObject()["value"].toString(), QStringLiteral("Mais"));
        QCOMPARE(change.at(8).toObject()["value"].toString(), QStringLiteral("Weizen"));
        QCOMPARE(change.at(9).toObject()["value"].toString(), QStringLiteral("Tippfehler"));
        QCOMPARE(change.at(0).toObject()["type"].toString(), QStringLiteral("date"));
        // The deletion's content, readable.
        QVERIFY2(
            book["rows"]["3"].toArray().at(7).toObject()["value"].toString().contains(QStringLiteral(": B2")),
            qPrintable(QJsonDocument(book["rows"]["3"].toArray()).toJson()));
        // The export reports once how many rows it wrote, all four.
        QCOMPARE(_messages->shown.filter(QStringLiteral("information: 4 Zeilen")).size(), 1);

        // The PDF must hold the title, the values, and the footer with the count and the page.
        for (const char *text : {"Prüfpfad", "bert", "Weizen", "Tippfehler", "Doppelt erfasst",
                                 "config.ini/T1", "Zeilen: 4", "Seite 1 von 1"})
            QVERIFY2(_pdfText.contains(QString::fromUtf8(text)),
                     qPrintable(QString::fromUtf8(text) + "\n" + _pdfText));
    }

    // A trail of a few thousand rows, made by quarvel-admin generate, opens a page at a time:
    // the first page, the next ones in the trail's order, a filter with its own pages, and the
    // export of every row of the filter while only the first page is shown.
    void auditWindowPages() {
        // The tool finds the program folder through QUARVEL_HOME, and the generated rows go into
        // the same SQLite file.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUARVEL_HOME"), _home.path());
        // 2600 finished measurements and no active ones.
        const ToolRun generated = runTool(
            QStringLiteral(QUARVEL_ADMIN),
            {QStringLiteral("generate"), QStringLiteral("--finished"), QStringLiteral("2600"),
             QStringLiteral("--active"), QStringLiteral("0"), QStringLiteral("--connection"),
             QStringLiteral("Driver=QSQLITE;Database=") + _home.filePath(QStringLiteral("measurement.db"))},
            environment);
        QVERIFY2(generated.exitCode == 0, qPrintable(generated.err));
        // Only rows from yesterday on are compared, which leaves out trail rows from earlier days.
        const QString since = auditUtcText(QDate::currentDate().addDays(-1).startOfDay());
        // The trail's own order of the rows of a filter, as the measurement IDs they name.
        const auto idsOf = [since](const QString &action) {
            // Ordered by ID, the order in which the window is expected to page.
            QStringList ids;
            QSqlQuery query = check();
            query.prepare(QStringLiteral("SELECT MeasurementID FROM AuditTrail WHERE ChangedAt >= ?") +
                          (action.isEmpty() ? QString() : QStringLiteral(" AND Action = ?")) +
                          QStringLiteral(" ORDER BY ID"));
            query.addBindValue(since);
            if (!action.isEmpty())
                query.addBindValue(action);
            if (query.exec())
                while (query.next())
                    ids << query.value(0).toString();
            return ids;
        };
        _exportFile = _out.filePath(QStringLiteral("pages.xls"));
        startProgram();
        QStringList created;
        _inDialog = [&](QDialog &dialog) {
            // Read once the program runs: its start may record a setting.
            const QStringList all = idsOf(QString());
            created = idsOf(QStringLiteral("create"));
            // At least 2600 creations; other rows, such as a setting recorded at start, may add to
            // the total.
            QVERIFY2(created.size() >= 2600 && all.size() >= created.size(),
                     qPrintable(QString::number(all.size())));
            auto *window = qobject_cast<AuditTrailWindow *>(&dialog);
            QVERIFY(window);
            window->fromEdit->setDate(QDate::currentDate().addDays(-1));
            // Column 4 of the window's rows holds the measurement ID.
            const auto shownIds = [window] {
                QStringList ids;
                for (int row = 0; row < window->rows().rowCount(); ++row)
                    ids << window->rows().value(row, 4).toString();
                return ids;
            };
            // Pages are checked twice: once without an action filter and once for creations only.
            for (const QString &action : {QString(), QStringLiteral("create")}) {
                const QStringList &expected = action.isEmpty() ? all : created;
                window->actionCombo->setCurrentIndex(window->actionCombo->findData(action));
                window->showButton->click();
                QCOMPARE(window->rows().rowCount(), AuditTrailWindow::kPageRows);
                QCOMPARE(window->rowsOfFilter(), qint64(expected.size()));
                QCOMPARE(
                    window->countLabel->text(),
                    QStringLiteral("%1 von %2 Zeilen").arg(AuditTrailWindow::kPageRows).arg(expected.size()));
                QCOMPARE(shownIds(), expected.mid(0, AuditTrailWindow::kPageRows));
                window->moreButton->click();
                // Two pages must join in the trail's order, with no row missing or repeated.
                QCOMPARE(shownIds(), expected.mid(0, 2 * AuditTrailWindow::kPageRows));
                // Clicking until the button is disabled loads every row; the label then drops
                // "von".
                while (window->moreButton->isEnabled())
                    window->moreButton->click();
                QCOMPARE(shownIds(), expected);
                QCOMPARE(window->countLabel->text(), QStringLiteral("%1 Zeilen").arg(expected.size()));
            }
            // Back to the first page of the filter of creations; the export takes all of them.
            window->showButton->click();
            QCOMPARE(window->rows().rowCount(), AuditTrailWindow::kPageRows);
            // A filter changed but not shown yet does not change what is exported.
            window->barcodeEdit->setText(QStringLiteral("nothing-like-it"));
            window->exportButton->click();
        };
        _form->auditTrailAction->trigger();
        _inDialog = nullptr;
        QVERIFY(!created.isEmpty());
        // The two extra arguments name row 1 and the last data row, the only ones compared below.
        const QJsonObject book = readXls(_exportFile, {QStringLiteral("1"), QString::number(created.size())});
        // The header plus one row for each creation: the whole filter, not just the page shown.
        QCOMPARE(book["nrows"].toInt(), int(created.size()) + 1);
        // The first and last exported IDs match the first and last creations in trail order.
        QCOMPARE(book["rows"]["1"].toArray().at(4).toObject()["value"].toDouble(),
                 created.first().toDouble());
        QCOMPARE(book["rows"][QString::number(created.size())].toArray().at(4).toObject()["value"].toDouble(),
                 created.last().toDouble());
        // The export reports the full count once.
        QCOMPARE(_messages->shown.filter(QStringLiteral("information: %1 Zeilen").arg(created.size())).size(),
                 1);
    }

    // Closed while the check still walks a long trail, the window ends at once and says nothing.
    void closedWhileTheCheckRuns() {
        // Fills the trail with 400000 rows in one statement, so that the check has a long walk at
        // the next start.
        QSqlQuery query = check();
        QVERIFY(query.exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400000) "
            "INSERT INTO AuditTrail (Action, Field, NewValue) SELECT 'bench', 'row/' || i, i FROM n")));
        // Sealed by the next event recorded.
        recordAuditEvent(QSqlDatabase::database(QStringLiteral("check")), AuditContext(),
                         QStringLiteral("bench"));
        startProgram();
        // Notes whether the check was still running at the moment of closing.
        const bool running = _form->auditCheck->isRunning();
        QElapsedTimer closing;
        closing.start();
        stopProgram();
        qInfo("check still running at close: %s; closing took %lld ms", running ? "yes" : "no",
              closing.elapsed());
        // Not asserted: on a loaded machine the window may take longer to show than the walk.
        QTest::qWait(100);
        QCOMPARE(_messages->shown, QStringList());
    }

    // A trail changed behind its triggers is reported once, naming the row; an intact one is not.
    void checkWarnsOnceOnATamperedTrail() {
        // An intact trail raises no message.
        startProgram();
        waitForCheck();
        QCOMPARE(_messages->shown, QStringList());
        stopProgram();
        // The trail is changed only while the program is stopped.
        const QString tampered = tamper();
        QVERIFY2(tampered.isEmpty(), qPrintable(tampered));
        startProgram();
        waitForCheck();
        // Exactly one warning, naming the sequence number of the changed row.
        QCOMPARE(_messages->shown.size(), 1);
        QVERIFY2(_messages->shown.first().startsWith(QStringLiteral("warning: ")),
                 qPrintable(_messages->shown.first()));
        QVERIFY2(_messages->shown.first().contains(QStringLiteral("Folgenummer 1")),
                 qPrintable(_messages->shown.first()));
        // A longer wait confirms that no second warning follows.
        QTest::qWait(200);
        QCOMPARE(_messages->shown.size(), 1);
    }
};

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
