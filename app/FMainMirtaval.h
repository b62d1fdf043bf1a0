#pragma once

#include "balance/SerialSettings.h"
#include "reports/RowTable.h"
#include "support/Config.h"

#include <QList>
#include <QMainWindow>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QAction;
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
class TFormStorageGrid;
class QTimer;
class QToolButton;
class Ribbon;
class LinkedTextContainer;
class TBarCode;
class TMeasurementDataModule;
class TMirtavalImageDataModule;
class ReportDesigner;
class ReportEngine;
class ReportPreview;

// The main window: ribbon, grid of measurements and status bar. Its components are public, as
// the commands and the layout storage reach them directly.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The images of the actions and the window icon come from the image module, which the
    // program creates after the window.
    void setImageList(const TMirtavalImageDataModule *images);

    // Ribbon and its items.
    Ribbon *dxRibbon1 = nullptr;
    QDateEdit *txtDateFrom = nullptr;
    QDateEdit *txtDateTo = nullptr;
    QSpinBox *cxBarEditItem4 = nullptr;  // "ID von:"
    QSpinBox *cxBarEditItem5 = nullptr;  // " bis:"
    QLineEdit *cxBarEditItem6 = nullptr; // "Probenname:"
    QLineEdit *cxBarEditItem7 = nullptr; // "Zusatzdaten"
    QCheckBox *cxBarEditItem2 = nullptr; // "Aktueller Datensatz"
    QCheckBox *cxBarEditItem3 = nullptr; // "Alle Datensätze"
    QComboBox *dxBarCombo1 = nullptr;    // "Sprache"
    QToolButton *btnChangeAdditionalData = nullptr;
    QToolButton *dxBarButton2 = nullptr; // "Druckayout"

    // The action list `s`.
    QAction *AC_New = nullptr;
    QAction *AC_Wet = nullptr;
    QAction *AC_Dry = nullptr;
    QAction *AC_ComPort = nullptr;
    QAction *AC_Exit = nullptr;
    QAction *ac_ExportGrid = nullptr;
    QAction *AC_AddLIneToClipboard = nullptr;
    QAction *AC_B_Zusatzdaten1 = nullptr;
    QAction *acLoadData = nullptr;
    QAction *acPrint = nullptr;
    QAction *acLayout = nullptr;
    // Every action of the window, for giving them their images.
    QList<QAction *> actionList;

    // The grid: one level per ribbon tab, each with its table view.
    QStackedWidget *cxGrid1 = nullptr;
    GridTableView *cxGrid1DBTableView1 = nullptr;
    GridTableView *cxGrid1DBTableView2 = nullptr;
    // The archive level: its view with the navigator bar underneath.
    QWidget *cxGrid1Level2 = nullptr;
    GridNavigator *cxGrid1DBTableView2Navigator = nullptr;

    // Placement, "Sprache" and grid layouts in the per-user settings file.
    AppIniFileStorage *JvAppIniFileStorage1 = nullptr;
    TFormStorageGrid *FormStorageGrid1 = nullptr;

    QLabel *dxRibbonStatusBar1Panel = nullptr;
    QTimer *CalculationTimer = nullptr;

    // File dialogs' filters ("Text|*.ext"), translated like captions.
    QString SaveDialog1Filter = designText(u"SaveDialog1.Filter");
    QString OpenDialog1Filter = designText(u"OpenDialog1.Filter");

    LinkedTextContainer *siLangLinked_Form1 = nullptr;

    // String table of the window class.
    static QString strCONFIG_FILENAME;
    static QString strBARCODE_ALLREADY_EXISTS;
    static QString strMSG_EMPTY_WEIGHT_IS_NOT_SET;
    static QString strCOM_FILE_NAME;
    static QString strDRY_PARSE_ERROR;
    static QString strWET_PARSE_ERROR;
    void UpdateStrings();
    void siLangLinked_Form1ChangeLanguage();
    void keepRibbonWhole();

    // The measurement store, created by the program after the window; the grid's views show its
    // data sources from then on.
    void setMeasurementDataModule(TMeasurementDataModule *module);
    TMeasurementDataModule *measurementDataModule() const { return _store; }

    // Workflow commands and the timer tick.
    void AC_NewExecute();
    void AC_WetExecute();
    void AC_DryExecute();
    void AC_B_Zusatzdaten1Execute();
    void AC_ComPortExecute();
    void CalculationTimerTimer();
    void AC_ExitExecute();
    void cxBarEditItem2PropertiesChange();
    void cxBarEditItem3PropertiesChange();

    // The archive tab: tab change, filter dates and "Start".
    void dxRibbon1TabChanged();
    void txtDateFromChange();
    void txtDateToChange();
    void acLoadDataExecute();
    static QString strMSG_DATE_IS_EMPTY;
    static QString strMSG_DELETE_RECORD;

    // The archive's export and copy (FMainMirtavalExport.cpp).
    void ac_ExportGridExecute();
    void AC_AddLIneToClipboardExecute();
    // The export's save dialog: the chosen file name (empty when cancelled) and filter. Asks no
    // question about an existing file. Tests put their own choice here.
    std::function<QString(const QStringList &filters, QString *selectedFilter)> SaveDialog1Execute;
    static QString strXLSX_FILTER;
    static QString strMSG_XLS_TOO_MANY_ROWS;
    static QString strMSG_XLSX_TOO_MANY_ROWS;
    static QString strMSG_EXPORT_WRITE_ERROR;
    static QString strMSG_EXPORT_READING;
    static QString strBTN_CANCEL;

    // Printing through a layout with a preview, and the layout designer (FMainMirtavalPrint.cpp).
    void acPrintExecute();
    void acLayoutExecute();
    // The layout file dialog: the chosen, existing file, or empty when cancelled. Tests put their
    // own choice here.
    std::function<QString()> OpenDialog1Execute;
    // Shows the prepared preview and the designer modally; tests look at them instead.
    std::function<void(ReportPreview &)> showReportPreview;
    std::function<void(ReportDesigner &)> showReportDesigner;
    ReportEngine &reportEngine();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // A component's built-in German text, as the text catalogue lists it beside its translations.
    static QString designText(QStringView path);
    QAction *makeAction(const char *name, int image);
    void createActions();
    void createRibbon();
    void createGrid();
    void createFormStorage();
    void createArchiveView();
    void UpdateArchiveStrings();
    void createExportCommands();
    void UpdateExportStrings();
    void createPrintCommands();
    // The rows of the record scope that "Aktueller Datensatz" sets; nothing when cancelled.
    std::optional<RowTable> reportRows();
    LinkedTextContainer *reportTexts();
    void createLanguageLink();
    // The setter of a translatable property "<component>.<Property>", or none for an unknown path.
    std::function<void(const QString &)> translationTarget(const QString &path);
    void showStatusText();
    // Loads the language file and activates the language chosen in "Sprache".
    void applyLanguage();
    void FormShow();
    void FormClose();
    // A string-table text of the window in the active language, German when it has none.
    QString languageText(const QString &key) const;
    // Runs `step` and words a failure of config.ini or another settings file for the user in the
    // chosen language: which file, which key.
    void withFileMessages(const std::function<void()> &step);
    // config.ini deleted while the program runs is reported, and the command goes on with the
    // values read before (the file is never created anew).
    void keepGoingWithoutConfigFile(const std::function<void()> &step);
    // After every command the main window is the active one again with the focus in its grid, so
    // the next scan or short cut lands here whatever box or window was closed last.
    void takeBackFocus();
    // The grid of the active measurements scrolls to the current row.
    void showCurrentRow();
    // "Sprache" takes effect at the next start; the window says so.
    void dxBarCombo1Change();

    // A weighing command: the barcode prompt, then the weighing window it opens on success.
    template <typename WeighingWindow>
    void runWeighingCommand();
    void FormCreate();

    bool _shown = false;
    TMeasurementDataModule *_store = nullptr;

public:
    // Fields other parts of the program reach directly.
    SerialSettings _comport;
    TBarCode *_barcodeWindow = nullptr;
    IConfigPtr _config;
    // What failed while the window was created, shown by the show handler in the chosen language.
    std::exception_ptr _creationFailure;
    int _counter = 0;
    bool _date_changed = false;

private:
    std::shared_ptr<ReportEngine> _reportEngine;
    LinkedTextContainer *siLangLinked_Reports = nullptr;
    QString _statusPrefix = designText(u"dxRibbonStatusBar1.Panels.0.Text");
    QString _version;
};
