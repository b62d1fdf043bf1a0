/*
 * The main window of the measurement program: it builds its actions, a two-tab ribbon with filter
 * and export editors, two grid views stacked in one widget, the link to the language texts and the
 * form storage, then loads the port settings and the configuration. Any failure in that loading is
 * kept, not thrown, and is shown on the first show, after the stored layout has been restored and
 * the language applied; only then is the database opened. Every command and timer tick runs inside
 * runGuarded, so errors are shown instead of reaching the event loop. Texts reach the widgets
 * through setters that translationTarget finds by each text's path.
 */
#include "app/FMainMirtaval.h"

#include "app/AppIniFileStorage.h"
#include "app/ApplicationErrors.h"
#include "app/FormStorageGrid.h"
#include "app/GridNavigator.h"
#include "app/GridTableView.h"
#include "app/MeasurementColumns.h"
#include "app/RemainingTimeDelegate.h"
#include "app/Ribbon.h"
#include "app/dmMirtavalImage.h"
#include "i18n/LanguageDispatcher.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "i18n/dmlanguage.h"
#include "store/DataSet.h"
#include "store/SqlConnection.h"
#include "store/dmMeasurement.h"
#include "support/DesignScale.h"
#include "support/EventLog.h"
#include "support/Exceptions.h"
#include "support/Getver.h"
#include "support/MessageService.h"
#include "support/ProgramFolders.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace {

// Marks an action without an icon: makeAction then sets no image index property, so setImageList
// leaves that action's icon alone.
constexpr int kNoImage = -1;
// The action's index in the image list, resolved once the image module exists.
constexpr const char *kImageIndex = "ImageIndex";
// The upper bound of the filter spin boxes; it still fits in an int.
constexpr int kSpinMaximum = 999999999;

// A filter number editor starting at 0; its object name is the prefix of its caption text key, as
// in "cxBarEditItem4.Caption".
QSpinBox *makeSpin(const char *name) {
    auto *spin = new QSpinBox;
    spin->setObjectName(QLatin1String(name));
    spin->setRange(0, kSpinMaximum);
    spin->setValue(0);
    return spin;
}

QLineEdit *makeText(const char *name, const QString &text) {
    auto *edit = new QLineEdit(text);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// A date filter editor that opens a calendar to pick from.
QDateEdit *makeDate(const char *name) {
    auto *edit = new QDateEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setCalendarPopup(true);
    return edit;
}

QCheckBox *makeCheck(const char *name, bool checked) {
    auto *box = new QCheckBox;
    box->setObjectName(QLatin1String(name));
    box->setChecked(checked);
    return box;
}

} // namespace

// The order of the create calls matters: the ribbon buttons take the actions, the form storage
// registers the grid views, and the language link looks up ribbon and grid children by name.
// FormCreate comes last, because UpdateStrings reads from the language link.
TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(designText(u"Form1.Caption"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);

    createActions();
    createRibbon();
    createGrid();
    createArchiveView();
    createLanguageLink();
    createFormStorage();

    // The label stretches over the whole bar and shows the translated prefix followed by the
    // program version.
    auto *statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("dxRibbonStatusBar1"));
    statusBar->setStyleSheet(QStringLiteral("QStatusBar { background: #BFDBFF; color: #15428B; }"));
    dxRibbonStatusBar1Panel = new QLabel(statusBar);
    statusBar->addWidget(dxRibbonStatusBar1Panel, 1);
    setStatusBar(statusBar);

    // Ticks once a second (1000 ms) from construction on, before the window is shown; each tick
    // runs CalculationTimerTimer inside the guard.
    CalculationTimer = new QTimer(this);
    CalculationTimer->setObjectName(QStringLiteral("CalculationTimer"));
    CalculationTimer->setInterval(1000);
    connect(CalculationTimer, &QTimer::timeout, this,
            [this] { runGuarded([this] { CalculationTimerTimer(); }); });
    CalculationTimer->start();

    FormCreate();

    // The client area as designed, scaled to the font the window runs with.
    resize(DesignScale::of(this).toScreen(QSize(1047, 538)));
}

// Needs a non-null image module. Actions made with kNoImage have no stored index and keep no icon;
// every other action gets the image at its stored index.
void TForm1::setImageList(const TMirtavalImageDataModule *images) {
    setWindowIcon(images->applicationIcon());
    for (QAction *action : std::as_const(actionList)) {
        const QVariant index = action->property(kImageIndex);
        if (index.isValid())
            action->setIcon(images->image(index.toInt()));
    }
}

// The design-time German text of a Form1 path such as "AC_New.Caption", used until a language file
// replaces it.
QString TForm1::designText(QStringView path) {
    return builtInText(QStringLiteral("Form1"), path.toString());
}

// The caption comes from "<name>.Caption". The object name lets translationTarget find the action
// with findChild, and actionList lets setImageList reach it later.
QAction *TForm1::makeAction(const char *name, int image) {
    auto *action = new QAction(designText(QString::fromLatin1(name) + QStringLiteral(".Caption")), this);
    action->setObjectName(QLatin1String(name));
    if (image != kNoImage)
        action->setProperty(kImageIndex, image);
    addAction(action); // short cuts work wherever the focus is in the window
    actionList.append(action);
    return action;
}

void TForm1::createActions() {
    using Img = TMirtavalImageDataModule;
    AC_New = makeAction("AC_New", Img::ImageNew);
    AC_New->setToolTip(designText(u"AC_New.Hint"));
    AC_New->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    AC_Wet = makeAction("AC_Wet", Img::ImageWet);
    AC_Dry = makeAction("AC_Dry", Img::ImageDry);
    AC_ComPort = makeAction("AC_ComPort", Img::ImageBalanceSetup);
    AC_Exit = makeAction("AC_Exit", Img::ImageExit);
    ac_ExportGrid = makeAction("ac_ExportGrid", Img::ImageExport);
    AC_AddLIneToClipboard = makeAction("AC_AddLIneToClipboard", Img::ImageCopy);
    AC_B_Zusatzdaten1 = makeAction("AC_B_Zusatzdaten1", Img::ImageAdditionalData);
    acLoadData = makeAction("acLoadData", Img::ImageLoad);
    acLoadData->setProperty("Category", QStringLiteral("Lade"));
    acPrint = makeAction("acPrint", Img::ImagePrint);
    acLayout = makeAction("acLayout", kNoImage);

    // Every command runs inside the guard: a failure is shown, never thrown into the event loop.
    const auto bind = [this](QAction *action, void (TForm1::*handler)()) {
        // The member pointer is captured by value. Focus returns to the window after every
        // command, whether or not the handler threw, because runGuarded catches the failure first.
        connect(action, &QAction::triggered, this, [this, handler] {
            runGuarded([this, handler] { (this->*handler)(); });
            takeBackFocus();
        });
    };
    bind(AC_New, &TForm1::AC_NewExecute);
    bind(AC_Wet, &TForm1::AC_WetExecute);
    bind(AC_Dry, &TForm1::AC_DryExecute);
    bind(AC_B_Zusatzdaten1, &TForm1::AC_B_Zusatzdaten1Execute);
    bind(AC_ComPort, &TForm1::AC_ComPortExecute);
    bind(AC_Exit, &TForm1::AC_ExitExecute);
    createExportCommands();
    createPrintCommands();
}

// Two tabs, General and ArchiveRibon. The object names of tabs, groups and buttons are the first
// part of the text paths that translationTarget resolves.
void TForm1::createRibbon() {
    dxRibbon1 = new Ribbon(this);
    dxRibbon1->setObjectName(QStringLiteral("dxRibbon1"));
    setMenuWidget(dxRibbon1);

    RibbonTab *general = dxRibbon1->addTab(designText(u"General.Caption"), QStringLiteral("General"));
    RibbonGroup *measurement =
        general->addGroup(designText(u"grpMeasurement.Caption"), QStringLiteral("grpMeasurement"));
    measurement->addLargeButton(AC_New, designText(u"btnNew.Caption"), QStringLiteral("btnNew"))
        ->setToolTip(designText(u"btnNew.Hint"));
    measurement->addLargeButton(AC_Wet, designText(u"btnWet.Caption"), QStringLiteral("btnWet"));
    measurement->addLargeButton(AC_Dry, designText(u"btnDry.Caption"), QStringLiteral("btnDry"));
    general->addGroup(designText(u"grpOptions.Caption"), QStringLiteral("grpOptions"))
        ->addLargeButton(AC_ComPort, designText(u"btnComPort.Caption"), QStringLiteral("btnComPort"));
    btnChangeAdditionalData =
        general->addGroup(designText(u"grpEdit.Caption"), QStringLiteral("grpEdit"))
            ->addLargeButton(AC_B_Zusatzdaten1, designText(u"btnChangeAdditionalData.Caption"),
                             QStringLiteral("btnChangeAdditionalData"));
    general->addGroup(designText(u"grpApplication.Caption"), QStringLiteral("grpApplication"))
        ->addLargeButton(AC_Exit, designText(u"btnExit.Caption"), QStringLiteral("btnExit"));

    RibbonTab *archive =
        dxRibbon1->addTab(designText(u"ArchiveRibon.Caption"), QStringLiteral("ArchiveRibon"));
    RibbonGroup *filter = archive->addGroup(designText(u"grpFilter.Caption"), QStringLiteral("grpFilter"));
    // The numbers given to addEditor are the designed widths of the editors.
    txtDateFrom = makeDate("txtDateFrom");
    txtDateTo = makeDate("txtDateTo");
    cxBarEditItem4 = makeSpin("cxBarEditItem4");
    cxBarEditItem5 = makeSpin("cxBarEditItem5");
    cxBarEditItem6 = makeText("cxBarEditItem6", QStringLiteral("%"));
    cxBarEditItem7 = makeText("cxBarEditItem7", QStringLiteral("%"));
    filter->addEditor(designText(u"txtDateFrom.Caption"), txtDateFrom, 100);
    filter->addEditor(designText(u"txtDateTo.Caption"), txtDateTo, 100);
    filter->beginBlock();
    filter->addEditor(designText(u"cxBarEditItem4.Caption"), cxBarEditItem4, 72);
    filter->addEditor(designText(u"cxBarEditItem5.Caption"), cxBarEditItem5, 79, true);
    filter->addEditor(designText(u"cxBarEditItem6.Caption"), cxBarEditItem6, 147);
    filter->addEditor(designText(u"cxBarEditItem7.Caption"), cxBarEditItem7, 154);
    filter->addLargeButton(acLoadData, designText(u"btnLoadData.Caption"), QStringLiteral("btnLoadData"));

    RibbonGroup *exportGroup =
        archive->addGroup(designText(u"grpExport.Caption"), QStringLiteral("grpExport"));
    exportGroup->addLargeButton(AC_AddLIneToClipboard, designText(u"btnCopy.Caption"),
                                QStringLiteral("btnCopy"));
    exportGroup->addLargeButton(ac_ExportGrid, designText(u"btnExportGrid.Caption"),
                                QStringLiteral("btnExportGrid"));
    exportGroup->addLargeButton(acPrint, designText(u"btnPrint.Caption"), QStringLiteral("btnPrint"));
    exportGroup->beginBlock();
    // The two record-scope boxes start as each other's negation, and their clicked handlers keep
    // them that way.
    cxBarEditItem2 = makeCheck("cxBarEditItem2", false);
    cxBarEditItem3 = makeCheck("cxBarEditItem3", true);
    exportGroup->addEditor(designText(u"cxBarEditItem2.Caption"), cxBarEditItem2, 41);
    exportGroup->addEditor(designText(u"cxBarEditItem3.Caption"), cxBarEditItem3, 84);
    dxBarButton2 = exportGroup->addSmallButton(acLayout, designText(u"dxBarButton2.Caption"),
                                               QStringLiteral("dxBarButton2"));
    dxBarCombo1 = new QComboBox;
    dxBarCombo1->setObjectName(QStringLiteral("dxBarCombo1"));
    // One item per line of the design text; translationTarget later renames them from a translated
    // text split the same way.
    dxBarCombo1->addItems(designText(u"dxBarCombo1.Items").split(QLatin1Char('\n')));
    dxBarCombo1->setCurrentIndex(0);
    exportGroup->addEditor(designText(u"dxBarCombo1.Caption"), dxBarCombo1, 100);
    // Only a choice of the user is told; the layout storage restoring the index is not.
    connect(dxBarCombo1, &QComboBox::activated, this, [this] {
        // The only reaction is a note that the language changes at the next start; applyLanguage
        // reads the index only when the window is shown.
        runGuarded([this] { dxBarCombo1Change(); });
        takeBackFocus();
    });

    // The pair of record-scope options: changing one sets the other to its negation.
    connect(cxBarEditItem2, &QCheckBox::clicked, this, &TForm1::cxBarEditItem2PropertiesChange);
    connect(cxBarEditItem3, &QCheckBox::clicked, this, &TForm1::cxBarEditItem3PropertiesChange);
}

// The first view shows the current measurements and cannot be edited; the second shows the archive
// and stretches its last column to the view's width.
void TForm1::createGrid() {
    cxGrid1 = new QStackedWidget(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1DBTableView1 = new GridTableView(QStringLiteral("cxGrid1DBTableView1"), cxGrid1);
    cxGrid1DBTableView1->setColumns(activeViewColumns());
    cxGrid1DBTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1DBTableView2 = new GridTableView(QStringLiteral("cxGrid1DBTableView2"), cxGrid1);
    cxGrid1DBTableView2->setColumns(archiveViewColumns());
    // An editor opens on a second click or on typing, not on the first click.
    cxGrid1DBTableView2->setEditTriggers(QAbstractItemView::SelectedClicked |
                                         QAbstractItemView::AnyKeyPressed |
                                         QAbstractItemView::EditKeyPressed);
    cxGrid1DBTableView2->horizontalHeader()->setStretchLastSection(true);
    for (GridTableView *view : {cxGrid1DBTableView1, cxGrid1DBTableView2}) {
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        // A row as high as designed, and at least one line of text with its margins.
        view->verticalHeader()->setDefaultSectionSize(
            std::max(DesignScale::of(this).toScreenY(20), view->fontMetrics().height() + 4));
    }
    // The page index follows the order added: 0 is the measurement view, 1 the archive view.
    // takeBackFocus gives focus to whichever page is current.
    cxGrid1->addWidget(cxGrid1DBTableView1);
    cxGrid1->addWidget(cxGrid1DBTableView2);
    setCentralWidget(cxGrid1);
}

// Settings go to formsettings.ini in the user settings folder, under the section GENERAL and the
// form-name prefix. The combo index is saved and restored through the two lambdas; setCurrentIndex
// does not emit activated, so a restore shows no note.
void TForm1::createFormStorage() {
    JvAppIniFileStorage1 = new AppIniFileStorage(
        QDir(userSettingsFolder()).filePath(QStringLiteral("formsettings.ini")), QStringLiteral("GENERAL"));
    FormStorageGrid1 = new TFormStorageGrid(this, this);
    FormStorageGrid1->setObjectName(QStringLiteral("FormStorageGrid1"));
    FormStorageGrid1->setAppStorage(JvAppIniFileStorage1);
    FormStorageGrid1->setAppStoragePath(QStringLiteral("%FORM_NAME%\\"));
    FormStorageGrid1->addStoredProperty(
        QStringLiteral("dxBarCombo1.ItemIndex"), [this] { return dxBarCombo1->currentIndex(); },
        [this](const QVariant &index) { dxBarCombo1->setCurrentIndex(index.toInt()); });
    FormStorageGrid1->addView(cxGrid1DBTableView1);
    FormStorageGrid1->addView(cxGrid1DBTableView2);
}

// The ini storage is created without a parent in createFormStorage, so the window deletes it; the
// widgets are children and go with the window.
TForm1::~TForm1() {
    delete JvAppIniFileStorage1;
}

// Shared by all instances; they stay empty until UpdateStrings fills them from the language
// container.
QString TForm1::strCONFIG_FILENAME;
QString TForm1::strBARCODE_ALLREADY_EXISTS;
QString TForm1::strMSG_EMPTY_WEIGHT_IS_NOT_SET;
QString TForm1::strCOM_FILE_NAME;
QString TForm1::strDRY_PARSE_ERROR;
QString TForm1::strWET_PARSE_ERROR;

// Each translated property of Form1 gets the setter that translationTarget finds for it. A path
// with no target only writes a line to the event log, so a text file naming removed components
// does not stop the window.
void TForm1::createLanguageLink() {
    siLangLinked_Form1 = new LinkedTextContainer(QStringLiteral("Form1"), this);
    siLangLinked_Form1->setObjectName(QStringLiteral("siLangLinked_Form1"));
    registerStringTable(*siLangLinked_Form1);
    for (const TranslatedProperty &property : findWindowTexts(QStringLiteral("Form1"))->properties) {
        if (auto apply = translationTarget(property.path))
            siLangLinked_Form1->addText(property.path, property.builtIn, std::move(apply));
        else
            globalEventLog()->addTimeLine(
                QStringLiteral("Form1: no component for the text %1").arg(property.path));
    }
    connect(siLangLinked_Form1, &LinkedTextContainer::OnChangeLanguage, this,
            &TForm1::siLangLinked_Form1ChangeLanguage);
}

// The path splits at the first dot into component name and property. The first match in the order
// below wins. Example: "btnNew.Hint" is not the window, a tab or a group; then the button btnNew
// matches and gets a tooltip setter. A path without a dot keeps the whole path as both name and
// property, since left(-1) and mid(0) return the whole string. Such a path can still match the
// exact paths near the end.
std::function<void(const QString &)> TForm1::translationTarget(const QString &path) {
    const qsizetype dot = path.indexOf(QLatin1Char('.'));
    const QString name = path.left(dot);
    const QString property = path.mid(dot + 1);
    const bool caption = property == QLatin1String("Caption");
    const bool hint = property == QLatin1String("Hint");

    if (name == objectName() && caption)
        return [this](const QString &text) {
            setWindowTitle(text);
        };
    // The setter captures the tab's index, not a pointer, and sets the caption through the ribbon.
    for (int index = 0; index < dxRibbon1->count(); ++index) {
        if (dxRibbon1->tab(index)->objectName() == name && caption)
            return [this, index](const QString &text) {
                dxRibbon1->setTabCaption(index, text);
            };
    }
    if (auto *group = dxRibbon1->findChild<RibbonGroup *>(name); group && caption)
        return [group](const QString &text) {
            group->setCaption(text);
        };
    // A button path whose property is neither Caption nor Hint goes on to the later checks.
    if (auto *button = dxRibbon1->findChild<QToolButton *>(name)) {
        if (caption)
            return [button](const QString &text) {
                button->setText(text);
            };
        if (hint)
            return [button](const QString &text) {
                button->setToolTip(text);
            };
    }
    if (name == dxBarCombo1->objectName() && property == QLatin1String("Items")) {
        return [this](const QString &text) {
            // The lines replace the items' texts; the chosen index stays.
            const int index = dxBarCombo1->currentIndex();
            const QStringList items = text.split(QLatin1Char('\n'));
            // Only as many items are renamed as both lists have. Three items and the text "A\nB"
            // rename the first two and leave the third as it was.
            for (int i = 0; i < dxBarCombo1->count() && i < items.size(); ++i)
                dxBarCombo1->setItemText(i, items[i]);
            dxBarCombo1->setCurrentIndex(index);
        };
    }
    if (caption) {
        // An editor's caption label belongs to its group, so every group is asked for a label
        // under that name.
        for (auto *group : dxRibbon1->findChildren<RibbonGroup *>()) {
            if (QLabel *label = group->editorCaption(name))
                return [label](const QString &text) {
                    label->setText(text);
                };
        }
    }
    if (auto *action = findChild<QAction *>(name)) {
        if (caption)
            return [action](const QString &text) {
                action->setText(text);
            };
        if (hint)
            return [action](const QString &text) {
                action->setToolTip(text);
            };
    }
    // A column path matches by column name in either view; the setter renames the column through
    // its view.
    for (GridTableView *view : {cxGrid1DBTableView1, cxGrid1DBTableView2}) {
        for (const GridColumn &column : view->columns()) {
            if (column.name == name && caption)
                return [view, name](const QString &text) {
                    view->setColumnCaption(name, text);
                };
        }
    }
    // A path with more than one dot; it matches only as a whole, and its setter keeps the prefix
    // for showStatusText.
    if (path == QLatin1String("dxRibbonStatusBar1.Panels.0.Text")) {
        return [this](const QString &text) {
            _statusPrefix = text;
            showStatusText();
        };
    }
    // The dialog filters are only stored here and read when a dialog is opened.
    if (path == QLatin1String("SaveDialog1.Filter"))
        return [this](const QString &text) {
            SaveDialog1Filter = text;
        };
    if (path == QLatin1String("OpenDialog1.Filter"))
        return [this](const QString &text) {
            OpenDialog1Filter = text;
        };
    // An empty function: createLanguageLink then logs the path as having no component.
    return {};
}

// The six static strings are filled by key from the container; the archive and export parts of the
// window then refresh their own strings.
void TForm1::UpdateStrings() {
    fillStringTable(*siLangLinked_Form1, {{"strCONFIG_FILENAME", &strCONFIG_FILENAME},
                                          {"strBARCODE_ALLREADY_EXISTS", &strBARCODE_ALLREADY_EXISTS},
                                          {"strMSG_EMPTY_WEIGHT_IS_NOT_SET", &strMSG_EMPTY_WEIGHT_IS_NOT_SET},
                                          {"strCOM_FILE_NAME", &strCOM_FILE_NAME},
                                          {"strDRY_PARSE_ERROR", &strDRY_PARSE_ERROR},
                                          {"strWET_PARSE_ERROR", &strWET_PARSE_ERROR}});
    UpdateArchiveStrings();
    UpdateExportStrings();
}

// New texts can change the tab widths, so the minimum window width is worked out again.
void TForm1::siLangLinked_Form1ChangeLanguage() {
    UpdateStrings();
    keepRibbonWhole();
}

// Tabs needing 900 and 1020 pixels give a minimum width of 1028.
void TForm1::keepRibbonWhole() {
    // The window is never narrower than the widest ribbon tab needs for its captions, whatever
    // width was stored for it: a squeezed ribbon cuts its captions in the middle.
    int widest = 0;
    for (int index = 0; index < dxRibbon1->count(); ++index)
        widest = std::max(widest, dxRibbon1->tab(index)->sizeHint().width());
    setMinimumWidth(widest + 8);
}

// Until FormShow reads the version, _version is empty and only the prefix shows.
void TForm1::showStatusText() {
    dxRibbonStatusBar1Panel->setText(_statusPrefix + _version);
}

void TForm1::cxBarEditItem2PropertiesChange() {
    cxBarEditItem3->setChecked(!cxBarEditItem2->isChecked());
}

void TForm1::cxBarEditItem3PropertiesChange() {
    cxBarEditItem2->setChecked(!cxBarEditItem3->isChecked());
}

void TForm1::AC_ExitExecute() {
    close();
}

// showEvent also comes after a restore from minimized; _shown keeps the setup to the first show.
// keepRibbonWhole runs after the restore, so a stored narrow width is widened again. The separate
// guards let FormShow run even when the restore failed.
void TForm1::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (_shown)
        return;
    _shown = true;
    // The stored placement, language index and grid layouts come back before the show handler.
    runGuarded([this] { FormStorageGrid1->restore(); });
    keepRibbonWhole();
    runGuarded([this] { FormShow(); });
}

// Nothing is saved if a handler refused the close. The settings folder is made first, because the
// storage writes into it. FormClose has its own guard, so a failed save still lets the lists
// close.
void TForm1::closeEvent(QCloseEvent *event) {
    QMainWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    runGuarded([this] {
        QDir().mkpath(userSettingsFolder());
        withFileMessages([this] { FormStorageGrid1->save(); });
    });
    runGuarded([this] { FormClose(); });
}

void TForm1::FormClose() {
    if (!_store)
        return;
    // Closing posts a pending change first, so a note typed in the last second is not lost; one
    // the database refuses is shown and the program closes all the same.
    _store->CloseLists();
}

// UpdateStrings has to run first, since the port and configuration file names are language
// strings. The port settings file is optional; a configuration that cannot be created leaves
// _config null, and FormShow then skips the database.
void TForm1::FormCreate() {
    UpdateStrings();
    // The views were registered with the form storage when it was created. A failing step ends
    // the creation here; the window is created all the same, and the failure is shown once the
    // window has its language.
    try {
        const QString comPortPath = programFilePath(strCOM_FILE_NAME);
        if (QFileInfo::exists(comPortPath))
            LoadSettings(_comport, comPortPath);
        _config = TConfig::Create(programFilePath(strCONFIG_FILENAME));
        TMeasurementDataModule::SetConfigFile(_config);
    } catch (const std::exception &) {
        _creationFailure = std::current_exception();
    }
}

// The key's text in the current language, taken from the window's language container.
QString TForm1::languageText(const QString &key) const {
    return siLangLinked_Form1->GetTextOrDefault(key);
}

// Turns file exceptions into messages in the current language and throws them on. EConfigMissing
// keeps its type so that keepGoingWithoutConfigFile can still catch it; the other file errors
// become a plain Exception, and exceptions of any other type pass through unchanged.
void TForm1::withFileMessages(const std::function<void()> &step) {
    try {
        step();
    } catch (const EConfigMissing &missing) {
        throw EConfigMissing(missing.path(), languageText(QStringLiteral("strMSG_CONFIG_MISSING"))
                                                 .arg(QDir::toNativeSeparators(missing.path())));
    } catch (const EConfigValueError &bad) {
        throw Exception(languageText(QStringLiteral("strMSG_CONFIG_VALUE"))
                            .arg(bad.value(), bad.key(), QDir::toNativeSeparators(bad.path())));
    } catch (const EIniFileException &refused) {
        const QString path = QDir::toNativeSeparators(refused.path());
        // Unwritable, and any reason not listed, ends at the throw after the switch.
        switch (refused.reason()) {
        case EIniFileException::Reason::Unreadable:
            throw Exception(languageText(QStringLiteral("strMSG_INI_UNREADABLE")).arg(path));
        case EIniFileException::Reason::LineBreak:
            throw Exception(languageText(QStringLiteral("strMSG_INI_LINE_BREAK")).arg(path, refused.key()));
        case EIniFileException::Reason::Unwritable:
            break;
        }
        throw Exception(languageText(QStringLiteral("strMSG_INI_UNWRITABLE")).arg(path));
    }
}

// A missing configuration file is shown as an error and the rest of the step is skipped without
// throwing; every other failure is thrown on.
void TForm1::keepGoingWithoutConfigFile(const std::function<void()> &step) {
    try {
        withFileMessages(step);
    } catch (const EConfigMissing &missing) {
        messageService().showError(generalErrorText(missing.message()));
    }
}

// Does nothing while the window is hidden or a modal dialog is open. When focus is in no widget,
// or in another window, the grid page on top takes it.
void TForm1::takeBackFocus() {
    if (!isVisible() || QApplication::activeModalWidget())
        return;
    activateWindow();
    raise();
    QWidget *focus = QApplication::focusWidget();
    if (!focus || focus->window() != this)
        cxGrid1->currentWidget()->setFocus();
}

// Only with an open measurement data set. Hidden columns are skipped in visual order; when every
// column is hidden, the view does not scroll.
void TForm1::showCurrentRow() {
    if (!_store || !_store->ADOMeasurementDataSet->Active())
        return;
    // A view scrolls only to a shown column; the first one on screen will do.
    QHeaderView *header = cxGrid1DBTableView1->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (header->isSectionHidden(column))
            continue;
        cxGrid1DBTableView1->scrollTo(
            cxGrid1DBTableView1->model()->index(_store->ADOMeasurementDataSet->currentRow(), column));
        return;
    }
}

void TForm1::dxBarCombo1Change() {
    messageService().showInformation(languageText(QStringLiteral("strMSG_LANGUAGE_NEXT_START")));
}

// Has to be called before the first show for FormShow to open the database. The remaining-time
// delegate is made a child of the first view and draws only the RESTZEIT column.
void TForm1::setMeasurementDataModule(TMeasurementDataModule *module) {
    _store = module;
    cxGrid1DBTableView1->setDataModel(module->MeasurementDataSource);
    cxGrid1DBTableView2->setDataModel(module->ArchiveDataSource);
    cxGrid1DBTableView2Navigator->setDataSource(module->ArchiveDataSource);
    cxGrid1DBTableView1->setItemDelegateForColumn(module->ADOMeasurementDataSetRESTZEIT->Index(),
                                                  new RemainingTimeDelegate(cxGrid1DBTableView1));
}

// The version is shown first. The connection is opened before the data set that reads through it.
// A failure to open is thrown on to the guard in showEvent.
void TForm1::FormShow() {
    _version = getVersionString(QCoreApplication::applicationFilePath());
    showStatusText();
    // The language comes first and on its own, so that a database that cannot be opened is
    // reported in the chosen language and the window has it all the same.
    runGuarded([this] { applyLanguage(); });
    if (_creationFailure) {
        // std::exchange clears the stored failure, so it is shown only once.
        const std::exception_ptr failure = std::exchange(_creationFailure, nullptr);
        // It is thrown again inside withFileMessages, so that file errors from creation get their
        // message in the language just applied.
        runGuarded([this, failure] { withFileMessages([failure] { std::rethrow_exception(failure); }); });
    }
    // Without a configuration (its error was shown at creation) there is no database to open.
    if (_config && _store) {
        _store->SetConnectionString(_config->getConnectionString());
        _store->ADOAccessConnection->Open();
        _store->ADOMeasurementDataSet->Open();
    }
}

// Without DataModule1 the window keeps its built-in texts. The language file quarvel.sil is read
// from the program folder.
void TForm1::applyLanguage() {
    if (!DataModule1)
        return;
    LanguageDispatcher *dispatcher = DataModule1->siLangDispatcher1;
    dispatcher->setFileName(programFilePath(QStringLiteral("quarvel.sil")));
    try {
        dispatcher->LoadAllFromFile(dispatcher->FileName());
    } catch (const EFOpenError &) {
        // The window keeps its built-in German texts and says so in them.
        throw Exception(languageText(QStringLiteral("strMSG_LANGUAGE_FILE_MISSING"))
                            .arg(QDir::toNativeSeparators(dispatcher->FileName())));
    }
    // A stored index outside the list (an edited formsettings.ini) falls back to German, and the
    // window says which number it did not know.
    const int stored = dxBarCombo1->currentIndex();
    // The combo index counts from 0 and the dispatcher's languages from 1: index 2 selects
    // language 3. With 3 languages a stored 7 resets the combo to 0 and names 7 in the message.
    if (stored < 0 || stored >= dispatcher->NumOfLanguages()) {
        dxBarCombo1->setCurrentIndex(0);
        throw Exception(languageText(QStringLiteral("strMSG_UNKNOWN_LANGUAGE")).arg(stored));
    }
    dispatcher->setActiveLanguage(stored + 1);
}
