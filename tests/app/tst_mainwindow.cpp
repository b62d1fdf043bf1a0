#include "app/FMainMirtaval.h"
#include "app/GridTableView.h"
#include "app/Ribbon.h"
#include "app/dmMirtavalImage.h"
#include "i18n/LanguageDispatcher.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "i18n/dmlanguage.h"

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

private slots:
    // Every case starts as a fresh user, without stored settings.
    void init() {
        QFile::remove(QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
                          .filePath(QStringLiteral("Quarvel/formsettings.ini")));
    }

    void showsTitleAndVersion() {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Quarvel"));
        QCOMPARE(form.dxRibbonStatusBar1Panel->text(), QStringLiteral("Version: 1.4.3.60"));
        form.AC_Exit->trigger();
        QVERIFY(!form.isVisible());
    }

    void languageChoiceSurvivesARestart() {
        QFile::remove(QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
                          .filePath(QStringLiteral("Quarvel/formsettings.ini")));
        {
            TForm1 form;
            form.show();
            QCOMPARE(form.dxBarCombo1->currentIndex(), 0);
            form.dxBarCombo1->setCurrentIndex(2);
            form.close();
        }
        TForm1 form;
        QCOMPARE(form.dxBarCombo1->currentIndex(), 0); // restored at the first show, not before
        form.show();
        QCOMPARE(form.dxBarCombo1->currentIndex(), 2);
    }

    // However narrow a stored or dragged width, the ribbon keeps its captions whole.
    void ribbonIsNeverSqueezed() {
        TForm1 form;
        form.show();
        form.resize(600, 400);
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (int index = 0; index < form.dxRibbon1->count(); ++index) {
            form.dxRibbon1->setCurrentIndex(index);
            QTRY_VERIFY(form.dxRibbon1->tab(index)->width() >=
                        form.dxRibbon1->tab(index)->sizeHint().width());
        }
        // The ribbon's own buttons, on the last tab shown; the tab bar's scroll arrows are hidden.
        for (auto *button : form.dxRibbon1->tab(form.dxRibbon1->count() - 1)->findChildren<QToolButton *>())
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
    }

    void registersEveryTextOfTheLanguageFile() {
        TForm1 form;
        QCOMPARE(registrationDifferences(*form.siLangLinked_Form1), QStringList());
    }

    // The window builds its German texts from the catalogue, which lists them beside their
    // translations: each component shows exactly the catalogue's text, none is left empty.
    void showsTheCataloguesBuiltInTexts() {
        TForm1 form;
        const auto shown = [&form](const QString &name, const QString &property) -> std::optional<QString> {
            if (property == QLatin1String("Hint")) {
                if (auto *action = form.findChild<QAction *>(name))
                    return action->toolTip();
                if (auto *button = form.findChild<QToolButton *>(name))
                    return button->toolTip();
                return std::nullopt;
            }
            if (property == QLatin1String("Items")) {
                QStringList items;
                for (int i = 0; i < form.dxBarCombo1->count(); ++i)
                    items << form.dxBarCombo1->itemText(i);
                return items.join(QLatin1Char('\n'));
            }
            if (property != QLatin1String("Caption"))
                return std::nullopt;
            if (name == form.objectName())
                return form.windowTitle();
            for (int index = 0; index < form.dxRibbon1->count(); ++index) {
                if (form.dxRibbon1->tab(index)->objectName() == name)
                    return form.dxRibbon1->tabCaption(index);
            }
            if (auto *group = form.findChild<RibbonGroup *>(name))
                return group->caption();
            if (auto *button = form.findChild<QToolButton *>(name))
                return button->text();
            if (auto *action = form.findChild<QAction *>(name))
                return action->text();
            for (auto *label : form.dxRibbon1->findChildren<QLabel *>()) {
                if (label->buddy() && label->buddy()->objectName() == name)
                    return label->text();
            }
            for (GridTableView *view : {form.cxGrid1DBTableView1, form.cxGrid1DBTableView2}) {
                for (const GridColumn &column : view->columns()) {
                    if (column.name == name)
                        return column.caption;
                }
            }
            return std::nullopt;
        };
        int compared = 0;
        for (const TranslatedProperty &property : findWindowTexts(QStringLiteral("Form1"))->properties) {
            const qsizetype dot = property.path.indexOf(QLatin1Char('.'));
            const auto text = shown(property.path.left(dot), property.path.mid(dot + 1));
            if (!text)
                continue;
            QCOMPARE(*text, property.builtIn);
            ++compared;
        }
        // Everything but the status panel and the two file-dialog filters is a component's text.
        QCOMPARE(compared, findWindowTexts(QStringLiteral("Form1"))->properties.size() - 3);
        QCOMPARE(form.SaveDialog1Filter,
                 builtInText(QStringLiteral("Form1"), QStringLiteral("SaveDialog1.Filter")));
        QCOMPARE(form.OpenDialog1Filter,
                 builtInText(QStringLiteral("Form1"), QStringLiteral("OpenDialog1.Filter")));
    }

    void showsTheStoredLanguage() {
        TForm1 form;
        TDataModule1 languageModule;
        DataModule1 = &languageModule;
        QVERIFY(linkToLanguageModule(form.siLangLinked_Form1));
        form.dxBarCombo1->setCurrentIndex(1); // as restored from the settings
        form.show();
        QCOMPARE(languageModule.siLangDispatcher1->ActiveLanguage(), 2);
        QCOMPARE(form.AC_New->text(), QStringLiteral("New"));
        QCOMPARE(form.findChild<QToolButton *>(QStringLiteral("btnNew"))->text(), QStringLiteral("&New"));
        QCOMPARE(form.dxRibbon1->tabCaption(0), QStringLiteral("Active measurements"));
        QCOMPARE(form.dxRibbonStatusBar1Panel->text(), QStringLiteral("Version: 1.4.3.60"));
        QCOMPARE(form.dxBarCombo1->currentIndex(), 1);
        QCOMPARE(form.dxBarCombo1->itemText(2), QStringLiteral("Italian"));
        // Back to German at run time.
        languageModule.siLangDispatcher1->setActiveLanguage(1);
        QCOMPARE(form.AC_New->text(), QStringLiteral("Neu"));
        QCOMPARE(form.dxRibbon1->tabCaption(1), QStringLiteral("Archiv"));
        QCOMPARE(TForm1::strBARCODE_ALLREADY_EXISTS, QStringLiteral("Barcode existiert bereits."));
        QCOMPARE(TForm1::strCOM_FILE_NAME, QStringLiteral("comport.ini"));
        form.close();
    }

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
    }

    void actions() {
        QFETCH(QString, name);
        TForm1 form;
        TMirtavalImageDataModule images;
        form.setImageList(&images);
        auto *action = form.findChild<QAction *>(name);
        QVERIFY(action);
        QVERIFY(form.actionList.contains(action));
        QTEST(action->text(), "caption");
        QTEST(action->shortcut(), "shortcut");
        QTEST(!action->icon().isNull(), "hasImage");
        QVERIFY(action->isEnabled());
    }

    void ribbonButtonsTriggerTheirActions() {
        TForm1 form;
        QSignalSpy wet(form.AC_Wet, &QAction::triggered);
        auto *button = form.findChild<QToolButton *>(QStringLiteral("btnWet"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("&Nass"));
        button->click();
        QCOMPARE(wet.count(), 1);
        QCOMPARE(form.btnChangeAdditionalData->text(), QStringLiteral("&Zusatzdaten"));
    }

    void tabChoosesGridLevel() {
        TForm1 form;
        QCOMPARE(form.dxRibbon1->currentIndex(), 0);
        QCOMPARE(form.cxGrid1->currentWidget(), form.cxGrid1DBTableView1);
        // Before the window is shown a tab change does nothing.
        form.dxRibbon1->setCurrentIndex(1);
        QCOMPARE(form.cxGrid1->currentWidget(), form.cxGrid1DBTableView1);
        QCOMPARE(form._counter, 0);
        form.dxRibbon1->setCurrentIndex(0);
        form.show();
        form.dxRibbon1->setCurrentIndex(1);
        QCOMPARE(form.cxGrid1->currentWidget(), form.cxGrid1Level2);
        QVERIFY(form.cxGrid1Level2->isAncestorOf(form.cxGrid1DBTableView2));
        QCOMPARE(form._counter, 1);
        form.dxRibbon1->setCurrentIndex(0);
        QCOMPARE(form.cxGrid1->currentWidget(), form.cxGrid1DBTableView1);
        form.close();
    }

    void recordScopeBoxesAreExclusive_data() {
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("all");
        QTest::newRow("check current") << "cxBarEditItem2" << true << false;
        QTest::newRow("uncheck all") << "cxBarEditItem3" << true << false;
    }

    void recordScopeBoxesAreExclusive() {
        QFETCH(QString, clicked);
        TForm1 form;
        form.show();
        QVERIFY(!form.cxBarEditItem2->isChecked());
        QVERIFY(form.cxBarEditItem3->isChecked());
        form.dxRibbon1->setCurrentIndex(1);
        form.findChild<QCheckBox *>(clicked)->click();
        QTEST(form.cxBarEditItem2->isChecked(), "current");
        QTEST(form.cxBarEditItem3->isChecked(), "all");
        // And back again.
        form.findChild<QCheckBox *>(clicked)->click();
        QVERIFY(!form.cxBarEditItem2->isChecked());
        QVERIFY(form.cxBarEditItem3->isChecked());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
