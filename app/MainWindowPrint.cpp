// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's print commands: "Drucke" prints the archive rows of the record scope through
// a chosen layout with a preview, "Druckayout" opens the designer on the layout held since the
// last print (or the initial one).
#include "app/MainWindow.h"
#include "app/ReportChartImages.h"
#include "i18n/LanguageModule.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "reports/DataSetReportRows.h"
#include "reports/ReportEngine.h"
#include "reports/ReportRows.h"
#include "reports/ReportTexts.h"
#include "reports/ui/ReportDesigner.h"
#include "reports/ui/ReportPreview.h"
#include "store/DataSet.h"
#include "store/MeasurementStore.h"
#include "support/GeneralError.h"
#include "support/ProgramFolders.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>

namespace {

// Reading a large archive to its end shows a progress window after half a second.
constexpr int kProgressDelayMs = 500;

} // namespace

void MainWindow::createPrintCommands() {
    connect(printAction, &QAction::triggered, this, [this] { runGuarded([this] { printArchive(); }); });
    connect(layoutAction, &QAction::triggered, this, [this] { runGuarded([this] { designLayout(); }); });
    chooseLayoutFile = [this] {
        // The file must exist. The dialog starts in the folder of the last layout, at first in
        // the program's own layouts, never in the process's working folder.
        QString folder = _layoutFolder;
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = programFilePath(QStringLiteral("layouts"));
        QFileDialog dialog(this);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDirectory(folder);
        dialog.setNameFilter(qtFileFilter(openDialogFilter));
        dialog.setDefaultSuffix(QLatin1String(kReportLayoutExtension));
        if (dialog.exec() != QDialog::Accepted)
            return QString();
        const QString chosen = dialog.selectedFiles().value(0);
        _layoutFolder = QFileInfo(chosen).absolutePath();
        return chosen;
    };
    showReportPreview = [](ReportPreview &preview) {
        preview.showMaximized(), preview.exec();
    };
    showReportDesigner = [](ReportDesigner &designer) {
        designer.showMaximized(), designer.exec();
    };
}

ReportEngine &MainWindow::reportEngine() {
    if (!_reportEngine)
        _reportEngine = std::make_shared<ReportEngine>();
    return *_reportEngine;
}

LinkedTextContainer *MainWindow::reportTexts() {
    // Made when a print command first runs, when the language module exists.
    if (!reportsLanguageLink) {
        reportsLanguageLink = new LinkedTextContainer(QStringLiteral("Reports"), this);
        reportsLanguageLink->setObjectName(QStringLiteral("siLangLinked_Reports"));
        registerStringTable(*reportsLanguageLink);
        linkToLanguageModule(reportsLanguageLink);
        setReportTextContainer(reportsLanguageLink);
        // Layouts show the chart window's control chart, in the language chosen when they print;
        // none once the window is gone.
        const QPointer<MainWindow> window(this);
        const ReportChartDrawer draw =
            controlChartDrawer([window](const QString &key) { return window->languageText(key); },
                               [window](const QString &field) {
                                   const QString label = window->fieldLabel()(field);
                                   return label.isEmpty() ? field : label;
                               },
                               [window] { return window->chosenLocale(); });
        setReportChartDrawer([window, draw](const ReportChart &chart, const QSize &size) {
            return window ? draw(chart, size) : QImage();
        });
    }
    return reportsLanguageLink;
}

// The rows a print reads: the current row as a table, or every row of the archive's filter
// through a dataset of the print's own, read a window at a time as the report asks for them, so
// that printing the whole archive does not hold it in memory.
struct MainWindow::PrintRows {
    std::optional<RowTable> table;
    std::unique_ptr<DataSet> archive;
    std::unique_ptr<ReportRows> rows;
};

std::unique_ptr<MainWindow::PrintRows> MainWindow::reportRows() {
    // "Aktueller Datensatz" decides; its partner is kept opposite and is not read.
    const RecordScope scope =
        currentRecordCheck->isChecked() ? RecordScope::CurrentRow : RecordScope::AllRows;
    auto printRows = std::make_unique<PrintRows>();
    // A closed or never-filtered archive gives an empty table and so an empty report.
    if (_store && _store->archive().active() && scope == RecordScope::AllRows) {
        printRows->archive = _store->openArchiveReader();
        if (printRows->archive->windowed()) {
            printRows->rows = std::make_unique<DataSetReportRows>(*printRows->archive);
            return printRows;
        }
        printRows->archive.reset();
    }
    if (!_store) {
        printRows->table = RowTable();
    } else {
        QProgressDialog progress(reportText("strREADING_ARCHIVE"), reportText("strCANCEL"), 0, 0, this);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(kProgressDelayMs);
        progress.setAutoReset(false);
        progress.setAutoClose(false);
        progress.setValue(0);
        printRows->table = buildRowTable(_store->archive(), scope, {}, [&](int rows) {
            progress.setValue(rows);
            return !progress.wasCanceled();
        });
        progress.close();
        if (!printRows->table)
            return nullptr;
    }
    printRows->rows = std::make_unique<RowTableReportRows>(*printRows->table);
    return printRows;
}

void MainWindow::printArchive() {
    reportTexts();
    const QString fileName = chooseLayoutFile ? chooseLayoutFile() : QString();
    if (fileName.isEmpty())
        return;
    const std::unique_ptr<PrintRows> printRows = reportRows();
    if (!printRows)
        return;
    ReportEngine &engine = reportEngine();
    const ReportLayout heldLayout = engine.layout();
    const QString heldFile = engine.fileName();
    // A file gone since the dialog closed leaves an empty layout and no error.
    engine.loadFromFile(fileName);
    // A report too long to lay out at once is printed only when the user goes on; otherwise the
    // layout held before stays, for the next print and design.
    if (!previewReport(engine, *printRows->rows, this))
        engine.setLayout(heldLayout, heldFile);
}

bool MainWindow::previewReport(ReportEngine &engine, const RowTable &table, QWidget *parent) {
    return previewReport(engine, RowTableReportRows(table), parent);
}

bool MainWindow::previewReport(ReportEngine &engine, const ReportRows &rows, QWidget *parent) {
    reportTexts();
    ReportPreview preview(
        engine, rows, openDialogFilter,
        [&] {
            ReportDesigner designer(engine, rows, openDialogFilter, parent);
            showReportDesigner(designer);
        },
        parent);
    if (!preview.render())
        return false;
    showReportPreview(preview);
    return true;
}

void MainWindow::designLayout() {
    reportTexts();
    const std::unique_ptr<PrintRows> printRows = reportRows();
    if (!printRows)
        return;
    ReportDesigner designer(reportEngine(), *printRows->rows, openDialogFilter, this);
    showReportDesigner(designer);
}
