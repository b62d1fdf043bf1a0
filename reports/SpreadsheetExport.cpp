// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/SpreadsheetExport.h"

#include "reports/XlsWriter.h"
#include "reports/XlsxWriter.h"
#include "support/AtomicFile.h"

namespace {

// One instantiation per writer type, so each format entry can hold a plain function pointer to its
// factory.
template <typename Writer>
std::unique_ptr<SpreadsheetWriter> makeWriter(const QVector<RowTableColumn> &columns,
                                              const QString &sheetName, const QLocale &locale) {
    return std::make_unique<Writer>(columns, sheetName, locale);
}

} // namespace

const std::vector<SpreadsheetFormatEntry> &spreadsheetFormats() {
    // Built once, on the first call. Each maxDataRows is the format's row limit less one for the
    // title row.
    static const std::vector<SpreadsheetFormatEntry> formats{
        {SpreadsheetFormat::Xls, QLatin1String(".xls"), kXlsMaxRows - 1, &makeWriter<XlsSheetWriter>},
        {SpreadsheetFormat::Xlsx, QLatin1String(".xlsx"), kXlsxMaxRows - 1, &makeWriter<XlsxSheetWriter>},
    };
    return formats;
}

const SpreadsheetFormatEntry &spreadsheetFormatEntry(SpreadsheetFormat format) {
    // Linear search over the entries. A format without an entry raises an exception.
    for (const SpreadsheetFormatEntry &entry : spreadsheetFormats())
        if (entry.format == format)
            return entry;
    throw Exception(QStringLiteral("spreadsheetFormatEntry: unknown format"));
}

QString spreadsheetFileName(const QString &chosen, SpreadsheetFormat format) {
    const QString extension = spreadsheetFormatEntry(format).extension;
    // Only a dot after the last '/' or '\\' starts an extension. E.g. for Xlsx, "a.b/report"
    // becomes "a.b/report.xlsx" and "report.old" becomes "report.xlsx".
    const qsizetype separator =
        std::max(chosen.lastIndexOf(QLatin1Char('/')), chosen.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = chosen.lastIndexOf(QLatin1Char('.'));
    if (dot > separator)
        return chosen.left(dot) + extension;
    return chosen + extension;
}

SpreadsheetFormat spreadsheetFormatOf(const QString &path) {
    // The longest extension that matches, so ".xlsx" is not taken for ".xls".
    const SpreadsheetFormatEntry *found = nullptr;
    for (const SpreadsheetFormatEntry &entry : spreadsheetFormats())
        if (path.endsWith(entry.extension, Qt::CaseInsensitive) &&
            (!found || entry.extension.size() > found->extension.size()))
            found = &entry;
    return found ? found->format : SpreadsheetFormat::Xls;
}

std::optional<int> writeSpreadsheet(RowSource &source, const QString &path, SpreadsheetFormat format,
                                    const QString &sheetName, const QLocale &locale) {
    const SpreadsheetFormatEntry &entry = spreadsheetFormatEntry(format);
    // The file is opened before the writer is made, so a target that cannot be opened fails before
    // any row is read.
    AtomicFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ExportWriteError(path, file.errorString());
    // Counts every row the source hands on, including those past the format's limit.
    int rows = 0;
    try {
        const std::unique_ptr<SpreadsheetWriter> writer =
            entry.makeWriter(source.columns(), sheetName, locale);
        // Rows beyond what the format holds are only counted, so the message can say how many
        // there are; nothing of them is written.
        const bool complete = source.forEachRow([&](const QVector<QVariant> &values) {
            if (rows < entry.maxDataRows)
                writer->addRow(values);
            ++rows;
            return true;
        });
        // A cancelled read discards the temporary file and returns nothing, so an existing target
        // stays untouched.
        if (!complete) {
            file.discard();
            return std::nullopt;
        }
        // Checked only after the whole source is read, so the error can give the full count. The
        // partly written file is discarded.
        if (rows > entry.maxDataRows) {
            file.discard();
            throw TooManyRowsError(format, rows, entry.maxDataRows);
        }
        // The error string is taken before discard, which could replace it.
        if (!writer->finish(file)) {
            const QString reason = file.errorString();
            file.discard();
            throw ExportWriteError(path, reason);
        }
    } catch (const ExportWriteError &error) {
        // The writer's own work files are no business of the user's: the target is named.
        file.discard();
        // An error that already names the target is rethrown as it is. One that names another path
        // is raised again under the target's path, with the same reason.
        if (error.path() == path)
            throw;
        throw ExportWriteError(path, error.reason());
    }
    // Only a file that is whole on the disk replaces the old one.
    if (!file.commit())
        throw ExportWriteError(path, file.errorString());
    // The number of data rows written, without the title row.
    return rows;
}

void writeSpreadsheet(const RowTable &table, const QString &path, SpreadsheetFormat format,
                      const QString &sheetName, const QLocale &locale) {
    // Rows and columns are checked before the file is opened, so an oversized table fails without
    // touching the target. The row count from the streaming overload is dropped.
    checkSpreadsheetLimits(table, format);
    RowTableSource source(table);
    writeSpreadsheet(source, path, format, sheetName, locale);
}
