// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/AdditionalDataDialog.h"
#include "dialogs/BarcodeDialog.h"
#include "dialogs/DialogParts.h"
#include "dialogs/DryWeightDialog.h"
#include "dialogs/EmptyWeightDialog.h"
#include "dialogs/EntryDialog.h"
#include "dialogs/NewMeasurementDialog.h"
#include "dialogs/NoteEdit.h"
#include "dialogs/WetWeightDialog.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "store/ConstantMass.h"
#include "store/MeasurementStore.h"
#include "store/MethodCatalog.h"
#include "store/Plausibility.h"
#include "support/MessageService.h"
#include "tests/common/PrivateUserFolders.h"
#include "tests/common/SqliteThroughOdbc.h"
#include "tests/store/StoreFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <cmath>
#include <limits>

// The dialogs without a database: their texts, keys, and the judging of results.
class TestDialogs : public QObject {
    Q_OBJECT

    MeasurementStore _store;

    // config.ini with the default method "Getreide 130", for the wet window's method choice.
    struct DefaultMethodConfig final : IConfig {
        // Every setter and refresh of this config does nothing and each getter returns a fixed
        // value, so a test reads the same settings whatever the code under test writes back.
        QString getConnectionString() override { return QString(); }
        double getT1() override { return 0.0625; }
        double getT2() override { return 1; }
        double getT3() override { return 1; }
        OleDateTime getLastFrom() override { return 0; }
        void setLastFrom(OleDateTime) override {}
        void refresh() override {}
        void writeFloat(const QString &, const QString &, double) override {}
        // The wet window starts with this name chosen when the database has such a method; on the
        // old ODBC file without methods it is not offered at all.
        QString getDefaultMethod() override { return QStringLiteral("Getreide 130"); }
    };

public:
    // Runs before the application object exists.
    static void initMain() { usePrivateUserFolders(); }

    // Dishes weighed empty (10 g) and wet (20 g) of `sample` under `method`, waiting for their dry
    // weight at `now`; their IDs by barcode.
    static QHash<QString, int> insertWetDishes(TestDatabase &db, OleDateTime now,
                                               std::initializer_list<const char *> barcodes,
                                               const QString &sample, const QString &method) {
        // Keyed by barcode text, so a barcode given twice keeps only the ID of its last insert.
        QHash<QString, int> ids;
        for (const char *barcode : barcodes)
            ids[QString::fromLatin1(barcode)] =
                db.insert({{QStringLiteral("Barcode_schale"), QString::fromLatin1(barcode)},
                           {QStringLiteral("Status"), 3},
                           {QStringLiteral("Startzeit"), now - 0.2},
                           {QStringLiteral("Leergewicht"), 10.0},
                           {QStringLiteral("Wiegezeit"), now - 0.2},
                           {QStringLiteral("Probename"), sample},
                           {QStringLiteral("Nassgewicht"), 20.0},
                           {QStringLiteral("Nasszeit"), now - 0.1},
                           {QStringLiteral("Methode"), method}});
        // Each dish gets start and weighing time 0.2 and its wet time 0.1 before `now`, so the
        // times run in order and all lie in the past when the dry window opens.
        return ids;
    }

private slots:
    // The rows follow E 10 g and W 20 g: water = (W−D)/(W−E)·100, dampness = (W−D)/(D−E)·100, dry
    // matter = (D−E)/(W−E)·100; for D 5 that gives 15/10 = 150, 15/−5 = −300 and −5/10 = −50.
    void plausibility_data() {
        QTest::addColumn<double>("water");
        QTest::addColumn<double>("dampness");
        QTest::addColumn<double>("dryMatter");
        QTest::addColumn<QStringList>("problems");
        // A NaN in all three values must be reported as negative each time and never also as over
        // 100%.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("dry weight 15: fine") << 50.0 << 100.0 << 50.0 << QStringList();
        QTest::newRow("dry weight 25")
            << -50.0 << -33.3 << 150.0
            << QStringList{"\t- Wassergehalt ist negativ", "\t- Feuchte ist negativ"};
        QTest::newRow("dry weight 5")
            << 150.0 << -300.0 << -50.0
            << QStringList{"\t- Wassergehalt ist über 100%", "\t- Feuchte ist negativ",
                           "\t- Trockensubstanz ist negativ"};
        // The bounds 0 and 100 are inclusive: only values beyond them are problems.
        QTest::newRow("exactly 0 and 100 pass") << 100.0 << 0.0 << 0.0 << QStringList();
        QTest::newRow("not a number counts as negative")
            << nan << nan << nan
            << QStringList{"\t- Wassergehalt ist negativ", "\t- Feuchte ist negativ",
                           "\t- Trockensubstanz ist negativ"};
        // Dampness is judged only by its sign, since (W−D)/(D−E) grows without limit as the dry
        // weight nears the empty weight.
        QTest::newRow("dampness has no upper bound") << 99.0 << 10000.0 << 1.0 << QStringList();
    }

    // QTEST compares the returned list with the row's "problems" column, order included.
    void plausibility() {
        QFETCH(double, water);
        QFETCH(double, dampness);
        QFETCH(double, dryMatter);
        QTEST(plausibilityProblems(water, dampness, dryMatter), "problems");
    }

    // The expected text is compared character for character, its mixed "\r\r\n" and "\n\r" line
    // breaks included, so any change to the wording or line endings fails here.
    void plausibilityMessageLines() {
        QCOMPARE(plausibilityMessage({QStringLiteral("\t- Feuchte ist negativ")}),
                 QStringLiteral(
                     "Fehler:\r\r\n\t- Feuchte ist negativ\r\n\rDie Bearbeitung kann nicht abgeschlossen "
                     "werden. Bitte korrigieren sie die aufgelisteten Fehler.\r\n"));
    }

    // A moving balance value is greyed lighter than the field's own grey; once stable it is shown
    // in the field's own colour again, the same as a value that never moved.
    void movingWeightIsGreyedAndStableGetsItsOwnColourBack() {
        // The member store never opens a database; constructing the dialog and reading its field's
        // palette need none.
        EmptyWeightDialog basic(&_store);
        QLineEdit *field = basic.valueEdit;
        const QColor own = field->palette().color(QPalette::Text);
        // Marking sets the dynamic property and changes the Text colour of the field's palette,
        // not a style sheet, so both are read back below.
        markUnstable(field, true);
        QVERIFY(field->property(WeighingDialog::kUnstableProperty).toBool());
        // The test depends on the field's own text grey being 0x80; a different starting palette
        // would change the expected lighter grey too.
        QCOMPARE(own, QColor(0x80, 0x80, 0x80));
        // 0xBF = 191 is halfway from 0x80 = 128 to white 255: (128 + 255) / 2 = 191.5, rounded
        // down.
        QCOMPARE(field->palette().color(QPalette::Text), QColor(0xBF, 0xBF, 0xBF)); // halfway to white
        // Clearing the mark must drop the property and restore the colour read before marking, not
        // some fixed default.
        markUnstable(field, false);
        QVERIFY(!field->property(WeighingDialog::kUnstableProperty).toBool());
        QCOMPARE(field->palette().color(QPalette::Text), own);
    }

    // Each dialog registers the catalogue's texts and writes none of its own: German, without a
    // language file, it shows the catalogue's text on its title and every caption, the bare prompt
    // those of the new entry.
    void everyDialogRegistersAndShowsTheCataloguesTexts() {
        // The prompt and the bare entry dialog take no store; the five weighing dialogs are built
        // over the member store without a database.
        NewMeasurementDialog prompt;
        EmptyWeightDialog basic(&_store);
        WetWeightDialog wet(&_store);
        DryWeightDialog dry(&_store);
        BarcodeDialog barcode(&_store);
        AdditionalDataDialog additional(&_store);
        EntryDialog bare;
        // Of these seven only the bare entry dialog is shown before its texts are read.
        bare.show();
        // The prompt and the bare entry dialog are both checked against section "NewEntry1", so
        // their captions must agree.
        const QList<std::pair<QWidget *, QString>> dialogs{
            {&prompt, "NewEntry1"}, {&basic, "BasicWeight"},         {&wet, "WetWeight"}, {&dry, "DryWeight"},
            {&barcode, "BarCode"},  {&additional, "AdditionalData"}, {&bare, "NewEntry1"}};
        // Each property in the section's catalogue entry is read back from the live dialog and
        // compared with its built-in German text.
        for (const auto &[dialog, section] : dialogs) {
            int compared = 0;
            for (const TranslatedProperty &property : findWindowTexts(section)->properties) {
                // The part of the path before the first dot names the widget; when it equals the
                // section itself, the text is the window title.
                const QString name = property.path.section(QLatin1Char('.'), 0, 0);
                const QString shown = name == section
                                          ? dialog->windowTitle()
                                          : dialog->findChild<QWidget *>(name)->property("text").toString();
                QVERIFY2(shown == property.builtIn, qPrintable(section + QLatin1Char(' ') + property.path +
                                                               QLatin1String(": ") + shown));
                ++compared;
            }
            // At least three compared texts per dialog, so a section that comes back empty or
            // nearly so cannot pass by comparing nothing.
            QVERIFY(compared >= 3);
        }
        // The bare entry dialog is left out here; the other six must register exactly what the
        // catalogue lists, and a failure names every difference.
        for (const LinkedTextContainer *container :
             {prompt.languageLink, basic.languageLink, wet.languageLink, dry.languageLink,
              barcode.languageLink, additional.languageLink})
            QVERIFY2(registrationDifferences(*container).isEmpty(),
                     qPrintable(container->sectionName() + QLatin1String(": ") +
                                registrationDifferences(*container).join(QLatin1String(", "))));
        // Built-in German string tables, filled at creation.
        QCOMPARE(EmptyWeightDialog::strWINDOW_TITLE, QStringLiteral("Leergewicht setzen"));
        // These static tables are filled when a dialog is created, which is why they are read only
        // after the dialogs above exist.
        QCOMPARE(WetWeightDialog::strMSG_EMTY_PROBENAME, QStringLiteral("Probename ist nicht gesetzt."));
        QCOMPARE(DryWeightDialog::strPARSE_ERROR, QStringLiteral("Falsche Eingabe."));
        QCOMPARE(BarcodeDialog::strBARCODE_NOT_FOUND_ERROR,
                 QStringLiteral("Barcode konnte nicht gefunden werden. Benutzeraktion wird abgebrochen."));
        // The prompt has no table of its own, so its static string stays a null QString.
        QCOMPARE(NewMeasurementDialog::strWINDOW_TITLE, QString()); // the prompt has no built-in texts
    }

    // Enter in the value field triggers the default button, so the dialog ends accepted with the
    // typed text still in its field.
    void promptHandsOverWhatWasTyped() {
        NewMeasurementDialog prompt;
        prompt.show();
        QTest::keyClicks(prompt.valueEdit, QStringLiteral("4711"));
        QTest::keyClick(prompt.valueEdit, Qt::Key_Return); // Enter presses "Speichern"
        QCOMPARE(prompt.result(), int(QDialog::Accepted));
        QCOMPARE(prompt.valueEdit->text(), QStringLiteral("4711"));
    }

    // A barcode is printable text without blanks at either end; anything else is refused at the
    // prompt with a message saying what is wrong, never handed to the database.
    void barcodeIsPrintableText_data() {
        // Each row gives what was typed, the BarcodeProblem value expected, and the exact message
        // shown, empty when the barcode is taken.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("problem");
        QTest::addColumn<QString>("message");
        const QString notPrintable = QStringLiteral(
            "Der Barcode enthält ein Steuerzeichen oder einen Zeilenumbruch und wird nicht angenommen. Bitte "
            "scannen Sie ihn erneut.");
        const QString blanks = QStringLiteral("Der Barcode beginnt oder endet mit einem Leerzeichen und wird "
                                              "nicht angenommen. Bitte prüfen Sie "
                                              "den Barcode.");
        // `none` is the int of BarcodeProblem::None, so rows and the test compare plain ints.
        const int none = int(BarcodeProblem::None);
        QTest::newRow("plain") << "D-4711/a" << none << "";
        // A blank inside the barcode is allowed; only blanks at either end are refused.
        QTest::newRow("blank inside") << "AB 12" << none << "";
        QTest::newRow("umlaut and emoji") << QStringLiteral("Schälchen \U0001F600") << none << "";
        // 31 × 'x' plus one emoji is 33 UTF-16 units but 32 characters, and it passes, so the
        // limit counts characters, not QString::size().
        QTest::newRow("32 characters, one of them outside the BMP")
            << QString(31, QLatin1Char('x')) + QStringLiteral("\U0001F600") << none << "";
        // The NUL is added as QChar(0) because a string literal would end at it.
        QTest::newRow("NUL") << QStringLiteral("AB") + QChar(0) + QStringLiteral("12")
                             << int(BarcodeProblem::NotPrintable) << notPrintable;
        QTest::newRow("line feed") << "AB\n12" << int(BarcodeProblem::NotPrintable) << notPrintable;
        QTest::newRow("carriage return at the end")
            << "AB12\r" << int(BarcodeProblem::NotPrintable) << notPrintable;
        QTest::newRow("tab") << "AB\t12" << int(BarcodeProblem::NotPrintable) << notPrintable;
        // The literal is split so "\x1b" is not read together with "12" as one longer hex escape.
        QTest::newRow("escape") << "AB\x1b"
                                   "12"
                                << int(BarcodeProblem::NotPrintable) << notPrintable;
        // A Unicode line separator counts as a line break and is refused like \n and \r.
        QTest::newRow("line separator")
            << QStringLiteral("AB\u2028") << int(BarcodeProblem::NotPrintable) << notPrintable;
        // A zero-width space is invisible, and it too is refused as not printable.
        QTest::newRow("zero-width space")
            << QStringLiteral("AB\u200B12") << int(BarcodeProblem::NotPrintable) << notPrintable;
        QTest::newRow("leading blank") << " AB12" << int(BarcodeProblem::Blanks) << blanks;
        QTest::newRow("trailing blank") << "AB12 " << int(BarcodeProblem::Blanks) << blanks;
        // A no-break space at an end counts as a blank, like an ordinary space.
        QTest::newRow("no-break space at the end")
            << QStringLiteral("AB12\u00A0") << int(BarcodeProblem::Blanks) << blanks;
        // 33 plain characters is one more than 32, the first length refused as too long.
        QTest::newRow("33 characters")
            << QString(33, QLatin1Char('x')) << int(BarcodeProblem::TooLong)
            << "Der Barcode hat mehr als 32 Zeichen. Bitte prüfen Sie den Barcode.";
    }

    // First the pure check, then the same text through both prompts that take barcodes.
    void barcodeIsPrintableText() {
        QFETCH(QString, typed);
        QFETCH(int, problem);
        QFETCH(QString, message);
        QCOMPARE(int(barcodeProblem(typed)), problem);

        QStringList shown;
        // Records each warning, information and error text into `shown` and answers every question
        // No.
        struct Recorder : IMessageService {
            QStringList *shown;
            bool askYesNo(const QString &) override { return false; }
            void showWarning(const QString &t) override { *shown << t; }
            void showInformation(const QString &t) override { *shown << t; }
            void showError(const QString &t) override { *shown << t; }
        };
        // The recorder is installed as the process-wide message service until it is reset to
        // nullptr at the end.
        auto recorder = std::make_shared<Recorder>();
        recorder->shown = &shown;
        setMessageService(recorder);
        // "Neu": a refused barcode keeps the prompt open, selected for the next scan.
        {
            // Scoped so the prompt is gone before the barcode dialog is built below.
            NewMeasurementDialog prompt;
            prompt.show();
            QVERIFY(QTest::qWaitForWindowExposed(&prompt));
            prompt.valueEdit->setText(typed);
            QTest::keyClick(prompt.valueEdit, Qt::Key_Return);
            // The prompt is accepted exactly when the row expects no message.
            QCOMPARE(prompt.result() == int(QDialog::Accepted), message.isEmpty());
            // A refused barcode produces exactly one message, the row's text; an accepted one
            // produces none.
            QCOMPARE(shown, message.isEmpty() ? QStringList() : QStringList{message});
            if (!message.isEmpty()) {
                QVERIFY(prompt.isVisible());
                // The whole refused text stays selected, so the next scan replaces it.
                QCOMPARE(prompt.valueEdit->selectedText(), typed);
            }
        }
        // "Nass" and "Trocken": a refused barcode is never looked up.
        shown.clear();
        // Only refused barcodes reach the barcode dialog: its store has no database, so an
        // accepted barcode could only fail in the lookup.
        if (!message.isEmpty()) {
            BarcodeDialog prompt(&_store);
            prompt.show();
            QVERIFY(QTest::qWaitForWindowExposed(&prompt));
            prompt.barcodeEdit->setText(typed);
            QTest::keyClick(prompt.barcodeEdit, Qt::Key_Return);
            // The message is the same as at the prompt and nothing else is shown, so no database
            // lookup reported an error.
            QCOMPARE(shown, QStringList{message});
            QVERIFY(prompt.isVisible());
        }
        // Reset so later tests that install no service of their own do not write into this test's
        // list.
        setMessageService(nullptr);
    }

    // A note's editor takes at most so many characters: typing beyond is refused, of a paste what
    // fits is taken, and the window is told each time.
    void noteEditTakesAtMostItsLimit() {
        // A limit of 10 characters makes each boundary case easy to count.
        NoteEdit note(nullptr, 10);
        QSignalSpy refused(&note, &NoteEdit::refused);
        note.show();
        QVERIFY(QTest::qWaitForWindowExposed(&note));
        // Nine characters and the newline from Return make ten, exactly the limit, with nothing
        // refused.
        QTest::keyClicks(&note, QStringLiteral("123456789"));
        QTest::keyClick(&note, Qt::Key_Return);
        QCOMPARE(note.toPlainText(), QStringLiteral("123456789\n"));
        QCOMPARE(refused.size(), 0);
        // Both keystrokes are refused separately, which is why the spy counts two.
        QTest::keyClicks(&note, QStringLiteral("ab"));
        QCOMPARE(note.toPlainText(), QStringLiteral("123456789\n"));
        QCOMPARE(refused.size(), 2);
        // Deleting and replacing a selection make room again.
        QTest::keyClick(&note, Qt::Key_Backspace);
        QTest::keyClick(&note, Qt::Key_Backspace);
        // Of "xyz" plus an emoji only "xy" fits the 2 free characters; the paste is cut, not
        // refused whole, and signals once (3 in all).
        QApplication::clipboard()->setText(QStringLiteral("xyz\U0001F600"));
        note.paste();
        QCOMPARE(note.toPlainText(), QStringLiteral("12345678xy"));
        QCOMPARE(refused.size(), 3);
        // Typing over a full selection replaces it, so the limit counts the text after the
        // replacement.
        note.selectAll();
        QTest::keyClicks(&note, QStringLiteral("neu"));
        QCOMPARE(note.toPlainText(), QStringLiteral("neu"));

        // A longer note is shown whole, read-only.
        QSignalSpy tooLong(&note, &NoteEdit::noteTooLongChanged);
        // "elf Zeichen" is 11 characters, one over the limit of 10, so it is shown whole but
        // read-only.
        note.showNote(QStringLiteral("elf Zeichen"));
        QVERIFY(note.isReadOnly());
        QVERIFY(note.noteTooLong());
        QCOMPARE(note.toPlainText(), QStringLiteral("elf Zeichen"));
        // Backspace in read-only mode leaves the text unchanged.
        QTest::keyClick(&note, Qt::Key_Backspace);
        QCOMPARE(note.toPlainText(), QStringLiteral("elf Zeichen"));
        // "kurz" fits again, so the editor becomes editable and the flag changes back, the second
        // signal.
        note.showNote(QStringLiteral("kurz"));
        QVERIFY(!note.isReadOnly());
        QCOMPARE(tooLong.size(), 2);
    }

    // "Zusatzdaten" on a row whose note another program made ten megabytes long: the note is shown
    // whole but read-only and keeps its text; the other note is edited as ever, up to its limit.
    void longNoteIsShownAndKept() {
        // A real SQLite database, since the long note has to come from and go back to a stored
        // row.
        TestDatabase db(Backend::Sqlite);
        const QString connection = db.create();
        // About ten million characters, far beyond the 65536-character limit named in the notice
        // below.
        const QString longNote =
            QStringLiteral("Messprotokoll ") + QString(10 * 1024 * 1024, QLatin1Char('x'));
        const int id = db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("N1")},
                                  {QStringLiteral("Status"), 2},
                                  {QStringLiteral("Zusatzdaten1"), longNote},
                                  {QStringLiteral("Zusatzdaten2"), QStringLiteral("kurz")}});
        // The store is opened step by step here: connection first, then the active model's data
        // set, before a barcode is selected.
        MeasurementStore store;
        store.setConnectionString(connection);
        store.openConnection();
        store.activeModel()->dataSet()->open();
        // Selecting N1 makes it the active row, which the Zusatzdaten window edits.
        QVERIFY(store.selectMeasurement(QStringLiteral("N1")));
        QStringList shown;
        // Collects every shown text so the one message about the cut paste can be compared
        // exactly.
        struct Recorder : IMessageService {
            QStringList *shown;
            bool askYesNo(const QString &) override { return false; }
            void showWarning(const QString &t) override { *shown << t; }
            void showInformation(const QString &t) override { *shown << t; }
            void showError(const QString &t) override { *shown << t; }
        };
        auto recorder = std::make_shared<Recorder>();
        recorder->shown = &shown;
        setMessageService(recorder);
        {
            // Scoped so the dialog is destroyed before the row is posted below.
            AdditionalDataDialog dialog(&store);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QVERIFY(dialog.note1Edit->isReadOnly());
            // Newlines are removed before comparing because the stored note contains none; the
            // editor may add them to the text it shows.
            QVERIFY(dialog.note1Edit->toPlainText().remove(QLatin1Char('\n')) == longNote);
            // The notice is only visible while a note over the limit is shown.
            QVERIFY(dialog.noteNotice->isVisible());
            QCOMPARE(dialog.noteNotice->text(),
                     QStringLiteral(
                         "Eine Notiz hat mehr als 65536 Zeichen: Sie wird ganz gezeigt, aber hier nicht "
                         "bearbeitet und bleibt, wie sie ist."));
            QVERIFY(!dialog.note2Edit->isReadOnly());
            dialog.note2Edit->setFocus();
            dialog.note2Edit->moveCursor(QTextCursor::End);
            QTest::keyClicks(dialog.note2Edit, QStringLiteral(" getippt"));
            // Typing updates the store's active value at once; nothing is saved to the database
            // until the post below.
            QCOMPARE(store.activeValue(MeasurementFieldId::Note2).asString(), QStringLiteral("kurz getippt"));
            // A note pasted beyond the limit is cut there, and the window says so.
            QApplication::clipboard()->setText(QString(kMaxNoteCharacters, QLatin1Char('p')));
            dialog.note2Edit->paste();
            QCOMPARE(dialog.note2Edit->toPlainText().size(), kMaxNoteCharacters);
            // Exactly one message for the cut paste: the long read-only note produced none, only
            // the visible notice.
            QCOMPARE(shown,
                     QStringList{"Eine Notiz fasst höchstens 65536 Zeichen; mehr wird nicht angenommen."});
        }
        // Posting saves note 2 while leaving the read-only long note 1 untouched in the database.
        QCOMPARE(store.postActiveRow(), RowPostOutcome::Saved);
        // The ten-megabyte note comes back byte for byte, so shown-only means never written over.
        QCOMPARE(db.column(id, QStringLiteral("Zusatzdaten1")).toString(), longNote);
        // Note 2 is stored at exactly the limit, the paste having been cut before it reached the
        // store.
        QCOMPARE(db.column(id, QStringLiteral("Zusatzdaten2")).toString().size(), kMaxNoteCharacters);
        store.activeModel()->dataSet()->close();
        store.connection().close();
        setMessageService(nullptr);
    }

    // Another workstation changed the row while notes were typed here: the window asks once
    // whether to drop the typed change, which the question lists. No keeps it pending and
    // unsaved; Yes reads the row again as the database holds it.
    void changedRowIsAskedAboutByTheWindow() {
        // One row with status 2 and no notes, so Zusatzdaten1 starts as NULL.
        TestDatabase db(Backend::Sqlite);
        const QString connection = db.create();
        const int id = db.insert(
            {{QStringLiteral("Barcode_schale"), QStringLiteral("C1")}, {QStringLiteral("Status"), 2}});
        MeasurementStore store;
        store.setConnectionString(connection);
        store.open();
        QVERIFY(store.selectMeasurement(QStringLiteral("C1")));
        // The scripted service supplies one answer per question and records the questions and
        // errors asked.
        auto messages = std::make_shared<ScriptedMessageService>();
        setMessageService(messages);
        // Round one answers No: the typed "erste" stays pending and shown. Round two answers Yes:
        // the change is dropped and note 1 shows the stored empty value.
        const struct {
            const char *typed;
            bool drop;
            const char *note1Shown;
        } rounds[] = {{"erste", false, "erste"}, {"zweite", true, ""}};
        int round = 0;
        // A fresh dialog each round over the same store, so round two starts from whatever round
        // one left pending.
        for (const auto &step : rounds) {
            AdditionalDataDialog dialog(&store);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            dialog.note1Edit->setFocus();
            dialog.note1Edit->moveCursor(QTextCursor::End);
            QTest::keyClicks(dialog.note1Edit, QString::fromLatin1(step.typed));
            // The UPDATE goes straight to the database behind the store's back, standing for
            // another workstation, between typing and closing.
            db.exec(QStringLiteral("UPDATE Measurement SET Zusatzdaten2 = 'von A%1' WHERE ID = %2")
                        .arg(round)
                        .arg(id));
            // One answer for the one question the close must ask.
            messages->answers = {step.drop};
            dialog.closeButton->click();
            ++round;
            // Exactly one question per round: closing never asks twice.
            QCOMPARE(messages->questions.size(), round);
            QVERIFY2(messages->questions.last().contains(QLatin1String("anderen Arbeitsplatz")),
                     qPrintable(messages->questions.last()));
            QVERIFY2(messages->questions.last().contains(QString::fromLatin1(step.typed)),
                     qPrintable(messages->questions.last()));
            QCOMPARE(store.activeValue(MeasurementFieldId::Note1).asString(),
                     QString::fromLatin1(step.note1Shown));
            // Zusatzdaten1 stays NULL in the database after both rounds: neither No nor Yes wrote
            // the typed note.
            QVERIFY(!db.column(id, QStringLiteral("Zusatzdaten1")).isValid());
        }
        // After Yes the store is back in Browse state with nothing pending.
        QCOMPARE(store.activeModel()->dataSet()->state(), DataSetState::Browse);
        // The reread row carries the second round's update, 'von A1'.
        QCOMPARE(store.activeValue(MeasurementFieldId::Note2).asString(), QStringLiteral("von A1"));
        QVERIFY(messages->errors.isEmpty());
        store.closeLists();
        store.connection().close();
        setMessageService(nullptr);
    }

    // The wet-weight window with the keyboard alone: it starts with config.ini's default method,
    // the scanned name and its Enter bring the method of that name's last dish and go on to the
    // weight, Shift+Tab reaches the list, an arrow key chooses, Enter goes back to the weight and
    // Enter there saves weight, name and method.
    void wetWindowChoosesTheMethodByKeyboard() {
        TestDatabase db(Backend::Sqlite);
        const QString connection = db.create();
        MethodCatalog catalog(db.db());
        // Two methods with equal times and one replicate each; only their names matter here.
        for (const char *name : {"Getreide 130", "Boden 105"}) {
            DryingMethod method;
            method.set(MethodField::Name, QString::fromUtf8(name));
            for (const MethodField time : {MethodField::T1, MethodField::T2, MethodField::T3})
                method.set(time, 60.0);
            method.set(MethodField::Replicates, 1);
            catalog.add(method);
        }
        const OleDateTime now = daysFromDateTime(QDateTime::currentDateTime());
        // A finished dish from a day earlier with sample "Weizen 7" under "Boden 105", the last
        // dish of that name the window looks up.
        db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("OLD")},
                   {QStringLiteral("Status"), 4},
                   {QStringLiteral("Probename"), QStringLiteral("Weizen 7")},
                   {QStringLiteral("Nasszeit"), now - 1},
                   {QStringLiteral("Methode"), QStringLiteral("Boden 105")}});
        // K1 has its empty weight and waits for its wet weight (status 2), the dish this window
        // weighs.
        const int id = db.insert({{QStringLiteral("Barcode_schale"), QStringLiteral("K1")},
                                  {QStringLiteral("Status"), 2},
                                  {QStringLiteral("Leergewicht"), 10.0},
                                  {QStringLiteral("Wiegezeit"), now}});
        // The config is a process-wide setting of the store; it is reset to nullptr at the end so
        // later tests see none.
        MeasurementStore::setConfigFile(std::make_shared<DefaultMethodConfig>());
        auto messages = std::make_shared<ScriptedMessageService>();
        setMessageService(messages);
        MeasurementStore store;
        store.setConnectionString(connection);
        store.open();
        QVERIFY(store.selectMeasurement(QStringLiteral("K1")));
        {
            WetWeightDialog dialog(&store);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            // Three entries for two methods; on the ODBC file with no methods below the count is
            // one with nothing chosen.
            QCOMPARE(dialog.methodCombo->count(), 3);
            QCOMPARE(dialog.chosenMethod(), QStringLiteral("Getreide 130"));
            // The label's buddy is what lets Alt+M move focus to the list.
            QCOMPARE(dialog.methodLabel->buddy(), dialog.methodCombo);
            // Enter or Tab after the name goes to the weight (and Enter saves the shown weight at
            // once, the scanner's way); the method follows the name's last method, and Alt+M
            // reaches the list to choose another.
            QTest::keyClicks(dialog.sampleNameEdit, QStringLiteral("Weizen 7"));
            QTest::keyClick(dialog.sampleNameEdit, Qt::Key_Tab);
            // Leaving the name field looked up the OLD dish and replaced config.ini's default with
            // its method.
            QCOMPARE(dialog.chosenMethod(), QStringLiteral("Boden 105"));
            QCOMPARE(dialog.focusWidget(), dialog.valueEdit);
            QTest::keyClick(&dialog, Qt::Key_M, Qt::AltModifier);
            QCOMPARE(dialog.focusWidget(), dialog.methodCombo);
            // One step down from "Boden 105" lands on "Getreide 130", so that is the entry after
            // it in this list.
            QTest::keyClick(dialog.methodCombo, Qt::Key_Down);
            QCOMPARE(dialog.chosenMethod(), QStringLiteral("Getreide 130"));
            // Enter in the list does not save; it only hands focus back to the weight.
            QTest::keyClick(dialog.methodCombo, Qt::Key_Return);
            QCOMPARE(dialog.focusWidget(), dialog.valueEdit);
            QVERIFY2(messages->errors.isEmpty(), qPrintable(messages->errors.join(QLatin1Char('\n'))));
            // The screenshot goes to the temp folder for looking at; nothing compares it.
            dialog.grab().save(QDir::temp().filePath(QStringLiteral("quarvel-wet-method.png")));
            dialog.valueEdit->setText(QStringLiteral("20"));
            // Enter in the weight field saves and accepts the dialog in one step.
            QTest::keyClick(dialog.valueEdit, Qt::Key_Return);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        // All three values written by the one save are checked in the database itself.
        QCOMPARE(db.column(id, QStringLiteral("Methode")).toString(), QStringLiteral("Getreide 130"));
        QCOMPARE(db.column(id, QStringLiteral("Probename")).toString(), QStringLiteral("Weizen 7"));
        QCOMPARE(db.column(id, QStringLiteral("Nassgewicht")).toDouble(), 20.0);
        QVERIFY2(messages->errors.isEmpty(), qPrintable(messages->errors.join(QLatin1Char('\n'))));
        store.closeLists();
        store.connection().close();
        setMessageService(nullptr);
        // Both global settings are reset so later tests start without them.
        MeasurementStore::setConfigFile(nullptr);
    }

    // The real dry window over a real SQLite file, drying to constant mass within 0.5 mg, 30
    // minutes apart: the first weighing says when to weigh again; a window before then is refused
    // before it opens; 30 minutes on, 0.3 mg lighter, the dish is finished with its results. A dish
    // that keeps losing 20 mg is flagged with a warning at the fifth weighing and stays open.
    void dryWindowDriesToConstantMass() {
        TestDatabase db(Backend::Sqlite);
        const QString connection = db.create();
        DryingMethod method;
        method.set(MethodField::Name, QStringLiteral("Boden 105"));
        for (const MethodField time : {MethodField::T1, MethodField::T2, MethodField::T3})
            method.set(time, 60.0);
        method.set(MethodField::Replicates, 1);
        // 0.5 mg over 30 minutes: two dry weighings at least 30 minutes apart must differ by at
        // most 0.5 mg.
        method.set(MethodField::ConstantMassMaxChange, 0.5);
        method.set(MethodField::ConstantMassUnit, QStringLiteral("mg"));
        method.set(MethodField::ConstantMassMinutes, 30.0);
        MethodCatalog(db.db()).add(method);
        // A fixed clock at 10:00 makes the due time and the remaining wait exact in the texts
        // checked below.
        auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        const OleDateTime now = daysFromDateTime(clock->now());
        const QHash<QString, int> ids =
            insertWetDishes(db, now, {"K1", "K2"}, QStringLiteral("Boden"), QStringLiteral("Boden 105"));
        // A config with fixed values, installed before the store opens.
        MeasurementStore::setConfigFile(std::make_shared<TestConfig>(0.0625, 1, 1));
        auto messages = std::make_shared<ScriptedMessageService>();
        setMessageService(messages);
        MeasurementStore store;
        // The clock is set before open, so every time the store uses comes from it.
        store.setClock(clock);
        store.setConnectionString(connection);
        store.open();
        // One dry weighing of `barcode` typed into the window as a technician does; what the
        // window showed after the save (nothing when it refused to open).
        const auto weighDry = [&](const QString &barcode, const QString &typed, const QString &picture) {
            // Returns a marker text rather than failing, so the QCOMPARE below shows which step
            // went wrong.
            if (!store.selectMeasurement(barcode))
                return QStringLiteral("<no dish>");
            DryWeightDialog dialog(&store);
            // A window that may not weigh yet returns an empty string without ever being shown;
            // its reason arrives as an error message.
            if (!dialog.canWeigh())
                return QString();
            dialog.show();
            if (!QTest::qWaitForWindowExposed(&dialog))
                return QStringLiteral("<not shown>");
            QTest::keyClicks(dialog.valueEdit, typed);
            QTest::keyClick(dialog.valueEdit, Qt::Key_Return);
            if (!picture.isEmpty())
                dialog.grab().save(QDir::temp().filePath(picture));
            // Also after a warning, when the window has closed.
            return dialog.resultLabel->text().isEmpty() ? QStringLiteral("<no result>")
                                                        : dialog.resultLabel->text();
        };
        // Moves the fixed clock forward by `minutes`; the store sees the new time at once.
        const auto later = [&](int minutes) {
            clock->set(clock->now().addSecs(minutes * 60));
        };

        // The first weighing at 10:00 is saved and names 10:30, 10:00 plus the 30 minutes of the
        // method.
        QCOMPARE(weighDry(QStringLiteral("K1"), QStringLiteral("12"),
                          QStringLiteral("quarvel-dry-constant-mass.png")),
                 QStringLiteral("1. Trockenwägung gespeichert (12.000\u00A0g). Für die Massekonstanz erneut "
                                "wiegen ab 10:30."));
        // Status stays 3: one dry weighing cannot show constant mass.
        QCOMPARE(db.column(ids["K1"], QStringLiteral("Status")).toInt(), 3);
        later(10);
        // At 10:10 the window is refused before it opens, so the typed 11.9 is never saved.
        QCOMPARE(weighDry(QStringLiteral("K1"), QStringLiteral("11.9"), QString()), QString());
        QCOMPARE(messages->errors.size(), 1);
        // The error gives the due time and the wait left: 10:30 − 10:10 = 20 minutes.
        QVERIFY2(messages->errors[0].contains(QStringLiteral("ab 10:30 fällig (noch 20m, 0s")),
                 qPrintable(messages->errors[0]));
        // The stored dry weight is still the first weighing's 12.0.
        QCOMPARE(db.column(ids["K1"], QStringLiteral("Trockengewicht")).toDouble(), 12.0);
        later(20);
        // At 10:30, 12 − 11.9997 = 0.0003 g = 0.3 mg ≤ 0.5 mg, so constant mass is reached on the
        // second weighing.
        const QString reached = weighDry(QStringLiteral("K1"), QStringLiteral("11.9997"),
                                         QStringLiteral("quarvel-dry-constant-mass-reached.png"));
        QVERIFY2(
            reached.startsWith(QStringLiteral(
                "Massekonstanz nach 2 Trockenwägungen: Änderung 0.3\u00A0mg (höchstens 0.5\u00A0mg).\n")) &&
                reached.endsWith(QStringLiteral("Plausibel: Die Messung ist abgeschlossen.")),
            qPrintable(reached));
        // Status 4 and the last weight stored: the dish is finished with its results.
        QCOMPARE(db.column(ids["K1"], QStringLiteral("Status")).toInt(), 4);
        QCOMPARE(db.column(ids["K1"], QStringLiteral("Trockengewicht")).toDouble(), 11.9997);

        // K2 is weighed at 12.00, 11.98, 11.96 … g, 30 minutes apart, losing 0.02 g = 20 mg each
        // time, always over 0.5 mg.
        for (int n = 1; n <= kDryWeighingsBeforeWarning; ++n) {
            const QString shown =
                weighDry(QStringLiteral("K2"), QString::number(12.0 - 0.02 * (n - 1), 'f', 2),
                         n == 2 ? QStringLiteral("quarvel-dry-constant-mass-pending.png") : QString());
            QVERIFY2(shown.startsWith(QStringLiteral("%1. Trockenwägung gespeichert").arg(n)),
                     qPrintable(shown));
            // No warning before the last weighing of the loop, and exactly one at it.
            QCOMPARE(messages->warnings.size(), n < kDryWeighingsBeforeWarning ? 0 : 1);
            later(30);
        }
        // The warning quotes the weighing count, the last change of 20 mg and the allowed 0.5 mg.
        QCOMPARE(
            messages->warnings[0],
            QStringLiteral(
                "Die Probe erreicht keine Massekonstanz: Nach 5 Trockenwägungen ändert sich ihr "
                "Gewicht noch um 20.0\u00A0mg (erlaubt höchstens 0.5\u00A0mg). Die Messung bleibt offen; "
                "bitte Probe und Trocknung prüfen."));
        // K2 stays at status 3 with no dry matter: the warning finishes nothing.
        QCOMPARE(db.column(ids["K2"], QStringLiteral("Status")).toInt(), 3);
        QVERIFY(!db.column(ids["K2"], QStringLiteral("Trockensubstanz")).isValid());
        // Still only the one error from the early window of K1; the K2 weighings raised none.
        QCOMPARE(messages->errors.size(), 1);
        store.closeLists();
        store.connection().close();
        setMessageService(nullptr);
        MeasurementStore::setConfigFile(nullptr);
    }

    // The second dish of a duplicate 1.0 point away from the first, under a limit of 0.5: the
    // window shows the failure in red and tells it as an implausible result is told, and both
    // dishes are saved and finished. The first dish said where its sample stood.
    void dryWindowJudgesTheDuplicate() {
        TestDatabase db(Backend::Sqlite);
        const QString connection = db.create();
        DryingMethod method;
        method.set(MethodField::Name, QStringLiteral("Weizen doppelt"));
        for (const MethodField time : {MethodField::T1, MethodField::T2, MethodField::T3})
            method.set(time, 60.0);
        // Two dishes per sample with at most 0.5 percentage points between their water contents.
        method.set(MethodField::Replicates, 2);
        method.set(MethodField::RepeatabilityLimit, 0.5);
        MethodCatalog(db.db()).add(method);
        auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        const OleDateTime now = daysFromDateTime(clock->now());
        // Both dishes share sample "Weizen 7", which is what ties them into one duplicate.
        const QHash<QString, int> ids = insertWetDishes(db, now, {"D1", "D2"}, QStringLiteral("Weizen 7"),
                                                        QStringLiteral("Weizen doppelt"));
        MeasurementStore::setConfigFile(std::make_shared<TestConfig>(0.0625, 1, 1));
        auto messages = std::make_shared<ScriptedMessageService>();
        setMessageService(messages);
        MeasurementStore store;
        store.setClock(clock);
        store.setConnectionString(connection);
        store.open();
        // The colour is read from the label's WindowText role.
        QPalette::ColorRole role = QPalette::WindowText;
        const auto weighDry = [&](const QString &barcode, const QString &typed, QColor *colour) {
            if (!store.selectMeasurement(barcode))
                return QStringLiteral("<no dish>");
            DryWeightDialog dialog(&store);
            dialog.show();
            if (!QTest::qWaitForWindowExposed(&dialog))
                return QStringLiteral("<not shown>");
            QTest::keyClicks(dialog.valueEdit, typed);
            QTest::keyClick(dialog.valueEdit, Qt::Key_Return);
            *colour = dialog.resultLabel->palette().color(role);
            if (barcode == QLatin1String("D2"))
                dialog.grab().save(QDir::temp().filePath(QStringLiteral("quarvel-dry-replicates.png")));
            return dialog.resultLabel->text();
        };
        QColor colour;
        // D1 at 12 g: water = (20 − 12)/(20 − 10)·100 = 80%; alone it cannot be judged, so it
        // reports 1 of 2 done.
        const QString first = weighDry(QStringLiteral("D1"), QStringLiteral("12"), &colour);
        QVERIFY2(first.endsWith(QStringLiteral("Plausibel: Die Messung ist abgeschlossen.\n"
                                               "Probe „Weizen 7“: Schale 1 von 2 fertig.")),
                 qPrintable(first));
        // Green for a finished plausible dish.
        QCOMPARE(colour, QColor(0x23, 0x70, 0x3C));
        // The first dish tells nothing through the message service; its state is shown only in the
        // window.
        QVERIFY(messages->informations.isEmpty());

        // D2 at 12.1 g: water = (20 − 12.1)/10·100 = 79%, so the pair is 80 − 79 = 1.00 point
        // apart, over 0.50.
        const QString second = weighDry(QStringLiteral("D2"), QStringLiteral("12.1"), &colour);
        const QString failure = QStringLiteral(
            "Wiederholbarkeit nicht eingehalten: Die 2 Schalen der Probe „Weizen 7“ (D1, D2) liegen im "
            "Wassergehalt 1.00 Prozentpunkte auseinander, erlaubt sind höchstens 0.50. Die Schalen sind "
            "gespeichert; bitte die Probe wiederholen.");
        QVERIFY2(second.endsWith(failure), qPrintable(second));
        // Red for the failed repeatability.
        QCOMPARE(colour, QColor(0xB0, 0x20, 0x20));
        // The same failure text also goes out once as an information message.
        QCOMPARE(messages->informations, QStringList{failure});
        // Both dishes are finished and saved despite the failure; only the window and the message
        // report it.
        for (const char *barcode : {"D1", "D2"})
            QCOMPARE(db.column(ids[QString::fromLatin1(barcode)], QStringLiteral("Status")).toInt(), 4);
        QCOMPARE(db.column(ids["D2"], QStringLiteral("Trockengewicht")).toDouble(), 12.1);
        store.closeLists();
        store.connection().close();
        setMessageService(nullptr);
        MeasurementStore::setConfigFile(nullptr);
    }

    // On a database file of the old release used as it is through ODBC (the path of an Access
    // file; here the release's SQLite file through unixODBC's SQLite3 driver) the window offers
    // no method, config.ini's default method included, and saves weight and name as ever.
    void wetWindowOnAnOldFileThroughOdbc() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("measurement.db"));
        // The fixture is copied so the test writes only to its own temporary file.
        QVERIFY(QFile::copy(QStringLiteral(FIXTURE_DIR "/release-without-versions.db"), path));
        // The copy is made readable and writable by its owner so the store can save to it,
        // whatever permissions the fixture itself has.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        const QString odbc = sqliteOdbcDatabase(path);
        // Skips, with the reason text, when Qt's ODBC driver or the SQLite3 one cannot open the
        // copy.
        if (const QString unavailable = sqliteOdbcUnavailable(path); !unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        // Reads straight through Qt's SQLite driver on a separate connection, so the checks do not
        // depend on the ODBC path under test.
        const auto read = [&path](const QString &sql) {
            QVariant value;
            {
                QSqlDatabase db =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("read"));
                db.setDatabaseName(path);
                QSqlQuery query(db);
                if (db.open() && query.exec(sql) && query.next())
                    value = query.value(0);
            }
            // The QSqlDatabase and query live in the inner scope so they are gone before
            // removeDatabase, which Qt expects.
            QSqlDatabase::removeDatabase(QStringLiteral("read"));
            return value;
        };
        // The first dish waiting for its wet weight in the fixture; a fixture without one fails
        // here.
        const int id = read(QStringLiteral("SELECT MIN(ID) FROM Measurement WHERE Status = 2")).toInt();
        QVERIFY(id > 0);
        const QString barcode =
            read(QStringLiteral("SELECT Barcode_schale FROM Measurement WHERE ID = %1").arg(id)).toString();
        const double empty =
            read(QStringLiteral("SELECT Leergewicht FROM Measurement WHERE ID = %1").arg(id)).toDouble();
        MeasurementStore::setConfigFile(std::make_shared<DefaultMethodConfig>());
        auto messages = std::make_shared<ScriptedMessageService>();
        setMessageService(messages);
        {
            MeasurementStore store;
            // The ODBC text goes in braces as the database part of the store's connection string.
            store.setConnectionString(QStringLiteral("Driver=QODBC;Database={%1}").arg(odbc));
            store.open();
            QVERIFY(store.selectMeasurement(barcode));
            WetWeightDialog dialog(&store);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            // One entry, nothing chosen and the list disabled: config.ini's default method is not
            // offered either.
            QCOMPARE(dialog.methodCombo->count(), 1);
            QCOMPARE(dialog.chosenMethod(), QString());
            QVERIFY(!dialog.methodCombo->isEnabled());
            QTest::keyClicks(dialog.sampleNameEdit, QStringLiteral("Silage 1960"));
            QTest::keyClick(dialog.sampleNameEdit, Qt::Key_Tab);
            QCOMPARE(dialog.focusWidget(), dialog.valueEdit);
            dialog.grab().save(QDir::temp().filePath(QStringLiteral("quarvel-wet-odbc.png")));
            // Typed as text, so the value saved is what QString::number makes of empty + 10.5.
            dialog.valueEdit->setText(QString::number(empty + 10.5));
            QTest::keyClick(dialog.valueEdit, Qt::Key_Return);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY2(messages->errors.isEmpty(), qPrintable(messages->errors.join(QLatin1Char('\n'))));
            store.closeLists();
            store.connection().close();
        }
        // Read after the store's connection is closed, through the separate SQLite connection.
        QCOMPARE(read(QStringLiteral("SELECT Probename FROM Measurement WHERE ID = %1").arg(id)).toString(),
                 QStringLiteral("Silage 1960"));
        // Compared with a tolerance rather than exactly, since the weight went through text and
        // the database.
        QVERIFY(
            qAbs(
                read(QStringLiteral("SELECT Nassgewicht FROM Measurement WHERE ID = %1").arg(id)).toDouble() -
                (empty + 10.5)) < 1e-9);
        // Status 3: after the wet weight the dish waits for its dry weight.
        QCOMPARE(read(QStringLiteral("SELECT Status FROM Measurement WHERE ID = %1").arg(id)).toInt(), 3);
        setMessageService(nullptr);
        MeasurementStore::setConfigFile(nullptr);
    }

    void escapeKey_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("closes");
        // The new-measurement prompt is the only window that Escape does not close.
        QTest::newRow("new-measurement prompt") << "prompt" << false;
        QTest::newRow("empty weight") << "basic" << true;
        QTest::newRow("wet weight") << "wet" << true;
        QTest::newRow("dry weight") << "dry" << true;
        QTest::newRow("barcode prompt") << "barcode" << true;
    }

    void escapeKey() {
        QFETCH(QString, dialog);
        // Held as QDialog so each row builds its own dialog type and the rest of the test is the
        // same.
        std::unique_ptr<QDialog> window;
        if (dialog == QLatin1String("prompt"))
            window = std::make_unique<NewMeasurementDialog>();
        else if (dialog == QLatin1String("basic"))
            window = std::make_unique<EmptyWeightDialog>(&_store);
        else if (dialog == QLatin1String("wet"))
            window = std::make_unique<WetWeightDialog>(&_store);
        else if (dialog == QLatin1String("dry"))
            window = std::make_unique<DryWeightDialog>(&_store);
        else
            window = std::make_unique<BarcodeDialog>(&_store);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::keyClick(window.get(), Qt::Key_Escape);
        // QTEST compares whether the window is hidden with the row's "closes" column.
        QTEST(!window->isVisible(), "closes");
    }

    void weightsFollowTheRegionalSettings_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        const QLocale german(QLocale::German, QLocale::Germany);
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        // With German settings the comma is the decimal sign.
        QTest::newRow("German decimal comma") << german << "12,345" << true;
        // And a point is refused outright rather than taken as a thousands separator.
        QTest::newRow("German: a point is no decimal point") << german << "12.345" << false;
        QTest::newRow("English decimal point") << english << "12.345" << true;
        // Thousands separators are refused even where the locale has one.
        QTest::newRow("English: no thousands separator") << english << "1,234.5" << false;
        // An empty field is a parse error, not zero.
        QTest::newRow("empty") << english << "" << false;
    }

    void weightsFollowTheRegionalSettings() {
        QFETCH(QLocale, locale);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        // Sets the process-wide default locale the dialog parses with; reset to C at the end so
        // later tests parse as before.
        QLocale::setDefault(locale);
        QStringList shown;
        struct Recorder : IMessageService {
            QStringList *shown;
            bool askYesNo(const QString &) override { return false; }
            void showWarning(const QString &t) override { *shown << t; }
            void showInformation(const QString &t) override { *shown << t; }
            void showError(const QString &t) override { *shown << t; }
        };
        auto recorder = std::make_shared<Recorder>();
        recorder->shown = &shown;
        // Collects every text shown, so the test can ask whether the parse error was among them.
        setMessageService(recorder);
        {
            EmptyWeightDialog dialog(&_store);
            dialog.valueEdit->setText(typed);
            // Without a database the save stops at the number or at the store; only the number
            // check is of interest here.
            try {
                // With the member store not open, an accepted number may go on to throw in the
                // store; that is caught and ignored.
                dialog.saveClicked();
            } catch (const std::exception &) {
            }
            // The parse error appears exactly when the row expects the text to be refused.
            QCOMPARE(shown.contains(EmptyWeightDialog::strBASIC_WEIGHT_PARSE_ERROR), !accepted);
        }
        // The service is reset before the locale so no later message lands in this test's list.
        setMessageService(nullptr);
        QLocale::setDefault(QLocale::c());
    }
};

// QTEST_MAIN calls initMain before creating the QApplication, so the private user folders are set
// up first, then runs every private slot.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
