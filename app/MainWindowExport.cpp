// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's export group: "Exportiere Messung" writes the archive view as shown into a
// spreadsheet file, "Kopieren" puts the focused archive row with a title line on the clipboard.
#include "app/ArchiveExport.h"
#include "app/GridTableView.h"
#include "app/MainWindow.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "reports/ClipboardText.h"
#include "reports/SpreadsheetExport.h"
#include "store/MeasurementStore.h"
#include "support/Exceptions.h"
#include "support/GeneralError.h"
#include "support/MessageService.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMimeData>
#include <QProgressDialog>

QString MainWindow::strXLSX_FILTER;
QString MainWindow::strMSG_XLS_TOO_MANY_ROWS;
QString MainWindow::strMSG_XLSX_TOO_MANY_ROWS;
QString MainWindow::strMSG_EXPORT_WRITE_ERROR;
QString MainWindow::strMSG_EXPORT_READING;
QString MainWindow::strBTN_CANCEL;
QString MainWindow::strEXPORT_SHEET_NAME = QStringLiteral("Archiv");

namespace {

// Reading a large archive to its end shows a progress window after half a second.
constexpr int kProgressDelayMs = 500;

} // namespace

void MainWindow::createExportCommands() {
    connect(exportAction, &QAction::triggered, this, [this] { runGuarded([this] { exportArchive(); }); });
    connect(copyAction, &QAction::triggered, this, [this] { runGuarded([this] { copyRowToClipboard(); }); });
    chooseExportFile = [this](const QStringList &filters, QString *selectedFilter) {
        // No initial folder: the dialog starts where the platform puts it.
        return QFileDialog::getSaveFileName(this, QString(), QStringLiteral("default"),
                                            filters.join(QStringLiteral(";;")), selectedFilter,
                                            QFileDialog::DontConfirmOverwrite);
    };
}

void MainWindow::updateExportStrings() {
    fillStringTable(*languageLink, {{"strXLSX_FILTER", &strXLSX_FILTER},
                                    {"strMSG_XLS_TOO_MANY_ROWS", &strMSG_XLS_TOO_MANY_ROWS},
                                    {"strMSG_XLSX_TOO_MANY_ROWS", &strMSG_XLSX_TOO_MANY_ROWS},
                                    {"strMSG_EXPORT_WRITE_ERROR", &strMSG_EXPORT_WRITE_ERROR},
                                    {"strMSG_EXPORT_READING", &strMSG_EXPORT_READING},
                                    {"strBTN_CANCEL", &strBTN_CANCEL},
                                    {"strEXPORT_SHEET_NAME", &strEXPORT_SHEET_NAME}});
}

void MainWindow::exportArchive() {
    if (!_store)
        return;
    const QStringList filters = dialogFilters(saveDialogFilter + QLatin1Char('|') + strXLSX_FILTER);
    QString selectedFilter = filters.value(0);
    const QString chosen = chooseExportFile(filters, &selectedFilter);
    if (chosen.isEmpty())
        return;
    SpreadsheetFormat format = formatOfFilter(selectedFilter);

    // Every row the last filter loaded, in the grid's order, whichever row is focused.
    QProgressDialog progress(strMSG_EXPORT_READING.arg(0), strBTN_CANCEL, 0, 0, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(kProgressDelayMs);
    progress.setAutoReset(false);
    progress.setValue(0);
    const auto table = buildRowTable(
        *_store->archiveDataSet, RecordScope::AllRows, shownColumns(*archiveView),
        [&](int rows) {
            progress.setLabelText(strMSG_EXPORT_READING.arg(rows));
            progress.setValue(rows);
            return !progress.wasCanceled();
        },
        DataSet::RowOrder::Shown);
    // Hides the window and stops its timer, which would otherwise show it later, in the middle of
    // a question or of writing.
    progress.reset();
    if (!table)
        return;

    // An .xls sheet cannot hold them all: nothing is cut off; the user may take .xlsx instead.
    if (format == SpreadsheetFormat::Xls && table->rowCount() > kXlsMaxRows - 1) {
        if (!messageService().askYesNo(strMSG_XLS_TOO_MANY_ROWS.arg(table->rowCount()).arg(kXlsMaxRows - 1)))
            return;
        format = SpreadsheetFormat::Xlsx;
    }
    if (format == SpreadsheetFormat::Xlsx && table->rowCount() > kXlsxMaxRows - 1) {
        messageService().showWarning(strMSG_XLSX_TOO_MANY_ROWS.arg(table->rowCount()).arg(kXlsxMaxRows - 1));
        return;
    }
    const QString file = spreadsheetFileName(chosen, format);
    try {
        writeSpreadsheet(*table, file, format, strEXPORT_SHEET_NAME);
    } catch (const ExportWriteError &e) {
        throw Exception(strMSG_EXPORT_WRITE_ERROR.arg(e.path(), e.reason()));
    }
}

void MainWindow::copyRowToClipboard() {
    if (!_store)
        return;
    const auto table =
        buildRowTable(*_store->archiveDataSet, RecordScope::CurrentRow, shownColumns(*archiveView));
    if (!table)
        return;
    // Plain text that spreadsheets read back as one row per measurement, and an HTML table for
    // programs that prefer it.
    auto *content = new QMimeData;
    content->setText(clipboardText(*table));
    content->setHtml(clipboardHtml(*table));
    QApplication::clipboard()->setMimeData(content);
}
