#pragma once

#include <QList>
#include <QMainWindow>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStackedWidget;
class AppIniFileStorage;
class GridTableView;
class TFormStorageGrid;
class QTimer;
class QToolButton;
class Ribbon;
class TMirtavalImageDataModule;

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
    QList<QAction *> s;

    // The grid: one level per ribbon tab, each with its table view.
    QStackedWidget *cxGrid1 = nullptr;
    GridTableView *cxGrid1DBTableView1 = nullptr;
    GridTableView *cxGrid1DBTableView2 = nullptr;

    // Placement, "Sprache" and grid layouts in the per-user settings file.
    AppIniFileStorage *JvAppIniFileStorage1 = nullptr;
    TFormStorageGrid *FormStorageGrid1 = nullptr;

    QLabel *dxRibbonStatusBar1Panel = nullptr;
    QTimer *CalculationTimer = nullptr;

    void AC_ExitExecute();
    void cxBarEditItem2PropertiesChange();
    void cxBarEditItem3PropertiesChange();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QAction *makeAction(const char *name, const QString &caption, int image);
    void createActions();
    void createRibbon();
    void createGrid();
    void createFormStorage();
    void FormShow();
    void FormClose();

    bool _shown = false;
};
