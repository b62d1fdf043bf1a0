// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ReportDocument.h"
#include "reports/ReportEngine.h"
#include "reports/ui/ReportDesigner.h"
#include "tests/common/PrivateUserFolders.h"
#include "tests/common/TestSupport.h"
#include "tests/reports/ReportFixture.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The designer on the offscreen platform: errors with their places, the preview that keeps the
// last good rendering, fields inserted by double-click, saving and what the engine holds after.
class TestReportDesigner : public QObject {
    Q_OBJECT

public:
    // Runs before the application object exists.
    static void initMain() { usePrivateUserFolders(); }

private slots:
    // A designer opened over a fresh engine shows the initial layout, has no file yet, already
    // holds a one-page preview and names no problem. The filter string passed here plays no part
    // in what is checked.
    void startsOnEngineLayout() {
        ReportEngine engine;
        FixtureRows rows;
        ReportDesigner designer(engine, rows, QStringLiteral("Quarvel-Drucklayouts|*.qrl"));
        QVERIFY(designer.layout() == initialReportLayout());
        QVERIFY(designer.fileName().isEmpty());
        // Checked before the next line uses it, so a missing preview fails the test instead of
        // crashing it.
        QVERIFY(designer.previewDocument());
        QCOMPARE(designer.previewDocument()->pageCount(), 1);
        QCOMPARE(designer.problemText(), QString());
    }

    void errorsKeepLastGoodPreview() {
        ReportEngine engine;
        FixtureRows rows;
        ReportDesigner designer(engine, rows, QString());
        designer.show();
        // Editor 1 is the body band. The other tests use editor 0 for the header and editor 2 for
        // the footer, as the saved layout in saveAndEngineKeepsLayout shows.
        QPlainTextEdit *body = designer.editor(1);
        body->setPlainText(QStringLiteral("<p>{{#Daten}}{{Barcode_schale}};{{/Daten}}</p>"));
        // Called directly, so the check does not depend on any delayed update after typing.
        designer.updatePreview();
        QCOMPARE(designer.previewDocument()->body()->toPlainText(), QStringLiteral("S-01;S-02;S-03;"));
        // Kept to compare by address: an unchanged pointer means the failed rendering did not
        // replace the preview.
        const ReportDocument *good = designer.previewDocument();

        body->setPlainText(QStringLiteral("<p>{{#Daten}}{{/Daten}}\n  {{Barcode_schale</p>"));
        designer.updatePreview();
        QCOMPARE(designer.previewDocument(), good);
        // Lines count in the layout file as it is saved: the initial layout's body begins on line 8.
        QVERIFY2(designer.problemText().contains(
                     QStringLiteral("Inhalt: Fehler im Drucklayout in Zeile 9, Spalte 3")),
                 qPrintable(designer.problemText()));

        body->setPlainText(QStringLiteral("{{#Daten}}{{Probenname}}{{/Daten}}"));
        designer.updatePreview();
        // An unknown field does not stop rendering, so this preview replaces the good one,
        // although the field is still named below as an error.
        QVERIFY(designer.previewDocument() != good);
        QCOMPARE(designer.problemText(),
                 QStringLiteral(
                     "Inhalt: Fehler im Drucklayout in Zeile 8, Spalte 11: unbekanntes Feld \"Probenname\""));
    }

    // The places of problems in a layout file are its lines, whatever the file holds before the
    // band; a row's field outside the rows is a warning; a layout with errors is saved only after
    // a question.
    void problemsAtFilePositions() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kunde.qrl"));
        writeFile(path, "QuarvelLayout 1\n"
                        "# Kundenliste\n"
                        "\n"
                        "Orientation: landscape\n"
                        "=== header ===\n"
                        "<p>{{Probename}}</p>\n"
                        "<p>Seite {{page}}</p>\n"
                        "=== body ===\n"
                        "{{#Daten}}\n"
                        "  <p>{{ID}} {{Probenname}}</p>\n"
                        "{{/Daten}}\n");
        ReportEngine engine;
        FixtureRows rows;
        ReportDesigner designer(engine, rows, QString());
        designer.openFile(path);
        // The header's warning comes before the body's error, each with its band's name in front.
        QCOMPARE(
            designer.problemText(),
            QStringLiteral("Kopfzeile: Warnung im Drucklayout in Zeile 6, Spalte 4: das Feld \"Probename\" "
                           "steht außerhalb von {{#Daten}} … {{/Daten}} und druckt dort nichts\n"
                           "Inhalt: Fehler im Drucklayout in Zeile 10, Spalte 13: unbekanntes Feld "
                           "\"Probenname\""));
        // Printing the layout names the same line.
        designer.editor(1)->setPlainText(QStringLiteral("{{#Daten}}{{/Daten}}\n  <p>{{ID}} {{/Daten}}</p>"));
        try {
            ReportEngine::prepare(designer.layout(), path, rows);
            // Reached only when prepare returned instead of throwing.
            QFAIL("the layout rendered");
        } catch (const ReportTemplateError &error) {
            QCOMPARE(error.problem().line, 10);
            QCOMPARE(error.problem().column, 13);
        }

        // The scripted service takes the place of real dialogs. Each message lands in shown,
        // prefixed by its kind, and a question is answered with answerYes.
        auto messages = std::make_shared<ScriptedMessages>();
        setMessageService(messages);
        // Kept to prove that the refused save left the file untouched.
        const QByteArray before = readFile(path);
        messages->answerYes = false;
        // The save action is found by its object name and triggered as the menu would trigger it,
        // so the question about errors runs too.
        designer.findChild<QAction *>(QStringLiteral("actSave"))->trigger();
        QCOMPARE(messages->shown.size(), 1);
        QVERIFY2(messages->shown[0].startsWith(QStringLiteral(
                     "question: Das Drucklayout enthält Fehler:\nInhalt: Fehler im Drucklayout "
                     "in Zeile 10, Spalte 13")),
                 qPrintable(messages->shown[0]));
        // Answering no leaves the file as it was.
        QCOMPARE(readFile(path), before);
        messages->answerYes = true;
        designer.findChild<QAction *>(QStringLiteral("actSave"))->trigger();
        QCOMPARE(messages->shown.size(), 2);
        QVERIFY(readFile(path) != before);
        // Saved, the file has the written form: its lines are named from now on.
        QCOMPARE(readReportLayoutFile(path).body, designer.layout().body);
        const QStringList lines = QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'));
        const int bodyLine = lines.indexOf(QStringLiteral("=== body ===")) + 2;
        QVERIFY2(designer.problemText().contains(QStringLiteral("Zeile %1, Spalte 13").arg(bodyLine + 1)),
                 qPrintable(designer.problemText()));
        // Warnings alone are no reason to ask.
        messages->shown.clear();
        // The header still holds the field outside the rows, so a warning is left but no error.
        designer.editor(1)->setPlainText(QStringLiteral("{{#Daten}}{{ID}}{{/Daten}}"));
        designer.updatePreview();
        designer.findChild<QAction *>(QStringLiteral("actSave"))->trigger();
        // With warnings only, saving shows no message at all.
        QCOMPARE(messages->shown, QStringList());
        QCOMPARE(readReportLayoutFile(path).body, QStringLiteral("{{#Daten}}{{ID}}{{/Daten}}"));
        // The service is reset so that later tests meet no scripted answers.
        setMessageService(nullptr);
    }

    // Typing reaches the preview by itself, a moment later.
    void previewFollowsTyping() {
        ReportEngine engine;
        FixtureRows rows;
        ReportDesigner designer(engine, rows, QString());
        designer.show();
        // Key clicks reach only a widget that is shown and exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        QPlainTextEdit *body = designer.editor(1);
        body->setFocus();
        // Typed as key events, as a user types, instead of being set directly.
        QTest::keyClicks(body, QStringLiteral("Anzahl "));
        QListWidget *fields = designer.fieldList();
        const QList<QListWidgetItem *> items =
            fields->findItems(QStringLiteral("row_count"), Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        // The signal is emitted directly, as a double-click on the item would emit it. The field's
        // name goes in at the cursor, inside double braces.
        emit fields->itemDoubleClicked(items.first());
        QCOMPARE(body->toPlainText(), QStringLiteral("Anzahl {{row_count}}"));
        // QTRY_COMPARE keeps processing events until the preview matches or its timeout passes, so
        // an update that follows typing after a delay is caught. The fixture's three rows give the
        // count 3.
        QTRY_COMPARE(designer.previewDocument()->body()->toPlainText(), QStringLiteral("Anzahl 3"));
    }

    // A section over the rows inside another is not inserted by double-click, and one typed is
    // named with its place while the preview keeps the last good page.
    void rowsInsideRowsAreRefused() {
        ReportEngine engine;
        FixtureRows rows;
        ReportDesigner designer(engine, rows, QString());
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        QPlainTextEdit *body = designer.editor(1);
        body->setPlainText(QStringLiteral("{{#Daten}}\n{{ID}}\n{{/Daten}}"));
        designer.updatePreview();
        // A good preview of the three IDs, kept by address.
        const ReportDocument *good = designer.previewDocument();
        QCOMPARE(good->body()->toPlainText().simplified(), QStringLiteral("101 102 103"));

        QTextCursor cursor = body->textCursor();
        // The cursor is set just before "{{ID}}", inside the section over the rows.
        cursor.setPosition(static_cast<int>(body->toPlainText().indexOf(QStringLiteral("{{ID}}"))));
        body->setTextCursor(cursor);
        QListWidget *fields = designer.fieldList();
        const QList<QListWidgetItem *> items = fields->findItems(QStringLiteral("#Daten"), Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        // Inside that section the double-click leaves the text unchanged.
        emit fields->itemDoubleClicked(items.first());
        QCOMPARE(body->toPlainText(), QStringLiteral("{{#Daten}}\n{{ID}}\n{{/Daten}}"));
        // After the section it goes in.
        cursor.movePosition(QTextCursor::End);
        body->setTextCursor(cursor);
        // At the end, after "{{/Daten}}", the pair goes in with an empty line between its tags.
        emit fields->itemDoubleClicked(items.first());
        QCOMPARE(body->toPlainText(),
                 QStringLiteral("{{#Daten}}\n{{ID}}\n{{/Daten}}{{#Daten}}\n\n{{/Daten}}"));

        // Three levels, yet only the first nested opening is named: column 11, right after the
        // first "{{#Daten}}".
        body->setPlainText(
            QStringLiteral("{{#Daten}}{{#Daten}}{{#Daten}}{{ID}}{{/Daten}}{{/Daten}}{{/Daten}}"));
        designer.updatePreview();
        // The refused layout leaves the earlier good preview in place.
        QCOMPARE(designer.previewDocument(), good);
        QCOMPARE(designer.problemText(),
                 QStringLiteral(
                     "Inhalt: Fehler im Drucklayout in Zeile 8, Spalte 11: Abschnitt \"Daten\" steht in "
                     "einem anderen Abschnitt \"Daten\"; so würde jede Zeile einmal je Zeile gedruckt"));
    }

    void saveAndEngineKeepsLayout() {
        QTemporaryDir dir;
        ReportEngine engine;
        FixtureRows rows;
        const QString path = dir.filePath(QStringLiteral("neu.qrl"));
        {
            // The designer lives in its own block so it is destroyed before the engine is checked.
            ReportDesigner designer(engine, rows, QString());
            designer.editor(0)->setPlainText(QStringLiteral("Kopf {{page}}/{{pages}}"));
            designer.editor(1)->setPlainText(QStringLiteral("{{#Daten}}{{ID}}{{/Daten}}"));
            // Saved with header and body. The footer set after this reaches the engine through
            // accept, but never the file.
            designer.saveTo(path);
            designer.editor(2)->setPlainText(QStringLiteral("nicht gespeichert"));
            // Accepting hands the designer's current layout, saved or not, to the engine.
            designer.accept();
        }
        const ReportLayout saved = readReportLayoutFile(path);
        QCOMPARE(saved.header, QStringLiteral("Kopf {{page}}/{{pages}}"));
        QCOMPARE(saved.footer, QString());
        // The engine's file name is the path last saved to.
        QCOMPARE(engine.fileName(), path);
        QCOMPARE(engine.layout().footer, QStringLiteral("nicht gespeichert"));
        // A new designer starts from what the engine holds, including the unsaved footer.
        ReportDesigner again(engine, rows, QString());
        QCOMPARE(again.editor(2)->toPlainText(), QStringLiteral("nicht gespeichert"));
        // Saving into a folder that does not exist throws instead of failing quietly.
        QVERIFY_THROWS_EXCEPTION(ReportLayoutError, again.saveTo(QStringLiteral("/nonexistent/x.qrl")));
        // Replacing a changed layout offers to save it first.
        auto messages = std::make_shared<ScriptedMessages>();
        setMessageService(messages);
        again.editor(1)->setPlainText(QStringLiteral("geändert"));
        messages->answerYes = true;
        // The body differs from the file, so replacing the layout asks first. Answering yes saves
        // to the designer's file before the initial layout comes back.
        again.newLayout();
        QCOMPARE(messages->shown,
                 QStringList(QStringLiteral("question: Die Änderungen am Drucklayout speichern?")));
        QCOMPARE(readReportLayoutFile(path).body, QStringLiteral("geändert"));
        QVERIFY(again.layout() == initialReportLayout());
        messages->shown.clear();
        again.newLayout(); // nothing changed: no question
        QCOMPARE(messages->shown, QStringList());
        setMessageService(nullptr);
    }
};

QTEST_MAIN(TestReportDesigner)
#include "tst_reportdesigner.moc"
