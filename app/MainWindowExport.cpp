// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's export group: "Exportiere Messung" writes the archive view as shown into a
// spreadsheet file, "Kopieren" puts the focused archive row with a title line on the clipboard.
#include "app/ArchiveExport.h"
#include "app/GridTableView.h"
#include "app/MainWindow.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "reports/ClipboardText.h"
#include "reports/RowSource.h"
#include "reports/SpreadsheetExport.h"
#include "store/MeasurementStore.h"
#include "support/Exceptions.h"
#include "support/GeneralError.h"
#include "support/MessageService.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QProgressDialog>
#include <QStandardPaths>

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
        // In the folder of the last export, at first in the user's documents; never in the
        // process's working folder.
        QString folder = _exportFolder;
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString chosen = QFileDialog::getSaveFileName(
            this, QString(), QDir(folder).filePath(QStringLiteral("default")),
            filters.join(QStringLiteral(";;")), selectedFilter, QFileDialog::DontConfirmOverwrite);
        if (!chosen.isEmpty())
            _exportFolder = QFileInfo(chosen).absolutePath();
        return chosen;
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
    // Every row the last filter loaded, in the grid's order, whichever row is focused, written
    // as it is read: the export holds a batch of rows, never the whole archive.
    exportToSpreadsheet(
        [this] {
            return std::make_unique<DataSetRowSource>(_store->archive(), RecordScope::AllRows,
                                                      shownColumns(*archiveView), DataSet::RowOrder::Shown);
        },
        [](RowSource &source, const RowTableProgress &progress) {
            static_cast<DataSetRowSource &>(source).setProgress(progress);
        },
        strEXPORT_SHEET_NAME, languageText(QStringLiteral("strMSG_EXPORT_DONE")), this);
}

void MainWindow::exportToSpreadsheet(
    const std::function<std::unique_ptr<RowSource>()> &makeSource,
    const std::function<void(RowSource &, const RowTableProgress &)> &setProgress, const QString &sheetName,
    const QString &doneText, QWidget *parent) {
    const QStringList filters = dialogFilters(saveDialogFilter + QLatin1Char('|') + strXLSX_FILTER);
    QString selectedFilter = filters.value(0);
    const QString chosen = chooseExportFile(filters, &selectedFilter);
    if (chosen.isEmpty())
        return;
    SpreadsheetFormat format = formatOfFilter(selectedFilter);

    for (;;) {
        QProgressDialog progress(strMSG_EXPORT_READING.arg(0), strBTN_CANCEL, 0, 0, parent);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(kProgressDelayMs);
        progress.setAutoReset(false);
        progress.setValue(0);
        const std::unique_ptr<RowSource> source = makeSource();
        if (setProgress)
            setProgress(*source, [&](int rows) {
                progress.setLabelText(strMSG_EXPORT_READING.arg(rows));
                progress.setValue(rows);
                return !progress.wasCanceled();
            });
        const QString file = spreadsheetFileName(chosen, format);
        std::optional<int> written;
        try {
            written = writeSpreadsheet(*source, file, format, sheetName);
        } catch (const TooManyRowsError &e) {
            // Hides the window and stops its timer, which would otherwise show it later, in the
            // middle of a question.
            progress.reset();
            // An .xls sheet cannot hold them all: nothing is cut off; the user may take .xlsx.
            if (e.format() == SpreadsheetFormat::Xls) {
                if (!messageService().askYesNo(
                        strMSG_XLS_TOO_MANY_ROWS.arg(e.dataRows()).arg(e.maxDataRows())))
                    return;
                format = SpreadsheetFormat::Xlsx;
                continue;
            }
            messageService().showWarning(strMSG_XLSX_TOO_MANY_ROWS.arg(e.dataRows()).arg(e.maxDataRows()));
            return;
        } catch (const ExportWriteError &e) {
            progress.reset();
            throw Exception(strMSG_EXPORT_WRITE_ERROR.arg(e.path(), e.reason()));
        }
        progress.reset();
        if (!written) // cancelled: no file was made or replaced
            return;
        messageService().showInformation(
            doneText.arg(*written).arg(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())));
        return;
    }
}

void MainWindow::copyRowToClipboard() {
    if (!_store)
        return;
    const auto table = buildRowTable(_store->archive(), RecordScope::CurrentRow, shownColumns(*archiveView));
    if (!table)
        return;
    // Plain text that spreadsheets read back as one row per measurement, and an HTML table for
    // programs that prefer it.
    auto *content = new QMimeData;
    content->setText(clipboardText(*table));
    content->setHtml(clipboardHtml(*table));
    QApplication::clipboard()->setMimeData(content);
}
