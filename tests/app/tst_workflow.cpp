// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/GridTableView.h"
#include "app/MainWindow.h"
#include "app/QuarvelProgram.h"
#include "app/RemainingTimeDelegate.h"
#include "balance/PseudoTerminal.h"
#include "dialogs/AdditionalDataDialog.h"
#include "dialogs/BarcodeDialog.h"
#include "dialogs/DryWeightDialog.h"
#include "dialogs/EmptyWeightDialog.h"
#include "dialogs/NewMeasurementDialog.h"
#include "dialogs/WetWeightDialog.h"
#include "i18n/LanguageModule.h"
#include "store/DataSet.h"
#include "store/MeasurementStore.h"
#include "store/Schema.h"
#include "support/MessageService.h"
#include "tests/app/ProgramHome.h"
#include "tests/app/ProgramTest.h"
#include "tests/common/ModalWindows.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

// Sends a balance line every 100 ms while `window` is open, as a balance in stream mode does.
void streamWhileOpen(QWidget *window, PseudoTerminal &balance, const QByteArray &line) {
    // The timer is a child of `window`, so Qt destroys it with the window. Nothing else stops it,
    // so the stream runs for as long as that window object lives. The first line goes out one
    // interval after start, not at once.
    auto *stream = new QTimer(window);
    stream->setInterval(100);
    // The timer is the connection's context object, so the lambda cannot run after the timer is
    // gone. `balance` is captured by reference, so the terminal must outlive the window; here it
    // is always the test's `_balance` member.
    QObject::connect(stream, &QTimer::timeout, stream,
                     [&balance, line] { balance.writeWithoutWaiting(line); });
    stream->start();
}

} // namespace

// A technician's day, end to end: the real main window on the offscreen platform, a real SQLite
// file, and a balance on a pseudo-terminal.
class TestWorkflow : public ProgramTest {
    Q_OBJECT

    QTemporaryDir _home;
    // The port name of this pseudo-terminal goes into comport.ini in initTestCase, so the program
    // under test reads the weighing lines written to it here.
    PseudoTerminal _balance;
    // Installed once for the whole case and reset in each init. `shown` collects each message as
    // "kind: text", and `answerYes` decides every yes/no question.
    std::shared_ptr<ScriptedMessages> _messages;
    // A single-shot guard restarted for every case. If a case fails inside a modal window, it
    // closes that window so the case can end.
    QTimer _watchdog;

    // Returns the listed columns of the newest row (highest ID) for a barcode, in the order given.
    // `columns` is spliced into the SQL text and the barcode is bound. A failed query or a missing
    // row gives an empty list, whose value(i) is an invalid QVariant. Example: ("D1", "Status,
    // Leergewicht") after the empty weighing gives {2, 12.345}.
    QVariantList row(const QString &barcode, const QString &columns) {
        // Reads through the connection named "check", which cleanupTestCase removes at the end.
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("check"));
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT %1 FROM Measurement WHERE Barcode_schale = ? ORDER BY ID DESC")
                          .arg(columns));
        query.addBindValue(barcode);
        if (!query.exec() || !query.next())
            return {};
        QVariantList values;
        for (int i = 0; i < query.record().count(); ++i)
            values << query.value(i);
        return values;
    }

    // Counts every row for the barcode, active or not. It returns -1 when the query fails, so a
    // failure cannot pass as zero rows.
    int count(const QString &barcode) {
        QSqlQuery query(QSqlDatabase::database(QStringLiteral("check")));
        query.prepare(QStringLiteral("SELECT COUNT(*) FROM Measurement WHERE Barcode_schale = ?"));
        query.addBindValue(barcode);
        return query.exec() && query.next() ? query.value(0).toInt() : -1;
    }

    // Both handlers are registered before the action is triggered, because triggering opens the
    // dialogs. The empty-weight handler only streams the line. The cases expect the dialog to take
    // a stable line and close by itself; theRoadOfOneMeasurement then finds status 2 and the
    // weight stored.
    void newMeasurement(const QString &barcode, const QByteArray &balanceLine) {
        whenModal<NewMeasurementDialog>([barcode](NewMeasurementDialog *prompt) {
            prompt->valueEdit->setText(barcode);
            QTest::keyClick(prompt->valueEdit, Qt::Key_Return);
        });
        whenModal<EmptyWeightDialog>([this, balanceLine](EmptyWeightDialog *dialog) {
            streamWhileOpen(dialog, _balance, balanceLine);
        });
        _form->newAction->trigger();
    }

    // Only arms the barcode prompt. The caller must then trigger the action that opens it.
    void choose(const QString &barcode) {
        whenModal<BarcodeDialog>([barcode](BarcodeDialog *prompt) {
            prompt->barcodeEdit->setText(barcode);
            QTest::keyClick(prompt->barcodeEdit, Qt::Key_Return);
        });
    }

    // The 400 ms wait shows that streamed weights are not saved while the focus stays in the name
    // field; about four lines arrive in that time. Typing the name and pressing Tab moves the
    // focus out, which lets the next line be taken. If the dialog already closed during the wait,
    // nothing is typed.
    void wetWeight(const QString &barcode, const QString &name, const QByteArray &balanceLine) {
        choose(barcode);
        whenModal<WetWeightDialog>([this, name, balanceLine](WetWeightDialog *dialog) {
            streamWhileOpen(dialog, _balance, balanceLine);
            // Nothing is saved while the focus stays in the name field.
            QTest::qWait(400);
            if (!dialog->isVisible())
                return;
            QTest::keyClicks(dialog->sampleNameEdit, name);
            QTest::keyClick(dialog->sampleNameEdit, Qt::Key_Tab);
        });
        _form->wetAction->trigger();
    }

    // Unlike wetWeight there is no name to type, so the dialog may take the first stable line as
    // soon as it arrives.
    void dryWeight(const QString &barcode, const QByteArray &balanceLine) {
        choose(barcode);
        whenModal<DryWeightDialog>(
            [this, balanceLine](DryWeightDialog *dialog) { streamWhileOpen(dialog, _balance, balanceLine); });
        _form->dryAction->trigger();
    }

private slots:
    // comport.ini gets an empty section header and the pseudo-terminal's port name. The message
    // service is set before any program start, so startup messages are recorded too.
    void initTestCase() {
        QVERIFY(prepareProgramHome(_home));
        writeFile(_home.filePath(QStringLiteral("comport.ini")),
                  "[]\nPort=" + _balance.portName().toUtf8() + "\n");
        _messages = std::make_shared<ScriptedMessages>();
        setMessageService(_messages);
    }

    // Each case starts with no recorded messages and with Yes as the answer to questions. The
    // program is started only after the watchdog runs, so a hang during startup is covered as
    // well.
    void init() {
        _messages->shown.clear();
        _messages->answerYes = true;
        // A case that fails inside a window must not leave the window open for ever.
        _watchdog.setSingleShot(true);
        _watchdog.setInterval(20000);
        connect(&_watchdog, &QTimer::timeout, this, [] {
            // It keeps closing the active modal widget until none is left. Nested windows, such as
            // a message box over a dialog, all close.
            while (QWidget *window = QApplication::activeModalWidget())
                window->close();
        });
        _watchdog.start();
        startProgram();
    }

    // The watchdog is stopped first, so it cannot fire while the program shuts down or during the
    // next case's setup.
    void cleanup() {
        _watchdog.stop();
        stopProgram();
    }

    // The message service is released before the "check" connection is removed, at the very end of
    // the run.
    void cleanupTestCase() {
        setMessageService(nullptr);
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }

    // Worked trace: empty 12.345 g gives status 2. Wet 52.345 g gives status 3. Dry 32.345 g gives
    // water (52.345 − 32.345) / (52.345 − 12.345) × 100 = 20 / 40 × 100 = 50 % and status 4. A
    // finished measurement can no longer be located in the active data set.
    void theRoadOfOneMeasurement() {
        newMeasurement(QStringLiteral("D1"), "ST,+00012.345  g\r\n");
        QCOMPARE(row(QStringLiteral("D1"), QStringLiteral("Status, Leergewicht")), (QVariantList{2, 12.345}));
        // The tick shows the next step and the time left of T1 (90 minutes) from the start.
        _form->tick();
        QCOMPARE(_store->nextStep().asString(), QStringLiteral("Nassgewicht"));
        // Any number of seconds is accepted, because some time passes between the empty weighing
        // and the tick.
        QVERIFY2(QRegularExpression(QStringLiteral("^1h, 29m, [0-9]+s$"))
                     .match(_store->remainingTime().asString())
                     .hasMatch(),
                 qPrintable(_store->remainingTime().asString()));

        wetWeight(QStringLiteral("D1"), QStringLiteral("Heu 12"), "ST,+00052.345  g\r\n");
        QCOMPARE(row(QStringLiteral("D1"), QStringLiteral("Status, Nassgewicht, Probename")),
                 (QVariantList{3, 52.345, QStringLiteral("Heu 12")}));

        dryWeight(QStringLiteral("D1"), "ST,+00032.345  g\r\n");
        const QVariantList done =
            row(QStringLiteral("D1"), QStringLiteral("Status, Trockengewicht, Wassergehalt"));
        QCOMPARE(done.value(0).toInt(), 4);
        QCOMPARE(done.value(1).toDouble(), 32.345);
        // Compared with a tolerance, because the content is computed in floating point.
        QVERIFY(qAbs(done.value(2).toDouble() - 50.0) < 1e-9);
        QVERIFY(!_store->activeModel()->dataSet()->locate(QStringLiteral("Barcode_schale"),
                                                          QStringLiteral("D1")));
        QCOMPARE(_messages->shown, QStringList());
    }

    // The new row is current and selected, so this checks that the selection colour does not cover
    // the remaining-time cell's own colour.
    void remainingTimeKeepsItsColourOnTheSelectedRow() {
        newMeasurement(QStringLiteral("DC"), "ST,+00010.000  g\r\n");
        _form->tick();
        GridTableView *grid = _form->activeView;
        const int row = grid->currentIndex().row();
        QVERIFY(grid->selectionModel()->isRowSelected(row, QModelIndex()));
        const int column = _store->remainingTime().index();
        // Under a font wider than designed the columns may not all fit the window.
        grid->scrollTo(grid->model()->index(row, column));
        const QRect cell = grid->visualRect(grid->model()->index(row, column));
        QVERIFY(!cell.isEmpty());
        // Grabs the viewport as rendered, so the pixel read is the colour actually painted, after
        // the delegate and the selection.
        const QImage shot = grid->viewport()->grab().toImage();
        // Inside the frame, right of the text: the cell's own light green.
        const QColor inside = shot.pixelColor(cell.right() - 4, cell.center().y());
        // About 1h 29m remain, so the expected colour is the one for "1h".
        QCOMPARE(inside, remainingTimeColour(QStringLiteral("1h")));
    }

    // Creating D3 after D2 makes D3 active. Entering the existing D2 and then cancelling must
    // still warn, create no second D2 row, move the active row to D2, and keep the view's current
    // row in step with the data set.
    void existingBarcodeCreatesNothing() {
        newMeasurement(QStringLiteral("D2"), "ST,+00010.000  g\r\n");
        newMeasurement(QStringLiteral("D3"), "ST,+00011.000  g\r\n");
        QCOMPARE(_store->activeValue(MeasurementFieldId::Barcode).asString(), QStringLiteral("D3"));
        // Cancelled with an existing barcode in the field: the warning all the same.
        whenModal<NewMeasurementDialog>([](NewMeasurementDialog *prompt) {
            prompt->valueEdit->setText(QStringLiteral("D2"));
            prompt->cancelButton->click();
        });
        _form->newAction->trigger();
        QCOMPARE(count(QStringLiteral("D2")), 1);
        QCOMPARE(_messages->shown, QStringList{QStringLiteral("warning: Barcode existiert bereits.")});
        QCOMPARE(_store->activeValue(MeasurementFieldId::Barcode).asString(), QStringLiteral("D2"));
        QCOMPARE(_form->activeView->currentIndex().row(), _store->activeModel()->dataSet()->currentRow());
    }

    // The row is inserted straight through the "check" connection, so the program's list does not
    // contain it when the barcode is entered.
    void barcodeStartedElsewhereMeanwhile() {
        // Another workstation started a measurement on the dish after this one loaded its list.
        QSqlQuery other(QSqlDatabase::database(QStringLiteral("check")));
        QVERIFY(
            other.exec(QStringLiteral("INSERT INTO Measurement (Barcode_schale, Status) VALUES ('D12', 1)")));
        whenModal<NewMeasurementDialog>([](NewMeasurementDialog *prompt) {
            prompt->valueEdit->setText(QStringLiteral("D12"));
            QTest::keyClick(prompt->valueEdit, Qt::Key_Return);
        });
        _form->newAction->trigger();
        // The database refuses a second active measurement; no empty-weight window opens on nothing.
        QCOMPARE(count(QStringLiteral("D12")), 1);
        QCOMPARE(_messages->shown, QStringList{QStringLiteral("error: Barcode existiert bereits.")});
        // After the refused insert, the data set must be back in Browse rather than left in an
        // insert or edit state.
        QCOMPARE(_store->activeModel()->dataSet()->state(), DataSetState::Browse);
    }

    // query_only is set on the program's own connection while the empty-weight dialog is open.
    // Every stable line the balance sends is then refused. After the first message, another 1.5 s
    // (about 15 more lines) must add no second message, and the dialog must stay open.
    void refusedWeighingIsReportedOnce() {
        whenModal<NewMeasurementDialog>([](NewMeasurementDialog *prompt) {
            prompt->valueEdit->setText(QStringLiteral("D13"));
            QTest::keyClick(prompt->valueEdit, Qt::Key_Return);
        });
        whenModal<EmptyWeightDialog>([this](EmptyWeightDialog *dialog) {
            // The database turns read-only while the balance keeps sending the same weight.
            QVERIFY(QSqlQuery(_store->connection().database()).exec(QStringLiteral("PRAGMA query_only = 1")));
            streamWhileOpen(dialog, _balance, "ST,+00010.000  g\r\n");
            QTRY_VERIFY_WITH_TIMEOUT(!_messages->shown.isEmpty(), 5000);
            QTest::qWait(1500);
            QVERIFY(dialog->isVisible());
            dialog->cancelButton->click();
        });
        _form->newAction->trigger();
        // Switched back only after trigger returns, once the dialog is closed. Otherwise later
        // cases would run on a read-only database.
        QVERIFY(QSqlQuery(_store->connection().database()).exec(QStringLiteral("PRAGMA query_only = 0")));
        QCOMPARE(_messages->shown.size(), 1);
        QVERIFY2(_messages->shown.first().startsWith(
                     QStringLiteral("error: Speichern nicht möglich: Die Datenbank ist schreibgeschützt.")),
                 qPrintable(_messages->shown.first()));
        QCOMPARE(row(QStringLiteral("D13"), QStringLiteral("Status")).value(0).toInt(), 1);
    }

    // The balance shows the empty dish again at the wet step: nothing is saved, the window says why
    // in plain words and stays open for the dish with its sample.
    void wetWeightWithoutSampleIsRefused() {
        // The same 10.000 g as the empty weight makes the sample 0.000 g, below the 0.100 g
        // minimum shown in the label. The focus is put on the weight field, because weights are
        // held back while it stays in the name field.
        newMeasurement(QStringLiteral("D14"), "ST,+00010.000  g\r\n");
        _messages->shown.clear();
        choose(QStringLiteral("D14"));
        whenModal<WetWeightDialog>([this](WetWeightDialog *dialog) {
            dialog->sampleNameEdit->setText(QStringLiteral("Mais"));
            dialog->valueEdit->setFocus();
            streamWhileOpen(dialog, _balance, "ST,+00010.000  g\r\n");
            QTRY_VERIFY_WITH_TIMEOUT(dialog->errorLabel->text().startsWith(
                                         QStringLiteral("Die Probe wiegt 0.000 g (mindestens 0.100 g).")),
                                     5000);
            QTest::qWait(500);
            QVERIFY(dialog->isVisible());
            dialog->cancelButton->click();
        });
        _form->wetAction->trigger();
        // The window says it; the balance's weight is no fault of the technician's to confirm.
        QCOMPARE(_messages->shown, QStringList());
        const QVariantList stored =
            row(QStringLiteral("D14"), QStringLiteral("Status, Nassgewicht, Probename"));
        QCOMPARE(stored.value(0).toInt(), 2);
        // Status stays 2, and neither the wet weight nor the typed name reached the row.
        QVERIFY(stored.value(1).isNull() && stored.value(2).isNull());
    }

    // Only the barcode prompt is armed. If a weighing window opened anyway, no handler would close
    // it and the watchdog would have to.
    void unknownBarcodeOpensNoWeighingWindow() {
        choose(QStringLiteral("nowhere"));
        _form->dryAction->trigger();
        QCOMPARE(_messages->shown,
                 QStringList{QStringLiteral(
                     "error: Barcode konnte nicht gefunden werden. Benutzeraktion wird abgebrochen.")});
        // After the refusal the barcode window is gone, not kept hidden for later.
        QVERIFY(!_form->_barcodeWindow);
    }

    // Worked trace: empty 10, wet 20, dry 25 gives water (20 − 25) / (20 − 10) × 100 = −50 %. The
    // dry weight is stored, but the status stays 3 and one information message lists the negative
    // results.
    void implausibleResultsKeepTheMeasurementActive() {
        newMeasurement(QStringLiteral("D4"), "ST,+00010.000  g\r\n");
        wetWeight(QStringLiteral("D4"), QStringLiteral("Boden"), "ST,+00020.000  g\r\n");
        dryWeight(QStringLiteral("D4"), "ST,+00025.000  g\r\n");
        QCOMPARE(row(QStringLiteral("D4"), QStringLiteral("Status, Trockengewicht")),
                 (QVariantList{3, 25.0}));
        QCOMPARE(_messages->shown,
                 QStringList{
                     QStringLiteral("information: Fehler:\r\r\n\t- Wassergehalt ist negativ\r\n"
                                    "\t- Feuchte ist negativ\r\n\rDie Bearbeitung kann nicht abgeschlossen "
                                    "werden. Bitte korrigieren sie die aufgelisteten Fehler.\r\n")});
    }

    // The earlier attempt leaves dry 25 and water −50 %, as in the previous case. A dry weight of
    // 10.000 g then equals the empty weight. That must produce one error and no override question
    // while the same line keeps arriving for 1.5 s.
    void dryWeightEqualToEmptyWeightNeverFinishes() {
        newMeasurement(QStringLiteral("D5"), "ST,+00010.000  g\r\n");
        wetWeight(QStringLiteral("D5"), QStringLiteral("Mais"), "ST,+00020.000  g\r\n");
        // An earlier implausible attempt left a dry weight and its results.
        dryWeight(QStringLiteral("D5"), "ST,+00025.000  g\r\n");
        _messages->shown.clear();
        choose(QStringLiteral("D5"));
        whenModal<DryWeightDialog>([this](DryWeightDialog *dialog) {
            streamWhileOpen(dialog, _balance, "ST,+00010.000  g\r\n");
            QTRY_VERIFY_WITH_TIMEOUT(!_messages->shown.isEmpty(), 5000);
            // The same value keeps coming: it is not taken again, and no override question.
            QTest::qWait(1500);
            QVERIFY(dialog->isVisible());
            dialog->cancelButton->click();
        });
        _form->dryAction->trigger();
        QCOMPARE(_messages->shown,
                 QStringList{
                     QStringLiteral("error: Das Trockengewicht ist gleich dem Leergewicht. Es wurde nichts "
                                    "gespeichert; bitte die Probe erneut wiegen.")});
        // The row is as it was: no result of a dry sample that weighs nothing.
        QCOMPARE(row(QStringLiteral("D5"), QStringLiteral("Status, Trockengewicht, Wassergehalt")),
                 (QVariantList{3, 25.0, -50.0}));
    }

    // The first weighing stores 20 g with name "X". The second dialog already has a wet weight, so
    // taking 99 g asks a question. answerYes is set to false only after the first trigger, so only
    // the second weighing is answered No.
    void overrideAnsweredNoKeepsTheWeight() {
        newMeasurement(QStringLiteral("D6"), "ST,+00010.000  g\r\n");
        choose(QStringLiteral("D6"));
        whenModal<WetWeightDialog>([this](WetWeightDialog *dialog) {
            dialog->sampleNameEdit->setText(QStringLiteral("X"));
            streamWhileOpen(dialog, _balance, "ST,+00020.000  g\r\n");
            dialog->valueEdit->setFocus();
        });
        _form->wetAction->trigger();
        choose(QStringLiteral("D6"));
        whenModal<WetWeightDialog>([this](WetWeightDialog *dialog) {
            dialog->sampleNameEdit->setText(QStringLiteral("Y"));
            streamWhileOpen(dialog, _balance, "ST,+00099.000  g\r\n");
            dialog->valueEdit->setFocus();
        });
        _messages->answerYes = false;
        _form->wetAction->trigger();
        // The second weighing asked, was answered No, and stored nothing.
        QCOMPARE(_messages->shown.size(), 1);
        QVERIFY(_messages->shown.first().startsWith(QStringLiteral("question: ")));
        QCOMPARE(row(QStringLiteral("D6"), QStringLiteral("Nassgewicht, Probename")),
                 (QVariantList{20.0, QStringLiteral("X")}));
    }

    // The save button stands in for Return here. The row with status 1 exists before any weighing.
    void unstableLinesNeverSave() {
        whenModal<NewMeasurementDialog>([](NewMeasurementDialog *prompt) {
            prompt->valueEdit->setText(QStringLiteral("D7"));
            prompt->saveButton->click();
        });
        whenModal<EmptyWeightDialog>([this](EmptyWeightDialog *dialog) {
            // "US" lines are unstable readings. Over 800 ms about eight of them arrive, and none
            // may be taken or close the dialog.
            streamWhileOpen(dialog, _balance, "US,+00010.123  g\r\n");
            QTest::qWait(800);
            QVERIFY(dialog->isVisible());
            dialog->cancelButton->click();
        });
        _form->newAction->trigger();
        const QVariantList created = row(QStringLiteral("D7"), QStringLiteral("Status, Leergewicht"));
        QCOMPARE(created.value(0).toInt(), 1);
        // The row created by the prompt stays at status 1 with no empty weight.
        QVERIFY(created.value(1).isNull());
    }

    // What is typed into "Zusatzdaten" is saved when the field is left and when the window
    // closes; the one-second timer writes nothing meanwhile.
    void additionalDataAreSavedWhenAFieldIsLeft() {
        newMeasurement(QStringLiteral("D8"), "ST,+00010.000  g\r\n");
        whenModal<AdditionalDataDialog>([this](AdditionalDataDialog *dialog) {
            // The note field opens with the cursor at the end of its text, so typing appends.
            QCOMPARE(dialog->note1Edit->textCursor().position(), dialog->note1Edit->toPlainText().size());
            QTest::keyClicks(dialog->note1Edit, QStringLiteral("Probe leicht feucht"));
            // About 1.5 s of ticks pass while the focus is still in the note. The NULL read
            // afterwards shows the timer saved nothing.
            QTest::qWait(1500); // a tick or two
            QVERIFY(row(QStringLiteral("D8"), QStringLiteral("Zusatzdaten1")).value(0).isNull());
            QTest::keyClick(dialog->note1Edit, Qt::Key_Tab);
            QCOMPARE(row(QStringLiteral("D8"), QStringLiteral("Zusatzdaten1")).value(0).toString(),
                     QStringLiteral("Probe leicht feucht"));
            QTest::keyClicks(dialog->note2Edit, QStringLiteral("zuletzt"));
            // Enter in the name closes the window, which saves what is left.
            dialog->sampleNameEdit->setFocus();
            QTest::keyClicks(dialog->sampleNameEdit, QStringLiteral("Heu"));
            QTest::keyClick(dialog->sampleNameEdit, Qt::Key_Return);
        });
        _form->additionalDataAction->trigger();
        QCOMPARE(row(QStringLiteral("D8"), QStringLiteral("Zusatzdaten2, Probename")),
                 (QVariantList{QStringLiteral("zuletzt"), QStringLiteral("Heu")}));
        QCOMPARE(_messages->shown, QStringList());
    }

    // Rows with "%1" get the config path filled in by the test. The missing-database row only
    // checks that the error names the file.
    void startupFailuresLeaveARunningWindow_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("message");
        QTest::newRow("no config.ini")
            << QByteArray()
            << "error: Die Konfigurationsdatei %1 fehlt. Bitte legen Sie config.ini in den Programmordner "
               "und starten Sie Quarvel neu.";
        QTest::newRow("bad number") << QByteArray("[CONFIG]\nT1=0,5\n")
                                    << "error: In %1 ist T1 = '0,5' keine Zahl. Bitte tragen Sie eine Zahl "
                                       "mit Punkt ein, z. B. 0.0625.";
        QTest::newRow("database missing")
            << QByteArray("[CONFIG]\nConnectionString=Driver=QSQLITE;Database=gone.db\n") << "gone.db";
    }

    // The program is stopped before config.ini is read, removed and replaced. An empty config
    // means the file stays missing.
    void startupFailuresLeaveARunningWindow() {
        QFETCH(QByteArray, config);
        QFETCH(QString, message);
        const QString path = _home.filePath(QStringLiteral("config.ini"));
        stopProgram();
        QFile original(path);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray saved = original.readAll();
        original.close();
        QFile::remove(path);
        if (!config.isEmpty())
            writeFile(path, config);
        _messages->shown.clear();
        startProgram();
        QTest::qWait(1200); // a tick or two: they report nothing more
        // The original config.ini is written back before any check. A failed comparison therefore
        // cannot leave the bad file for the cases that follow.
        writeFile(path, saved);
        // Exactly one message after 1.2 s of ticks: the failure is reported at startup and not
        // again on each tick.
        QCOMPARE(_messages->shown.size(), 1);
        const QString shown = _messages->shown.first();
        QVERIFY2(shown.startsWith(QStringLiteral("error: ")) &&
                     shown.contains(message.contains(QLatin1String("%1")) ? message.arg(path) : message),
                 qPrintable(shown));
        QVERIFY(_form->isVisible());
        // The first show ran its first step before the failure.
        QVERIFY(_form->statusPanel->text().startsWith(QStringLiteral("Version: ")));
    }

    // The timer leaves a pending change alone; saving it when the window closes finds the row
    // changed at another workstation and offers once to reload it.
    void aRefusedChangeIsAskedAboutOnce() {
        // The UPDATE goes through "check" after D10 is loaded. The program's copy of the row is
        // then out of date when its pending note is saved.
        newMeasurement(QStringLiteral("D10"), "ST,+00010.000  g\r\n");
        // Another workstation changes the row while this one has a change pending on it.
        QSqlQuery other(QSqlDatabase::database(QStringLiteral("check")));
        QVERIFY(other.exec(
            QStringLiteral("UPDATE Measurement SET Zusatzdaten1 = 'other' WHERE Barcode_schale = 'D10'")));
        QVERIFY(_store->activeModel()->dataSet()->locate(QStringLiteral("Barcode_schale"),
                                                         QStringLiteral("D10")));

        // Message boxes are modal: each keeps its own event loop (and the timer) running.
        struct ModalMessages : IMessageService {
            int open = 0;
            int mostOpen = 0;
            int questions = 0;
            int errors = 0;
            QString question;
            bool askYesNo(const QString &text) override {
                ++questions;
                question = text;
                mostOpen = std::max(mostOpen, ++open);
                QTest::qWait(1500);
                --open;
                // No declines the reload. The pending change must then stay in the data set
                // without being written.
                return false;
            }
            void showWarning(const QString &) override {}
            void showInformation(const QString &) override {}
            void showError(const QString &) override { ++errors; }
        };
        auto modal = std::make_shared<ModalMessages>();
        setMessageService(modal);
        // About two seconds of ticks pass with the note pending. Then the close button triggers
        // the save that meets the other workstation's change.
        whenModal<AdditionalDataDialog>([](AdditionalDataDialog *dialog) {
            QTest::keyClicks(dialog->note2Edit, QStringLiteral("mine"));
            QTest::qWait(2000); // ticks
            dialog->closeButton->click();
        });
        _form->additionalDataAction->trigger();
        // More ticks after the window closes. They must not ask again or report an error.
        QTest::qWait(2000);
        setMessageService(_messages);
        // One offer to reload, showing the pending change; No keeps it and the ticks stay quiet.
        QCOMPARE(modal->questions, 1);
        QCOMPARE(modal->errors, 0);
        QCOMPARE(modal->mostOpen, 1);
        QVERIFY2(modal->question.contains(QLatin1String("mine")), qPrintable(modal->question));
        QCOMPARE(_store->activeValue(MeasurementFieldId::Note2).asString(), QStringLiteral("mine"));
        QCOMPARE(row(QStringLiteral("D10"), QStringLiteral("Zusatzdaten1")).value(0).toString(),
                 QStringLiteral("other"));
        // The case's pending edit is dropped before cleanup. noteTypedJustBeforeClosingIsKept
        // shows that stopProgram saves a pending edit.
        _store->activeModel()->dataSet()->cancel();
    }

    void noteTypedJustBeforeClosingIsKept() {
        newMeasurement(QStringLiteral("D9"), "ST,+00010.000  g\r\n");
        // With the tick timer stopped, only stopProgram itself can have written the value that the
        // check reads.
        _form->tickTimer->stop(); // no tick gets there first
        // The data set is put into edit state by hand, so the value is a pending change, not yet a
        // saved one.
        _store->activeModel()->dataSet()->edit();
        _store->editableActiveField(MeasurementFieldId::Note2)->setAsString(QStringLiteral("last second"));
        stopProgram();
        QCOMPARE(row(QStringLiteral("D9"), QStringLiteral("Zusatzdaten2")).value(0).toString(),
                 QStringLiteral("last second"));
    }
};

// QTEST_MAIN gives the test a QApplication, so real widgets, modal dialogs and their event loops
// can run.
QTEST_MAIN(TestWorkflow)
#include "tst_workflow.moc"
