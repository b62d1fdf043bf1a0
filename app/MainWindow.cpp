// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"

#include "app/AppIniFileStorage.h"
#include "app/ApplicationErrors.h"
#include "app/BarcodeScanInput.h"
#include "app/FaultList.h"
#include "app/GridNavigator.h"
#include "app/GridTableView.h"
#include "app/MeasurementColumns.h"
#include "app/RemainingTimeDelegate.h"
#include "app/Ribbon.h"
#include "app/RibbonIcons.h"
#include "app/SoundCues.h"
#include "app/WindowLayoutStorage.h"
#include "i18n/LanguageDispatcher.h"
#include "i18n/LanguageModule.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "store/AuditTrailCheck.h"
#include "store/DataSet.h"
#include "store/MeasurementStore.h"
#include "store/SqlConnection.h"
#include "support/DesignScale.h"
#include "support/EventLog.h"
#include "support/Exceptions.h"
#include "support/FaultNotices.h"
#include "support/MessageService.h"
#include "support/ProgramFolders.h"
#include "support/VersionText.h"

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
#include <QLocale>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace {

// The action's index in the image list, resolved once the image module exists.
constexpr const char *kImageIndex = "ImageIndex";
// Upper bound of the ID filter spin boxes. It fits within int.
constexpr int kSpinMaximum = 999999999;

// Each helper gives its editor an object name. Design texts such as "cxBarEditItem4.Caption" find
// the editor's caption label under that name.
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

QDateEdit *makeDate(const char *name) {
    auto *edit = new QDateEdit;
    edit->setObjectName(QLatin1String(name));
    // The date is picked from a calendar popup rather than only typed.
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

// The order of these calls matters. The actions must exist before the ribbon places them. The grid
// views must exist before the form storage registers them and before the scan input attaches to
// activeView. The language link must exist before createWindow calls updateStrings.
MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(designText(u"Form1.Caption"));
    // The window font is set before any child is created, so child widgets inherit it.
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);

    createActions();
    createRibbon();
    createGrid();
    createArchiveView();
    createLanguageLink();
    createFormStorage();

    // The fault list gets stretch 4 and the status panel stretch 1, so the list takes four fifths
    // of the shared width. The stale-list label sits at the right and stays hidden until
    // showWhetherListIsCurrent shows it.
    auto *statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("dxRibbonStatusBar1"));
    statusBar->setStyleSheet(QStringLiteral("QStatusBar { background: #BFDBFF; color: #15428B; }"));
    statusPanel = new QLabel(statusBar);
    statusBar->addWidget(statusPanel, 1);
    faultList = new FaultList(statusBar);
    faultList->setFormat(languageText(QStringLiteral("strSTATUS_FAULTS")));
    statusBar->addWidget(faultList, 4);
    staleListLabel = new QLabel(statusBar);
    staleListLabel->setObjectName(QStringLiteral("staleListLabel"));
    staleListLabel->setStyleSheet(QStringLiteral("QLabel { color: #A01010; font-weight: bold; }"));
    staleListLabel->hide();
    statusBar->addPermanentWidget(staleListLabel);
    setStatusBar(statusBar);
    createUserPanel();
    // Faults reported anywhere through FaultNotices land in this window's list.
    connect(&FaultNotices::instance(), &FaultNotices::reported, this, &MainWindow::faultReported);

    // Barcode scans are read through activeView. Each scan runs openNextStep inside the guard,
    // then focus returns to the window.
    scanInput = new BarcodeScanInput(activeView);
    connect(scanInput, &BarcodeScanInput::scanned, this, [this](const QString &barcode) {
        runGuarded([this, &barcode] { openNextStep(barcode); });
        takeBackFocus();
    });

    // Once a second tick runs inside the guard, so a failure is shown rather than stopping the
    // timer's slot.
    tickTimer = new QTimer(this);
    tickTimer->setObjectName(QStringLiteral("CalculationTimer"));
    tickTimer->setInterval(1000);
    connect(tickTimer, &QTimer::timeout, this, [this] { runGuarded([this] { tick(); }); });
    tickTimer->start();

    // Runs after every widget exists, so updateStrings finds the views and the language link.
    createWindow();

    // The client area as designed, scaled to the font the window runs with.
    resize(designedSize());
    // Kept so that showGridsWhole can tell whether the window still has its designed size rather
    // than one the user or the storage chose.
    _sizeAsDesigned = size();
}

// Only actions made with an image index carry the kImageIndex property. Those made with kNoImage
// keep no icon.
void MainWindow::setIcons(const RibbonIcons *images) {
    setWindowIcon(images->applicationIcon());
    for (QAction *action : std::as_const(actionList)) {
        const QVariant index = action->property(kImageIndex);
        if (index.isValid())
            action->setIcon(images->image(index.toInt()));
    }
}

// The built-in text of Form1's design for a path such as "AC_New.Caption".
QString MainWindow::designText(QStringView path) {
    return builtInText(QStringLiteral("Form1"), path.toString());
}

// The caption comes from "<name>.Caption". Appending to actionList lets setIcons reach the action
// once the images are loaded.
QAction *MainWindow::makeAction(const char *name, int image) {
    auto *action = new QAction(designText(QString::fromLatin1(name) + QStringLiteral(".Caption")), this);
    action->setObjectName(QLatin1String(name));
    if (image != kNoImage)
        action->setProperty(kImageIndex, image);
    addAction(action); // short cuts work wherever the focus is in the window
    actionList.append(action);
    return action;
}

// The create*Commands calls at the end make the remaining actions (users, history, audit trail,
// samples, chart). createRibbon places those too, so this method must run before it.
void MainWindow::createActions() {
    using Img = RibbonIcons;
    newAction = makeAction("AC_New", Img::ImageNew);
    newAction->setToolTip(designText(u"AC_New.Hint"));
    newAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    wetAction = makeAction("AC_Wet", Img::ImageWet);
    dryAction = makeAction("AC_Dry", Img::ImageDry);
    balanceSetupAction = makeAction("AC_ComPort", Img::ImageBalanceSetup);
    exitAction = makeAction("AC_Exit", Img::ImageExit);
    exportAction = makeAction("ac_ExportGrid", Img::ImageExport);
    copyAction = makeAction("AC_AddLIneToClipboard", Img::ImageCopy);
    additionalDataAction = makeAction("AC_B_Zusatzdaten1", Img::ImageAdditionalData);
    loadArchiveAction = makeAction("acLoadData", Img::ImageLoad);
    loadArchiveAction->setProperty("Category", QStringLiteral("Lade"));
    printAction = makeAction("acPrint", Img::ImagePrint);
    layoutAction = makeAction("acLayout", kNoImage);
    redoEmptyAction = makeAction("AC_RedoEmpty", kNoImage);
    redoWetAction = makeAction("AC_RedoWet", kNoImage);

    // Every command runs inside the guard: a failure is shown, never thrown into the event loop.
    const auto bind = [this](QAction *action, void (MainWindow::*handler)()) {
        // After each command, takeBackFocus returns focus to the window unless a modal box is
        // open.
        connect(action, &QAction::triggered, this, [this, handler] {
            runGuarded([this, handler] { (this->*handler)(); });
            takeBackFocus();
        });
    };
    bind(newAction, &MainWindow::newMeasurement);
    bind(wetAction, &MainWindow::weighWet);
    bind(dryAction, &MainWindow::weighDry);
    bind(additionalDataAction, &MainWindow::editAdditionalData);
    bind(balanceSetupAction, &MainWindow::setUpBalance);
    bind(exitAction, &MainWindow::exitProgram);
    bind(redoEmptyAction, &MainWindow::redoEmptyWeighing);
    bind(redoWetAction, &MainWindow::redoWetWeighing);
    createExportCommands();
    createPrintCommands();
    createUserCommands();
    createAuditCommands();
    createStatisticsCommands();
    createSampleCommands();
}

void MainWindow::createRibbon() {
    ribbon = new Ribbon(this);
    ribbon->setObjectName(QStringLiteral("dxRibbon1"));
    setMenuWidget(ribbon);

    RibbonTab *general = ribbon->addTab(designText(u"General.Caption"), QStringLiteral("General"));
    RibbonGroup *measurement =
        general->addGroup(designText(u"grpMeasurement.Caption"), QStringLiteral("grpMeasurement"));
    measurement->addLargeButton(newAction, designText(u"btnNew.Caption"), QStringLiteral("btnNew"))
        ->setToolTip(designText(u"btnNew.Hint"));
    measurement->addLargeButton(wetAction, designText(u"btnWet.Caption"), QStringLiteral("btnWet"));
    measurement->addLargeButton(dryAction, designText(u"btnDry.Caption"), QStringLiteral("btnDry"));
    general->addGroup(designText(u"grpOptions.Caption"), QStringLiteral("grpOptions"))
        ->addLargeButton(balanceSetupAction, designText(u"btnComPort.Caption"), QStringLiteral("btnComPort"));
    // The options group made just above is looked up again by object name to add two more buttons.
    // A different name here would give null.
    ribbon->findChild<RibbonGroup *>(QStringLiteral("grpOptions"))
        ->addLargeButton(usersAction, designText(u"btnUsers.Caption"), QStringLiteral("btnUsers"));
    ribbon->findChild<RibbonGroup *>(QStringLiteral("grpOptions"))
        ->addLargeButton(methodsAction, designText(u"btnMethods.Caption"), QStringLiteral("btnMethods"));
    additionalDataButton =
        general->addGroup(designText(u"grpEdit.Caption"), QStringLiteral("grpEdit"))
            ->addLargeButton(additionalDataAction, designText(u"btnChangeAdditionalData.Caption"),
                             QStringLiteral("btnChangeAdditionalData"));
    RibbonGroup *trail = general->addGroup(designText(u"grpTrail.Caption"), QStringLiteral("grpTrail"));
    trail->addLargeButton(historyAction, designText(u"btnHistory.Caption"), QStringLiteral("btnHistory"));
    trail->addLargeButton(auditTrailAction, designText(u"btnAuditTrail.Caption"),
                          QStringLiteral("btnAuditTrail"));
    general->addGroup(designText(u"grpApplication.Caption"), QStringLiteral("grpApplication"))
        ->addLargeButton(exitAction, designText(u"btnExit.Caption"), QStringLiteral("btnExit"));

    RibbonTab *archive = ribbon->addTab(designText(u"ArchiveRibon.Caption"), QStringLiteral("ArchiveRibon"));
    RibbonGroup *filter = archive->addGroup(designText(u"grpFilter.Caption"), QStringLiteral("grpFilter"));
    dateFromEdit = makeDate("txtDateFrom");
    dateToEdit = makeDate("txtDateTo");
    idFromEdit = makeSpin("cxBarEditItem4");
    idToEdit = makeSpin("cxBarEditItem5");
    sampleFilter = makeText("cxBarEditItem6", QStringLiteral("%"));
    notesFilter = makeText("cxBarEditItem7", QStringLiteral("%"));
    filter->addEditor(designText(u"txtDateFrom.Caption"), dateFromEdit, 100);
    filter->addEditor(designText(u"txtDateTo.Caption"), dateToEdit, 100);
    // The samples of the filter under its dates, where the row is free: the tab stays as wide as
    // designed.
    filter->addSmallButton(samplesAction, designText(u"btnSamples.Caption"), QStringLiteral("btnSamples"));
    filter->beginBlock();
    filter->addEditor(designText(u"cxBarEditItem4.Caption"), idFromEdit, 72);
    filter->addEditor(designText(u"cxBarEditItem5.Caption"), idToEdit, 79, true);
    filter->addEditor(designText(u"cxBarEditItem6.Caption"), sampleFilter, 147);
    filter->addEditor(designText(u"cxBarEditItem7.Caption"), notesFilter, 154);
    filter->addLargeButton(loadArchiveAction, designText(u"btnLoadData.Caption"),
                           QStringLiteral("btnLoadData"));

    RibbonGroup *exportGroup =
        archive->addGroup(designText(u"grpExport.Caption"), QStringLiteral("grpExport"));
    exportGroup->addLargeButton(copyAction, designText(u"btnCopy.Caption"), QStringLiteral("btnCopy"));
    exportGroup->addLargeButton(exportAction, designText(u"btnExportGrid.Caption"),
                                QStringLiteral("btnExportGrid"));
    exportGroup->addLargeButton(printAction, designText(u"btnPrint.Caption"), QStringLiteral("btnPrint"));
    exportGroup->beginBlock();
    // The scope pair starts with one box checked and the other not: current record off, all
    // records on.
    currentRecordCheck = makeCheck("cxBarEditItem2", false);
    allRecordsCheck = makeCheck("cxBarEditItem3", true);
    exportGroup->addEditor(designText(u"cxBarEditItem2.Caption"), currentRecordCheck, 41);
    exportGroup->addEditor(designText(u"cxBarEditItem3.Caption"), allRecordsCheck, 84);
    printLayoutButton = exportGroup->addSmallButton(layoutAction, designText(u"dxBarButton2.Caption"),
                                                    QStringLiteral("dxBarButton2"));
    // The trail of the archive's rows beside the chart, in rows no wider than the language's row
    // below: the tab stays as wide as designed, in every language.
    exportGroup->addSmallButton(statisticsChartAction, designText(u"btnStatisticsChart.Caption"),
                                QStringLiteral("btnStatisticsChart"));
    exportGroup->addSmallButton(historyAction, designText(u"btnArchiveHistory.Caption"),
                                QStringLiteral("btnArchiveHistory"), true);
    exportGroup->addSmallButton(auditTrailAction, designText(u"btnArchiveAuditTrail.Caption"),
                                QStringLiteral("btnArchiveAuditTrail"));
    languageCombo = new QComboBox;
    languageCombo->setObjectName(QStringLiteral("dxBarCombo1"));
    // One item per line of the design text. Index 0 is chosen until the layout storage restores
    // the stored index.
    languageCombo->addItems(designText(u"dxBarCombo1.Items").split(QLatin1Char('\n')));
    languageCombo->setCurrentIndex(0);
    exportGroup->addEditor(designText(u"dxBarCombo1.Caption"), languageCombo, 100);
    // Only a choice of the user is told; the layout storage restoring the index is not.
    connect(languageCombo, &QComboBox::activated, this, [this] {
        // languageChosen only reports that the new language takes effect at the next start.
        runGuarded([this] { languageChosen(); });
        takeBackFocus();
    });

    // The pair of record-scope options: changing one sets the other to its negation.
    connect(currentRecordCheck, &QCheckBox::clicked, this, &MainWindow::currentRecordToggled);
    // `clicked` fires on user clicks only, not on setChecked, so setting the partner box does not
    // echo back. After each click exactly one box is checked.
    connect(allRecordsCheck, &QCheckBox::clicked, this, &MainWindow::allRecordsToggled);
}

void MainWindow::createGrid() {
    gridPages = new QStackedWidget(this);
    gridPages->setObjectName(QStringLiteral("cxGrid1"));
    // The active grid is read-only and opens its own context menu.
    activeView = new GridTableView(QStringLiteral("cxGrid1DBTableView1"), gridPages);
    activeView->setColumns(activeViewColumns());
    activeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    activeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(activeView, &QWidget::customContextMenuRequested, this, &MainWindow::showActiveGridMenu);
    // Rows scrolled into view show their remaining time at once, not only at the next tick.
    connect(activeView->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { runGuarded([this] { tick(); }); });
    archiveView = new GridTableView(QStringLiteral("cxGrid1DBTableView2"), gridPages);
    archiveView->setColumns(archiveViewColumns());
    // An editor opens on a second click or on typing, not on the first click.
    archiveView->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::AnyKeyPressed |
                                 QAbstractItemView::EditKeyPressed);
    // The archive grid's last column stretches to the view's right edge.
    archiveView->horizontalHeader()->setStretchLastSection(true);
    for (GridTableView *view : {activeView, archiveView}) {
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        // A row as high as designed, and at least one line of text with its margins.
        view->verticalHeader()->setDefaultSectionSize(
            std::max(DesignScale::of(this).toScreenY(20), view->fontMetrics().height() + 4));
    }
    // QStackedWidget shows the first page added, so the active grid is on screen at start and the
    // archive grid is page 1.
    gridPages->addWidget(activeView);
    gridPages->addWidget(archiveView);
    setCentralWidget(gridPages);
}

void MainWindow::createFormStorage() {
    // The settings file lives in the user's settings folder, under the GENERAL section. closeEvent
    // creates that folder before saving.
    settingsStorage = new AppIniFileStorage(
        QDir(userSettingsFolder()).filePath(QStringLiteral("formsettings.ini")), QStringLiteral("GENERAL"));
    layoutStorage = new WindowLayoutStorage(this, this);
    layoutStorage->setObjectName(QStringLiteral("FormStorageGrid1"));
    layoutStorage->setAppStorage(settingsStorage);
    layoutStorage->setAppStoragePath(QStringLiteral("%FORM_NAME%\\"));
    // Each stored property is a getter and setter pair. The language index restored here is
    // checked later by applyLanguage against the number of languages.
    layoutStorage->addStoredProperty(
        QStringLiteral("dxBarCombo1.ItemIndex"), [this] { return languageCombo->currentIndex(); },
        [this](const QVariant &index) { languageCombo->setCurrentIndex(index.toInt()); });
    layoutStorage->addStoredProperty(
        QStringLiteral("LastLayoutFolder"), [this] { return _layoutFolder; },
        [this](const QVariant &folder) { _layoutFolder = folder.toString(); });
    layoutStorage->addStoredProperty(
        QStringLiteral("LastExportFolder"), [this] { return _exportFolder; },
        [this](const QVariant &folder) { _exportFolder = folder.toString(); });
    // Registering both views lets their column layouts be saved and restored with the window.
    layoutStorage->addView(activeView);
    layoutStorage->addView(archiveView);
}

// settingsStorage is constructed with no parent argument, so the window deletes it here.
MainWindow::~MainWindow() {
    delete settingsStorage;
}

// These texts start empty and are filled by updateStrings from the language link under keys of the
// same names.
QString MainWindow::strCONFIG_FILENAME;
QString MainWindow::strBARCODE_ALLREADY_EXISTS;
QString MainWindow::strMSG_EMPTY_WEIGHT_IS_NOT_SET;
QString MainWindow::strCOM_FILE_NAME;
QString MainWindow::strDRY_PARSE_ERROR;
QString MainWindow::strWET_PARSE_ERROR;

// Each designed text of Form1 is linked to the widget setter that translationTarget finds for it.
// A path with no target is logged to the event log, not raised as an error.
void MainWindow::createLanguageLink() {
    languageLink = new LinkedTextContainer(QStringLiteral("Form1"), this);
    languageLink->setObjectName(QStringLiteral("siLangLinked_Form1"));
    registerStringTable(*languageLink);
    for (const TranslatedProperty &property : findWindowTexts(QStringLiteral("Form1"))->properties) {
        if (auto apply = translationTarget(property.path))
            languageLink->addText(property.path, property.builtIn, std::move(apply));
        else
            globalEventLog()->addTimeLine(
                QStringLiteral("Form1: no component for the text %1").arg(property.path));
    }
    connect(languageLink, &LinkedTextContainer::languageChanged, this, &MainWindow::onLanguageChanged);
}

std::function<void(const QString &)> MainWindow::translationTarget(const QString &path) {
    // The path is split at its first dot: "btnNew.Hint" gives name "btnNew" and property "Hint".
    // Without a dot, indexOf returns -1, so both name and property become the whole path.
    const qsizetype dot = path.indexOf(QLatin1Char('.'));
    const QString name = path.left(dot);
    const QString property = path.mid(dot + 1);
    const bool caption = property == QLatin1String("Caption");
    const bool hint = property == QLatin1String("Hint");

    // The targets are searched in a fixed order: window, tabs, groups, tool buttons, language
    // list, editor captions, actions, grid columns, then fixed paths. The first match wins.
    if (name == objectName() && caption)
        return [this](const QString &text) {
            setWindowTitle(text);
        };
    for (int index = 0; index < ribbon->count(); ++index) {
        if (ribbon->tab(index)->objectName() == name && caption)
            return [this, index](const QString &text) {
                ribbon->setTabCaption(index, text);
            };
    }
    if (auto *group = ribbon->findChild<RibbonGroup *>(name); group && caption)
        return [group](const QString &text) {
            group->setCaption(text);
        };
    // A button text other than Caption or Hint falls through to the later searches.
    if (auto *button = ribbon->findChild<QToolButton *>(name)) {
        if (caption)
            return [button](const QString &text) {
                button->setText(text);
            };
        if (hint)
            return [button](const QString &text) {
                button->setToolTip(text);
            };
    }
    if (name == languageCombo->objectName() && property == QLatin1String("Items")) {
        // Text lines beyond the number of items are ignored. Items without a line keep their text.
        return [this](const QString &text) {
            // The lines replace the items' texts; the chosen index stays.
            const int index = languageCombo->currentIndex();
            const QStringList items = text.split(QLatin1Char('\n'));
            for (int i = 0; i < languageCombo->count() && i < items.size(); ++i)
                languageCombo->setItemText(i, items[i]);
            languageCombo->setCurrentIndex(index);
        };
    }
    if (caption) {
        // The caption goes to the label of the first group holding an editor of that name.
        for (auto *group : ribbon->findChildren<RibbonGroup *>()) {
            if (QLabel *label = group->editorCaption(name))
                return [label](const QString &text) {
                    label->setText(text);
                };
        }
    }
    // findChild searches the whole window recursively, so actions made anywhere under it are
    // found.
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
    // The column name is captured by value, and the caption is set through the view by name.
    for (GridTableView *view : {activeView, archiveView}) {
        for (const GridColumn &column : view->columns()) {
            if (column.name == name && caption)
                return [view, name](const QString &text) {
                    view->setColumnCaption(name, text);
                };
        }
    }
    if (path == QLatin1String("dxRibbonStatusBar1.Panels.0.Text")) {
        // The status panel shows this prefix followed by the program version.
        return [this](const QString &text) {
            _statusPrefix = text;
            showStatusText();
        };
    }
    // The file filters are only stored here, for the save and open dialogs to use.
    if (path == QLatin1String("SaveDialog1.Filter"))
        return [this](const QString &text) {
            saveDialogFilter = text;
        };
    if (path == QLatin1String("OpenDialog1.Filter"))
        return [this](const QString &text) {
            openDialogFilter = text;
        };
    // An empty function tells createLanguageLink that the path has no target.
    return {};
}

void MainWindow::updateStrings() {
    // Each static string is filled from the language text under the key of the same name.
    fillStringTable(*languageLink, {{"strCONFIG_FILENAME", &strCONFIG_FILENAME},
                                    {"strBARCODE_ALLREADY_EXISTS", &strBARCODE_ALLREADY_EXISTS},
                                    {"strMSG_EMPTY_WEIGHT_IS_NOT_SET", &strMSG_EMPTY_WEIGHT_IS_NOT_SET},
                                    {"strCOM_FILE_NAME", &strCOM_FILE_NAME},
                                    {"strDRY_PARSE_ERROR", &strDRY_PARSE_ERROR},
                                    {"strWET_PARSE_ERROR", &strWET_PARSE_ERROR}});
    updateArchiveStrings();
    updateExportStrings();
    showArchiveSummary();
    // The `if (view)` guard skips a view not created yet. createWindow runs after createGrid, so
    // both views exist there.
    for (GridTableView *view : {activeView, archiveView})
        if (view)
            view->noteTooLongText = languageText(QStringLiteral("strMSG_NOTE_TOO_LONG"));
}

// New texts change caption and sample widths, so the ribbon minimum and the next-step column
// sample are measured again.
void MainWindow::onLanguageChanged() {
    updateStrings();
    faultList->setFormat(languageText(QStringLiteral("strSTATUS_FAULTS")));
    keepRibbonWhole();
    showNextStepsWhole();
    showWhetherListIsCurrent();
}

// The five next-step texts, one per line, become the NEXTSTEP column's sample, so its designed
// width fits the longest of them. This needs the store's language link, so it waits until the
// store is set.
void MainWindow::showNextStepsWhole() {
    if (!_store)
        return;
    QStringList steps;
    for (const char *key : {"strNEXT_STEP_TOTAL", "strNEXT_STEP_EMPTY_WEIGHT", "strNEXT_STEP_WET_WEIGHT",
                            "strNEXT_STEP_DRY_WEIGHT", "strNEXT_STEP_DONE"})
        steps << _store->languageLink->textOrDefault(QLatin1String(key));
    activeView->setColumnSample(QStringLiteral("cxGrid1DBTableView1NEXTSTEP"), steps.join(QLatin1Char('\n')));
}

QSize MainWindow::designedSize() const {
    // The designed client area of 1047 by 538 design units, scaled to this screen.
    return DesignScale::of(this).toScreen(QSize(1047, 538));
}

void MainWindow::showGridsWhole() {
    // Only the designed size grows; a placement the user chose stays as it was. (The size set at
    // construction, not one computed now: the font may measure differently once on the screen.)
    if (size() != _sizeAsDesigned && size() != designedSize())
        return;
    int needed = 0;
    for (const GridTableView *view : {activeView, archiveView})
        needed = std::max(needed, view->widthShowingAllColumns());
    // Example: if the grids need 1200 pixels and the page is 1030 wide, extra is 170. A 1047-wide
    // window grows to at most 1217, capped by the available screen width and never made narrower.
    const int extra = needed - gridPages->width();
    if (extra <= 0)
        return;
    // Designed for a narrower font, the grids' columns may need more room in the chosen language
    // (four date-time columns, long German words): the window grows as far as the screen allows.
    resize(std::max(width(), std::min(width() + extra, availableSize(this).width())), height());
}

void MainWindow::keepRibbonWhole() {
    // The window is never narrower than the widest ribbon tab needs for its captions, whatever
    // width was stored for it: a squeezed ribbon cuts its captions in the middle.
    int widest = 0;
    for (int index = 0; index < ribbon->count(); ++index)
        widest = std::max(widest, ribbon->tab(index)->sizeHint().width());
    // The minimum is 8 pixels beyond the widest tab's size hint. If the window is narrower,
    // setMinimumWidth widens it.
    setMinimumWidth(widest + 8);
}

void MainWindow::showStatusText() {
    statusPanel->setText(_statusPrefix + _version);
}

void MainWindow::showWhetherListIsCurrent() {
    // The warning shows only while a store exists and its active list is not current. It names the
    // time the list was read, in the locale's short format.
    if (!_store || _store->activeListCurrent()) {
        staleListLabel->hide();
        return;
    }
    staleListLabel->setText(languageText(QStringLiteral("strMSG_LIST_NOT_CURRENT"))
                                .arg(QLocale().toString(_store->activeListReadAt(), QLocale::ShortFormat)));
    staleListLabel->show();
}

void MainWindow::currentRecordToggled() {
    // The negation keeps the two scope options opposite after a user click.
    allRecordsCheck->setChecked(!currentRecordCheck->isChecked());
}

void MainWindow::allRecordsToggled() {
    currentRecordCheck->setChecked(!allRecordsCheck->isChecked());
}

void MainWindow::exitProgram() {
    // close() goes through closeEvent, which saves the layout and closes the lists.
    close();
}

void MainWindow::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // Only the first show restores the layout and runs firstShow. Later shows (after a minimize,
    // for example) do nothing more.
    if (_shown)
        return;
    _shown = true;
    // The stored placement, language index and grid layouts come back before the show handler.
    runGuarded([this] { layoutStorage->restore(); });
    // This runs after the restore, so a stored width narrower than the ribbon needs is raised
    // again.
    keepRibbonWhole();
    runGuarded([this] { firstShow(); });
}

void MainWindow::closeEvent(QCloseEvent *event) {
    QMainWindow::closeEvent(event);
    // If a handler rejected the close, nothing is saved or closed.
    if (!event->isAccepted())
        return;
    runGuarded([this] {
        QDir().mkpath(userSettingsFolder());
        // withFileMessages turns an ini failure into a message in the current language, and
        // runGuarded shows it. The close goes ahead either way.
        withFileMessages([this] { layoutStorage->save(); });
    });
    // A check of the trail still under way ends here, before the connections close.
    auditCheck->stop();
    // The lists are closed after the audit check has stopped.
    runGuarded([this] { beforeClose(); });
}

void MainWindow::beforeClose() {
    if (!_store)
        return;
    // Closing posts a pending change first, so a note typed in the last second is not lost; one
    // the database refuses is shown and the program closes all the same.
    _store->closeLists();
}

void MainWindow::createWindow() {
    updateStrings();
    // The views were registered with the form storage when it was created. A failing step ends
    // the creation here; the window is created all the same, and the failure is shown once the
    // window has its language.
    try {
        // Only std::exception types are caught. The first failing step skips the rest, so a
        // failure before Config::create leaves _config unassigned. firstShow then opens no
        // database.
        setUpFirstStartIfNeeded();
        const QString comPortPath = programFilePath(strCOM_FILE_NAME);
        // Serial settings are loaded only when the port file exists. Otherwise _comport keeps what
        // it had.
        if (QFileInfo::exists(comPortPath))
            loadSerialSettings(_comport, comPortPath);
        _config = Config::create(programFilePath(strCONFIG_FILENAME), sharedConfigPath());
        MeasurementStore::setConfigFile(_config);
    } catch (const std::exception &) {
        // The failure is kept and rethrown from firstShow once the language is loaded.
        _creationFailure = std::current_exception();
    }
}

QString MainWindow::languageText(const QString &key) const {
    // Falls back to the built-in text when the active language lacks the key.
    return languageLink->textOrDefault(key);
}

void MainWindow::withFileMessages(const std::function<void()> &step) {
    try {
        step();
    } catch (const ConfigMissingError &missing) {
        throw ConfigMissingError(missing.path(), languageText(QStringLiteral("strMSG_CONFIG_MISSING"))
                                                     .arg(QDir::toNativeSeparators(missing.path())));
    } catch (const ConfigValueError &bad) {
        throw Exception(languageText(QStringLiteral("strMSG_CONFIG_VALUE"))
                            .arg(bad.value(), bad.key(), QDir::toNativeSeparators(bad.path())));
    } catch (const FirstStartError &failed) {
        const QString path = QDir::toNativeSeparators(failed.path());
        // The first-start reason picks one of two messages: no shipped default, or a location that
        // cannot be written.
        throw Exception(languageText(failed.reason() == FirstStartError::Reason::ShippedFileMissing
                                         ? QStringLiteral("strMSG_FIRST_START_NO_DEFAULT")
                                         : QStringLiteral("strMSG_FIRST_START_UNWRITABLE"))
                            .arg(path));
    } catch (const IniFileError &refused) {
        const QString path = QDir::toNativeSeparators(refused.path());
        switch (refused.reason()) {
        case IniFileError::Reason::Unreadable:
            throw Exception(languageText(QStringLiteral("strMSG_INI_UNREADABLE")).arg(path));
        case IniFileError::Reason::LineBreak:
            throw Exception(languageText(QStringLiteral("strMSG_INI_LINE_BREAK")).arg(path, refused.key()));
        case IniFileError::Reason::Unwritable:
            // Unwritable leaves the switch for the message below. So does any reason not listed in
            // it.
            break;
        }
        // Exceptions of other types pass through unchanged.
        throw Exception(languageText(QStringLiteral("strMSG_INI_UNWRITABLE")).arg(path, refused.cause()));
    }
}

void MainWindow::keepGoingWithoutConfigFile(const std::function<void()> &step) {
    try {
        withFileMessages(step);
    } catch (const ConfigMissingError &missing) {
        messageService().showError(generalErrorText(missing.message()));
    }
}

void MainWindow::takeBackFocus() {
    // Skipped while the window is hidden or a modal box is open, so focus is not taken from the
    // box.
    if (!isVisible() || QApplication::activeModalWidget())
        return;
    activateWindow();
    raise();
    QWidget *focus = QApplication::focusWidget();
    // A widget focused inside this window keeps its focus. Focus moves to the current grid only
    // when nothing has it or another window does.
    if (!focus || focus->window() != this)
        gridPages->currentWidget()->setFocus();
}

void MainWindow::showCurrentRow() {
    if (!_store || !_store->activeListOpen())
        return;
    // A view scrolls only to a shown column; the first one on screen will do.
    QHeaderView *header = activeView->horizontalHeader();
    // Columns are walked in visual order, and the first one not hidden is used. If every column is
    // hidden, nothing scrolls.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (header->isSectionHidden(column))
            continue;
        activeView->scrollTo(activeView->model()->index(_store->activeRow(), column));
        return;
    }
}

void MainWindow::languageChosen() {
    messageService().showInformation(languageText(QStringLiteral("strMSG_LANGUAGE_NEXT_START")));
}

void MainWindow::setMeasurementStore(MeasurementStore *module) {
    _store = module;
    connect(module, &MeasurementStore::weighingSaved, this, &MainWindow::weighingSaved);
    connect(module, &MeasurementStore::activeListCurrentChanged, this, &MainWindow::showWhetherListIsCurrent);
    activeView->setDataModel(module->activeModel());
    archiveView->setDataModel(module->archiveModel());
    // A finished measurement is changed only with a reason, which the audit trail keeps.
    module->archiveModel()->setWriteGate([this] { return askArchiveReason(strMSG_CHANGE_RECORD); });
    archiveNavigator->setDataSource(module->archiveModel());
    // The remaining-time column gets its own delegate, parented to activeView.
    activeView->setItemDelegateForColumn(module->remainingTime().index(),
                                         new RemainingTimeDelegate(activeView));
    // Called again now because the store's language link has just become available.
    showNextStepsWhole();
}

void MainWindow::setSoundCues(std::unique_ptr<SoundCues> cues) {
    _sounds = std::move(cues);
}

void MainWindow::faultReported(const QString &text) {
    faultList->add(text, QTime::currentTime());
    if (_sounds)
        _sounds->play(SoundCues::Cue::Refused);
}

void MainWindow::weighingSaved() {
    // A saved weighing clears the fault list.
    faultList->clear();
    if (_sounds)
        _sounds->play(SoundCues::Cue::Saved);
}

void MainWindow::firstShow() {
    // The version goes into the status panel after the status prefix.
    _version = getVersionString(QCoreApplication::applicationFilePath());
    showStatusText();
    // Sound where config.ini allows it and the machine can play it.
    if (!_sounds)
        _sounds = SoundCues::create(!_config || _config->getSoundOn());
    // The language comes first and on its own, so that a database that cannot be opened is
    // reported in the chosen language and the window has it all the same.
    runGuarded([this] { applyLanguage(); });
    // Runs after the language is applied, since the translated captions and samples set the width
    // the grids need.
    showGridsWhole();
    if (_creationFailure) {
        // The exchange clears the stored failure, so it is shown only once.
        const std::exception_ptr failure = std::exchange(_creationFailure, nullptr);
        runGuarded([this, failure] { withFileMessages([failure] { std::rethrow_exception(failure); }); });
    }
    // Said over the window once it is on screen: a box opened from here would keep it hidden.
    QTimer::singleShot(0, this, [this] { runGuarded([this] { reportInstallation(); }); });
    // Without a configuration (its error was shown at creation) there is no database to open.
    if (_config && _store) {
        // The database opens only when both a configuration and a store exist.
        _store->setConnectionString(_config->getConnectionString());
        _store->open();
        // The chain is walked on a connection of its own; a hand edit of config.ini or
        // comport.ini since the last run is recorded now.
        auditCheck->start(_store->connection().connectionString());
        runGuarded([this] { auditSettings(); });
    }
    // The session starts even without a database.
    startSession();
    // The first scan of the day lands in the grid, not on a ribbon button.
    gridPages->currentWidget()->setFocus();
}

void MainWindow::applyLanguage() {
    // Without a language module, the window keeps its built-in texts.
    if (!activeLanguageModule)
        return;
    LanguageDispatcher *dispatcher = activeLanguageModule->dispatcher;
    dispatcher->setFileName(shippedFilePath(QStringLiteral("quarvel.sil")));
    try {
        // A file that cannot be opened ends the method with a message naming the file, before any
        // language is chosen.
        dispatcher->loadAllFromFile(dispatcher->fileName());
    } catch (const FileOpenError &) {
        // The window keeps its built-in German texts and says so in them.
        throw Exception(languageText(QStringLiteral("strMSG_LANGUAGE_FILE_MISSING"))
                            .arg(QDir::toNativeSeparators(dispatcher->fileName())));
    }
    // A stored index outside the list (an edited formsettings.ini) falls back to German, and the
    // window says which number it did not know.
    const int stored = languageCombo->currentIndex();
    // Example: with 3 languages, a stored index of 5 resets the list to 0 and throws, so this call
    // activates no language.
    if (stored < 0 || stored >= dispatcher->languageCount()) {
        languageCombo->setCurrentIndex(0);
        throw Exception(languageText(QStringLiteral("strMSG_UNKNOWN_LANGUAGE")).arg(stored));
    }
    // The dispatcher counts from 1, so list index 0 activates language 1.
    dispatcher->setActiveLanguage(stored + 1);
}
