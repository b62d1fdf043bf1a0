// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "balance/SerialSettings.h"
#include "reports/RowTable.h"
#include "store/ArchiveStatistics.h"
#include "store/FirstStart.h"
#include "support/Config.h"

#include <QList>
#include <QLocale>
#include <QMainWindow>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class AuditTrailCheck;
class BarcodeScanInput;
class QDialog;
class RowSource;
struct AuditFilter;
struct AuditVerification;
class FaultList;
class SoundCues;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStackedWidget;
class AppIniFileStorage;
class GridNavigator;
class GridTableView;
class WindowLayoutStorage;
class QTimer;
class QToolButton;
class Ribbon;
class LinkedTextContainer;
class BarcodeDialog;
class MeasurementStore;
class ChartWindow;
class RibbonIcons;
class ReportDesigner;
class ReportEngine;
class ReportRows;
class ReportPreview;
class SignInDialog;
class UserSession;
class UsersWindow;
class MethodsWindow;
enum class UserRole;

// The main window: ribbon, grid of measurements and status bar. Its components are public, as
// the commands and the layout storage reach them directly.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The images of the actions and the window icon come from the image module, which the
    // program creates after the window.
    void setIcons(const RibbonIcons *images);

    // Ribbon and its items.
    Ribbon *ribbon = nullptr;
    QDateEdit *dateFromEdit = nullptr;
    QDateEdit *dateToEdit = nullptr;
    QSpinBox *idFromEdit = nullptr;          // "ID von:"
    QSpinBox *idToEdit = nullptr;            // " bis:"
    QLineEdit *sampleFilter = nullptr;       // "Probenname:"
    QLineEdit *notesFilter = nullptr;        // "Zusatzdaten"
    QCheckBox *currentRecordCheck = nullptr; // "Aktueller Datensatz"
    QCheckBox *allRecordsCheck = nullptr;    // "Alle Datensätze"
    QComboBox *languageCombo = nullptr;      // "Sprache"
    QToolButton *additionalDataButton = nullptr;
    QToolButton *printLayoutButton = nullptr; // "Druckayout"

    // The action list `s`.
    QAction *newAction = nullptr;
    QAction *wetAction = nullptr;
    QAction *dryAction = nullptr;
    QAction *balanceSetupAction = nullptr;
    QAction *exitAction = nullptr;
    QAction *exportAction = nullptr;
    QAction *copyAction = nullptr;
    QAction *additionalDataAction = nullptr;
    QAction *loadArchiveAction = nullptr;
    QAction *printAction = nullptr;
    QAction *layoutAction = nullptr;
    // Weighing an active measurement's empty dish or wet sample again (the active grid's menu).
    QAction *redoEmptyAction = nullptr;
    QAction *redoWetAction = nullptr;
    // The audit trail of the current measurement, and the whole trail filtered (MainWindowAudit.cpp).
    QAction *historyAction = nullptr;
    QAction *auditTrailAction = nullptr;
    // Every action of the window, for giving them their images.
    QList<QAction *> actionList;

    // The grid: one level per ribbon tab, each with its table view.
    QStackedWidget *gridPages = nullptr;
    GridTableView *activeView = nullptr;
    GridTableView *archiveView = nullptr;
    // The archive level: its view with the navigator bar underneath.
    QWidget *archivePage = nullptr;
    GridNavigator *archiveNavigator = nullptr;

    // Placement, "Sprache" and grid layouts in the per-user settings file.
    AppIniFileStorage *settingsStorage = nullptr;
    WindowLayoutStorage *layoutStorage = nullptr;

    QLabel *statusPanel = nullptr;
    // The last faults, until the next weighing is saved.
    FaultList *faultList = nullptr;
    // Shown while the active list holds the rows read before the server went away.
    QLabel *staleListLabel = nullptr;
    QTimer *tickTimer = nullptr;
    // A barcode scanned into the main window opens that dish's next step.
    BarcodeScanInput *scanInput = nullptr;

    // File dialogs' filters ("Text|*.ext"), translated like captions.
    QString saveDialogFilter = designText(u"SaveDialog1.Filter");
    QString openDialogFilter = designText(u"OpenDialog1.Filter");

    LinkedTextContainer *languageLink = nullptr;

    // String table of the window class.
    static QString strCONFIG_FILENAME;
    static QString strBARCODE_ALLREADY_EXISTS;
    static QString strMSG_EMPTY_WEIGHT_IS_NOT_SET;
    static QString strCOM_FILE_NAME;
    static QString strDRY_PARSE_ERROR;
    static QString strWET_PARSE_ERROR;
    void updateStrings();
    void onLanguageChanged();
    void keepRibbonWhole();
    // The window's designed size on this screen, for the font it runs with.
    QSize designedSize() const;
    // At its designed size the window widens, as far as the screen allows, until each grid shows
    // every caption and typical value of the chosen language.
    void showGridsWhole();
    // The grid's next-step column is as wide as the steps' names in the chosen language.
    void showNextStepsWhole();

    // The measurement store, created by the program after the window; the grid's views show its
    // data sources from then on.
    void setMeasurementStore(MeasurementStore *module);
    MeasurementStore *measurementStore() const { return _store; }

    // Workflow commands and the timer tick.
    void newMeasurement();
    void weighWet();
    void weighDry();
    void editAdditionalData();
    // The next step of the dish `barcode`, as one scan asks for it: an unknown barcode starts a
    // new measurement, a known one opens the weighing its measurement waits for.
    void openNextStep(const QString &barcode);
    // Weighing the current active measurement's empty dish or wet sample again, after a question
    // naming the dish.
    void redoEmptyWeighing();
    void redoWetWeighing();
    void setUpBalance();
    void tick();
    void exitProgram();
    void currentRecordToggled();
    void allRecordsToggled();

    // The archive tab: tab change, filter dates and "Start".
    void ribbonTabChanged();
    void dateFromChanged();
    void dateToChanged();
    void loadArchive();
    static QString strMSG_DATE_IS_EMPTY;
    static QString strMSG_DELETE_RECORD;
    static QString strMSG_CHANGE_RECORD;
    static QString strASK_REASON;
    static QString strREASON_CHOICES;
    static QString strMSG_REASON_REQUIRED;
    static QString strMSG_NO_MEASUREMENT_MATCHES;

    // The archive's export and copy (MainWindowExport.cpp).
    void exportArchive();
    void copyRowToClipboard();
    // The export's save dialog: the chosen file name (empty when cancelled) and filter. Asks no
    // question about an existing file. Tests put their own choice here.
    std::function<QString(const QStringList &filters, QString *selectedFilter)> chooseExportFile;
    static QString strXLSX_FILTER;
    static QString strMSG_XLS_TOO_MANY_ROWS;
    static QString strMSG_XLSX_TOO_MANY_ROWS;
    static QString strMSG_EXPORT_WRITE_ERROR;
    static QString strMSG_EXPORT_READING;
    static QString strBTN_CANCEL;
    static QString strEXPORT_SHEET_NAME;

    // Printing through a layout with a preview, and the layout designer (MainWindowPrint.cpp).
    void printArchive();
    void designLayout();
    // The layout file dialog: the chosen, existing file, or empty when cancelled. Tests put their
    // own choice here.
    std::function<QString()> chooseLayoutFile;
    // The sounds of saves and refusals; the program's are made at the first show from config.ini
    // (tests put their own here before).
    void setSoundCues(std::unique_ptr<SoundCues> cues);
    // Shows the prepared preview and the designer modally; tests look at them instead.
    std::function<void(ReportPreview &)> showReportPreview;
    std::function<void(ReportDesigner &)> showReportDesigner;
    ReportEngine &reportEngine();
    // The preview of `table` through the layout `engine` holds, with the designer a click away,
    // over `parent`; false when the report was too long and the user did not go on.
    bool previewReport(ReportEngine &engine, const RowTable &table, QWidget *parent);
    bool previewReport(ReportEngine &engine, const ReportRows &rows, QWidget *parent);
    // Writes the rows a source hands out into a spreadsheet file the user chooses, with a progress
    // window, the offer of .xlsx when .xls is too small, and `doneText` ("%1 rows ... %2") at the
    // end. `makeSource` is asked again for each attempt.
    void exportToSpreadsheet(const std::function<std::unique_ptr<RowSource>()> &makeSource,
                             const std::function<void(RowSource &, const RowTableProgress &)> &setProgress,
                             const QString &sheetName, const QString &doneText, QWidget *parent);

    // The History of the current measurement (of the archive when its tab is shown, else of the
    // active list), and the audit window (MainWindowAudit.cpp).
    void showHistory();
    void openAuditTrail();
    // Records, after asking, that the audit window's rows were reviewed; false if not recorded.
    bool reviewAuditTrail(const AuditFilter &filter, qint64 rows, qint64 lastRowId);
    // Shows the History and audit windows modally; tests look at them instead.
    std::function<void(QDialog &)> showAuditDialog;
    // The check of the trail in the background, started once the database is open.
    AuditTrailCheck *auditCheck = nullptr;
    // The message for a trail that is not intact; empty for an intact one.
    QString auditFaultText(const AuditVerification &result);
    // Records the settings that decide results where they differ from what the trail holds.
    void auditSettings();

    // Users, roles and the idle lock (MainWindowUsers.cpp).
    QAction *usersAction = nullptr;
    // Who works and what the role allows; with a user list, the sign-in and the idle lock.
    UserSession *session = nullptr;
    // Shown instead of the grids while the window is locked.
    QWidget *lockPage = nullptr;
    QLabel *userPanel = nullptr;
    void showUsersWindow();
    // Runs the sign-in window while the window is locked (at start and after the idle time).
    void signIn();
    // Show the sign-in and users windows modally; tests work them instead.
    std::function<void(SignInDialog &)> showSignIn;
    std::function<void(UsersWindow &)> showUsers;
    // The drying methods, for supervisors and administrators (disabled for technicians).
    QAction *methodsAction = nullptr;
    void showMethodsWindow();
    std::function<void(MethodsWindow &)> showMethods;

    // The archive's statistics (MainWindowStatistics.cpp): the summary line under the grid, read
    // from the database with every "Start", and the chart window of one result over those rows.
    QLabel *archiveSummaryLabel = nullptr;
    QAction *statisticsChartAction = nullptr;
    ChartWindow *chartWindow = nullptr;
    void openStatisticsChart();
    // The samples of the archive's rows with their replicates (MainWindowSamples.cpp), shown
    // modally; tests look at the window instead.
    QAction *samplesAction = nullptr;
    std::function<void(QDialog &)> showSamplesDialog;
    void openSamples();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // A component's built-in German text, as the text catalogue lists it beside its translations.
    static QString designText(QStringView path);
    // The image index of an action without an image.
    static constexpr int kNoImage = -1;
    QAction *makeAction(const char *name, int image);
    void createActions();
    void createRibbon();
    void createGrid();
    void createFormStorage();
    void createArchiveView();
    void updateArchiveStrings();
    // Asks why the current archive row is to be changed or deleted (`question` takes its number,
    // dish and sample) and hands the reason to the next write; false when none is given.
    bool askArchiveReason(const QString &question);
    void createExportCommands();
    void updateExportStrings();
    void createPrintCommands();
    void createUserCommands();
    void createUserPanel();
    // After the first show: who works, from config.ini's choice.
    void startSession();
    // The commands, the lock page and the status bar follow who works and whether it is locked.
    void applySession();
    // Closes every window but the main one, the sign-in and an open weighing.
    void closeWindowsBehindLock();
    QString roleText(UserRole role) const;
    void createStatisticsCommands();
    void createSampleCommands();
    // Reads the summary of the archive's filter and shows it under the grid.
    void summarizeArchive();
    void showArchiveSummary();
    // The rows of the record scope that "Aktueller Datensatz" sets; nothing when cancelled.
    struct PrintRows;
    std::unique_ptr<PrintRows> reportRows();
    LinkedTextContainer *reportTexts();
    void createAuditCommands();
    void auditTrailChecked(const AuditVerification &result);
    // The texts of the trail's check, shared with quarvel-admin.
    LinkedTextContainer *auditCheckTexts();
    // The caption of a stored field in the chosen language, as the archive shows it.
    std::function<QString(const QString &)> fieldLabel() const;
    void createLanguageLink();
    // The setter of a translatable property "<component>.<Property>", or none for an unknown path.
    std::function<void(const QString &)> translationTarget(const QString &path);
    void showStatusText();
    // Loads the language file and activates the language chosen in "Sprache".
    void applyLanguage();
    void firstShow();
    void beforeClose();
    // A string-table text of the window in the active language, German when it has none.
    QString languageText(const QString &key) const;
    // The locale of the chosen language, for what shows numbers and dates in it.
    QLocale chosenLocale() const;
    // Runs `step` and words a failure of config.ini or another settings file for the user in the
    // chosen language: which file, which key.
    void withFileMessages(const std::function<void()> &step);
    // config.ini deleted while the program runs is reported, and the command goes on with the
    // values read before (the file is never created anew).
    void keepGoingWithoutConfigFile(const std::function<void()> &step);
    // After every command the main window is the active one again with the focus in its grid, so
    // the next scan or short cut lands here whatever box or window was closed last.
    void takeBackFocus();
    void showWhetherListIsCurrent();
    // The grid of the active measurements scrolls to the current row.
    void showCurrentRow();
    // "Sprache" takes effect at the next start; the window says so.
    void languageChosen();

    // A weighing command: the barcode prompt, then the weighing window it opens on success.
    template <typename WeighingWindow>
    void runWeighingCommand();
    // The weighing window of the current measurement, when the measurement can be weighed so.
    template <typename WeighingWindow>
    void weighCurrent();
    // Creates the measurement `barcode` and weighs its empty dish.
    void startMeasurement(const QString &barcode);
    void weighEmptyDish();
    // The active grid's menu: the redo commands, for the row under the mouse.
    void showActiveGridMenu(const QPoint &position);
    void faultReported(const QString &text);
    void weighingSaved();
    void createWindow();
    // An installed program's first start: sets it up for its user while the window is created,
    // and says where at the first show; there too, a balance port the user may not open is named
    // with the group the user must join.
    void setUpFirstStartIfNeeded();
    void reportInstallation();

    bool _shown = false;
    QSize _sizeAsDesigned; // the window's size before a stored placement was restored
    std::optional<FirstStartSetup> _firstStart;
    MeasurementStore *_store = nullptr;

public:
    // Fields other parts of the program reach directly.
    SerialSettings _comport;
    BarcodeDialog *_barcodeWindow = nullptr;
    IConfigPtr _config;
    // What failed while the window was created, shown by the show handler in the chosen language.
    std::exception_ptr _creationFailure;
    int _counter = 0;
    bool _dateChanged = false;

private:
    std::shared_ptr<ReportEngine> _reportEngine;
    LinkedTextContainer *reportsLanguageLink = nullptr;
    LinkedTextContainer *adminLanguageLink = nullptr;
    std::shared_ptr<ReportEngine> _auditReportEngine;
    std::shared_ptr<ReportEngine> _samplesReportEngine;
    bool _auditFaultShown = false;
    QString _statusPrefix = designText(u"dxRibbonStatusBar1.Panels.0.Text");
    QString _version;
    std::unique_ptr<SoundCues> _sounds;
    // Where the layout and export file dialogs start: the folder last used with each (kept in
    // the per-user settings), at first the program's layouts and the user's documents.
    QString _layoutFolder;
    QString _exportFolder;
    QWidget *_pageBeforeLock = nullptr;
    bool _signingIn = false;
    bool _everSignedIn = false;
    // The statistics of the last "Start", shown again in another language.
    std::optional<ArchiveSummary> _archiveSummary;
};
