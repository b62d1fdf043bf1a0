// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/GridTableView.h"
#include "app/MainWindow.h"
#include "app/Ribbon.h"
#include "app/RibbonIcons.h"
#include "i18n/LanguageDispatcher.h"
#include "i18n/LanguageModule.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "tests/common/PrivateUserFolders.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <optional>

// The main window as the technician first sees it.
class TestMainWindow : public QObject {
    Q_OBJECT

public:
    // Runs before the application object exists.
    static void initMain() { usePrivateUserFolders(); }

private slots:
    // Every case starts as a fresh user, without stored settings.
    void init() {
        // Deletes the settings file under XDG_CONFIG_HOME that holds the stored layout and
        // language, so nothing stored by an earlier case reaches the next one.
        QFile::remove(QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
                          .filePath(QStringLiteral("Quarvel/formsettings.ini")));
    }

    // Checks the fixed window caption and the version text in the status panel, then checks that
    // the exit command hides the window.
    void showsTitleAndVersion() {
        MainWindow form;
        form.show();
        // Waits until the window is really exposed, so any work done at showing has finished
        // before texts are read.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Quarvel"));
        QCOMPARE(form.statusPanel->text(), QStringLiteral("Version: 1.4.3.60"));
        // Only visibility is checked afterwards: the exit command must close the form.
        form.exitAction->trigger();
        QVERIFY(!form.isVisible());
    }

    // Round trip through the settings file: a first window picks the third language and closes,
    // and a second window built afterwards must come up with it.
    void languageChoiceSurvivesARestart() {
        // Removed here as well as in init, so the first window is sure to begin at index 0.
        QFile::remove(QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
                          .filePath(QStringLiteral("Quarvel/formsettings.ini")));
        {
            // The inner block destroys the first window before the second is built, so the second
            // reads what the first stored when it closed.
            MainWindow form;
            form.show();
            QCOMPARE(form.languageCombo->currentIndex(), 0);
            form.languageCombo->setCurrentIndex(2);
            // Closing is when the language is written to the settings file; without this call the
            // second window would find nothing to restore.
            form.close();
        }
        MainWindow form;
        QCOMPARE(form.languageCombo->currentIndex(), 0); // restored at the first show, not before
        // Showing the window is what restores the stored index, so it goes from 0 to 2 here.
        form.show();
        QCOMPARE(form.languageCombo->currentIndex(), 2);
    }

    // However narrow a stored or dragged width, the ribbon keeps its captions whole.
    void ribbonIsNeverSqueezed() {
        // Shown first and then resized, like a window brought back with a small stored width or
        // dragged narrow by the user.
        MainWindow form;
        form.show();
        // 600 by 400 is narrower than the ribbon's tabs ask for, so each tab would be cut if its
        // width followed the window.
        form.resize(600, 400);
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Makes each tab current in turn and compares its width with its size hint; QTRY_VERIFY
        // retries while events are processed, so a layout still pending does not fail the check
        // too early.
        for (int index = 0; index < form.ribbon->count(); ++index) {
            form.ribbon->setCurrentIndex(index);
            QTRY_VERIFY(form.ribbon->tab(index)->width() >= form.ribbon->tab(index)->sizeHint().width());
        }
        // The ribbon's own buttons, on the last tab shown; the tab bar's scroll arrows are hidden.
        for (auto *button : form.ribbon->tab(form.ribbon->count() - 1)->findChildren<QToolButton *>())
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
    }

    // The case passes only when registrationDifferences returns an empty list for the window's
    // languageLink.
    void registersEveryTextOfTheLanguageFile() {
        MainWindow form;
        QCOMPARE(registrationDifferences(*form.languageLink), QStringList());
    }

    // The window builds its German texts from the catalogue, which lists them beside their
    // translations: each component shows exactly the catalogue's text, none is left empty.
    void showsTheCataloguesBuiltInTexts() {
        // The window is never shown here, so the texts compared are the ones it has right after
        // construction.
        MainWindow form;
        // Maps a component name and a property to the text the window shows, or nullopt when
        // nothing matches. "Hint" reads tooltips, "Items" reads the language combo, and "Caption"
        // is searched in a fixed order: window, ribbon tab, group, tool button, action, label
        // buddy, grid column. The first match wins, so a name shared by a tool button and an
        // action gives the button's text.
        const auto shown = [&form](const QString &name, const QString &property) -> std::optional<QString> {
            if (property == QLatin1String("Hint")) {
                if (auto *action = form.findChild<QAction *>(name))
                    return action->toolTip();
                if (auto *button = form.findChild<QToolButton *>(name))
                    return button->toolTip();
                return std::nullopt;
            }
            // "Items" is read from the language combo whatever name the path carries.
            if (property == QLatin1String("Items")) {
                QStringList items;
                for (int i = 0; i < form.languageCombo->count(); ++i)
                    items << form.languageCombo->itemText(i);
                return items.join(QLatin1Char('\n'));
            }
            // Any other property yields nullopt, so the catalogue entry is skipped and left out of
            // the count below.
            if (property != QLatin1String("Caption"))
                return std::nullopt;
            // The window itself is matched through its object name and compared by title.
            if (name == form.objectName())
                return form.windowTitle();
            for (int index = 0; index < form.ribbon->count(); ++index) {
                if (form.ribbon->tab(index)->objectName() == name)
                    return form.ribbon->tabCaption(index);
            }
            if (auto *group = form.findChild<RibbonGroup *>(name))
                return group->caption();
            if (auto *button = form.findChild<QToolButton *>(name))
                return button->text();
            if (auto *action = form.findChild<QAction *>(name))
                return action->text();
            // Labels are found through the widget they are buddies of, because the catalogue names
            // that widget and not the label.
            for (auto *label : form.ribbon->findChildren<QLabel *>()) {
                if (label->buddy() && label->buddy()->objectName() == name)
                    return label->text();
            }
            // Column captions of both grids are searched; the first grid that has a column of that
            // name wins.
            for (GridTableView *view : {form.activeView, form.archiveView}) {
                for (const GridColumn &column : view->columns()) {
                    if (column.name == name)
                        return column.caption;
                }
            }
            return std::nullopt;
        };
        int compared = 0;
        // Each path has the form Component.Property and is split at the first dot; for example
        // "SaveDialog1.Filter" gives the name "SaveDialog1" and the property "Filter".
        for (const TranslatedProperty &property : findWindowTexts(QStringLiteral("Form1"))->properties) {
            const qsizetype dot = property.path.indexOf(QLatin1Char('.'));
            const auto text = shown(property.path.left(dot), property.path.mid(dot + 1));
            // Paths the lambda cannot map are skipped here; the count check below limits how many
            // may be skipped.
            if (!text)
                continue;
            QCOMPARE(*text, property.builtIn);
            ++compared;
        }
        // Everything but the status panel and the two file-dialog filters is a component's text.
        QCOMPARE(compared, findWindowTexts(QStringLiteral("Form1"))->properties.size() - 3);
        // The two dialog filters are strings the window keeps, not texts of a component, so they
        // are compared with the catalogue's built-in entries directly.
        QCOMPARE(form.saveDialogFilter,
                 builtInText(QStringLiteral("Form1"), QStringLiteral("SaveDialog1.Filter")));
        QCOMPARE(form.openDialogFilter,
                 builtInText(QStringLiteral("Form1"), QStringLiteral("OpenDialog1.Filter")));
    }

    // The module is linked before the first show. Combo index 1, as if restored from settings,
    // must make the dispatcher switch to language 2 when the window is shown. Combo indices count
    // from 0 and dispatcher languages from 1 (German is combo 0 and dispatcher 1).
    void showsTheStoredLanguage() {
        MainWindow form;
        LanguageModule languageModule;
        activeLanguageModule = &languageModule;
        QVERIFY(linkToLanguageModule(form.languageLink));
        form.languageCombo->setCurrentIndex(1); // as restored from the settings
        form.show();
        QCOMPARE(languageModule.dispatcher->activeLanguage(), 2);
        QCOMPARE(form.newAction->text(), QStringLiteral("New"));
        // The ribbon button's caption keeps an accelerator ampersand that the action's caption
        // does not have.
        QCOMPARE(form.findChild<QToolButton *>(QStringLiteral("btnNew"))->text(), QStringLiteral("&New"));
        QCOMPARE(form.ribbon->tabCaption(0), QStringLiteral("Active measurements"));
        // The version text stays the same in every language.
        QCOMPARE(form.statusPanel->text(), QStringLiteral("Version: 1.4.3.60"));
        QCOMPARE(form.languageCombo->currentIndex(), 1);
        QCOMPARE(form.languageCombo->itemText(2), QStringLiteral("Italian"));
        // Back to German at run time.
        languageModule.dispatcher->setActiveLanguage(1);
        // The switch takes effect on the visible window at once, with no need to show it again.
        QCOMPARE(form.newAction->text(), QStringLiteral("Neu"));
        QCOMPARE(form.ribbon->tabCaption(1), QStringLiteral("Archiv"));
        // Static message strings follow the active language as well; the COM-port file name is
        // only checked in German.
        QCOMPARE(MainWindow::strBARCODE_ALLREADY_EXISTS, QStringLiteral("Barcode existiert bereits."));
        QCOMPARE(MainWindow::strCOM_FILE_NAME, QStringLiteral("comport.ini"));
        form.close();
    }

    // Each row gives a combo index and the captions expected in that language; the Italian row
    // keeps the English "Audit trail".
    void archiveTrailButtonsKeepTheTabsWidth_data() {
        QTest::addColumn<int>("languageIndex");
        QTest::addColumn<QString>("history");
        QTest::addColumn<QString>("auditTrail");
        QTest::newRow("German") << 0 << "Verlauf"
                                << "Prüfpfad";
        QTest::newRow("English") << 1 << "History"
                                 << "Audit trail";
        QTest::newRow("Italian") << 2 << "Cronologia"
                                 << "Audit trail";
    }

    // History and audit trail on the archive's tab: small buttons beside the chart's, so the tab
    // is exactly as wide as without them, in every language.
    void archiveTrailButtonsKeepTheTabsWidth() {
        QFETCH(int, languageIndex);
        MainWindow form;
        LanguageModule languageModule;
        activeLanguageModule = &languageModule;
        QVERIFY(linkToLanguageModule(form.languageLink));
        RibbonIcons images;
        form.setIcons(&images);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The dispatcher counts languages from 1 and the combo from 0, so the German row (index 0)
        // calls setActiveLanguage(1).
        languageModule.dispatcher->setActiveLanguage(languageIndex + 1);
        // Tab 1 is the archive's tab, where the two buttons sit.
        form.ribbon->setCurrentIndex(1);
        auto *history = form.ribbon->findChild<QToolButton *>(QStringLiteral("btnArchiveHistory"));
        auto *auditTrail = form.ribbon->findChild<QToolButton *>(QStringLiteral("btnArchiveAuditTrail"));
        QVERIFY(history && auditTrail);
        QTEST(history->text(), "history");
        QTEST(auditTrail->text(), "auditTrail");
        // Both buttons must have an image once setIcons has been given the ribbon icons.
        QVERIFY(!history->icon().isNull() && !auditTrail->icon().isNull());
        RibbonTab *archiveTab = form.ribbon->tab(1);
        // The width hint is taken with the buttons shown; it must be the same with both hidden, so
        // the buttons add no width to the tab.
        const int width = archiveTab->sizeHint().width();
        history->hide();
        auditTrail->hide();
        QCOMPARE(archiveTab->sizeHint().width(), width);
        history->show();
        auditTrail->show();
        // They follow their commands' state, which the role decides.
        form.historyAction->setEnabled(false);
        // The button follows the action's enabled state at once, both when it is disabled and when
        // it is enabled again.
        QVERIFY(!history->isEnabled());
        form.historyAction->setEnabled(true);
        QVERIFY(history->isEnabled());
        // When QUARVEL_SCREENSHOTS names a folder, the window is saved there as one image per
        // language index.
        if (qEnvironmentVariableIsSet("QUARVEL_SCREENSHOTS"))
            form.grab().save(qEnvironmentVariable("QUARVEL_SCREENSHOTS") +
                             QStringLiteral("/archive-tab-%1.png").arg(languageIndex));
        // The window's language is stored at closing; the next test starts in German again.
        languageModule.dispatcher->setActiveLanguage(1);
        form.close();
        // Clears the global module so later cases start with no language module linked.
        activeLanguageModule = nullptr;
    }

    // Each row gives an action's object name, its German caption, its shortcut, and whether it has
    // an image once icons are set; only the print layout action is expected without one.
    void actions_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::addColumn<bool>("hasImage");
        QTest::newRow("new") << "AC_New"
                             << "Neu" << QKeySequence(Qt::CTRL | Qt::Key_N) << true;
        QTest::newRow("wet") << "AC_Wet"
                             << "&Nass" << QKeySequence() << true;
        QTest::newRow("dry") << "AC_Dry"
                             << "&Trocken" << QKeySequence() << true;
        QTest::newRow("balance setup") << "AC_ComPort"
                                       << "&Waagen Setup" << QKeySequence() << true;
        QTest::newRow("exit") << "AC_Exit"
                              << "E&xit" << QKeySequence() << true;
        QTest::newRow("export") << "ac_ExportGrid"
                                << "Exportiere Messung" << QKeySequence() << true;
        QTest::newRow("copy") << "AC_AddLIneToClipboard"
                              << "Kopieren" << QKeySequence() << true;
        QTest::newRow("additional data") << "AC_B_Zusatzdaten1"
                                         << "&Zusatzdaten" << QKeySequence() << true;
        QTest::newRow("load") << "acLoadData"
                              << "Start" << QKeySequence() << true;
        QTest::newRow("print") << "acPrint"
                               << "Drucke" << QKeySequence() << true;
        QTest::newRow("layout") << "acLayout"
                                << "Drucklayout" << QKeySequence() << false;
        QTest::newRow("chart") << "acStatisticsChart"
                               << "Diagramm" << QKeySequence() << true;
        QTest::newRow("history") << "AC_History"
                                 << "Verlauf" << QKeySequence(Qt::CTRL | Qt::Key_H) << true;
        QTest::newRow("audit trail") << "AC_AuditTrail"
                                     << "Prüfpfad" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H) << true;
        QTest::newRow("users") << "acUsers"
                               << "Benutzer" << QKeySequence() << true;
    }

    // Icons are set but the window is never shown; each action must be in actionList and already
    // enabled right after construction.
    void actions() {
        QFETCH(QString, name);
        MainWindow form;
        RibbonIcons images;
        form.setIcons(&images);
        auto *action = form.findChild<QAction *>(name);
        QVERIFY(action);
        QVERIFY(form.actionList.contains(action));
        QTEST(action->text(), "caption");
        QTEST(action->shortcut(), "shortcut");
        QTEST(!action->icon().isNull(), "hasImage");
        QVERIFY(action->isEnabled());
    }

    // One click on the ribbon's wet button must emit the wet action's triggered signal exactly
    // once; the spy counts the emissions.
    void ribbonButtonsTriggerTheirActions() {
        MainWindow form;
        QSignalSpy wet(form.wetAction, &QAction::triggered);
        auto *button = form.findChild<QToolButton *>(QStringLiteral("btnWet"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("&Nass"));
        button->click();
        QCOMPARE(wet.count(), 1);
        QCOMPARE(form.additionalDataButton->text(), QStringLiteral("&Zusatzdaten"));
    }

    // The ribbon's current tab decides which page gridPages shows. Before the window is shown a
    // tab change leaves the active grid and keeps _counter at 0. After showing, tab 1 shows
    // archivePage and _counter becomes 1, and tab 0 brings back the active grid.
    void tabChoosesGridLevel() {
        MainWindow form;
        QCOMPARE(form.ribbon->currentIndex(), 0);
        QCOMPARE(form.gridPages->currentWidget(), form.activeView);
        // Before the window is shown a tab change does nothing.
        form.ribbon->setCurrentIndex(1);
        QCOMPARE(form.gridPages->currentWidget(), form.activeView);
        QCOMPARE(form._counter, 0);
        // Set back to 0 before showing, so the change to 1 after showing is a real change of tab.
        form.ribbon->setCurrentIndex(0);
        form.show();
        form.ribbon->setCurrentIndex(1);
        QCOMPARE(form.gridPages->currentWidget(), form.archivePage);
        // The archive grid sits inside archivePage; it is not the page itself.
        QVERIFY(form.archivePage->isAncestorOf(form.archiveView));
        QCOMPARE(form._counter, 1);
        form.ribbon->setCurrentIndex(0);
        QCOMPARE(form.gridPages->currentWidget(), form.activeView);
        form.close();
    }

    // Each row names the box to click by object name. Both rows end with the current box checked
    // and the all box unchecked, because the two boxes always hold opposite states.
    void recordScopeBoxesAreExclusive_data() {
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("all");
        QTest::newRow("check current") << "cxBarEditItem2" << true << false;
        QTest::newRow("uncheck all") << "cxBarEditItem3" << true << false;
    }

    void recordScopeBoxesAreExclusive() {
        QFETCH(QString, clicked);
        MainWindow form;
        form.show();
        // The default scope is all records.
        QVERIFY(!form.currentRecordCheck->isChecked());
        QVERIFY(form.allRecordsCheck->isChecked());
        // The boxes are on the archive's tab, which is made current before clicking.
        form.ribbon->setCurrentIndex(1);
        form.findChild<QCheckBox *>(clicked)->click();
        QTEST(form.currentRecordCheck->isChecked(), "current");
        QTEST(form.allRecordsCheck->isChecked(), "all");
        // And back again.
        form.findChild<QCheckBox *>(clicked)->click();
        QVERIFY(!form.currentRecordCheck->isChecked());
        QVERIFY(form.allRecordsCheck->isChecked());
    }
};

// QTEST_MAIN calls the static initMain before it creates the application object, so the private
// user folders are in place before any settings are read.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
