// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/XlsxWriter.h"

#include "reports/SpreadsheetFormat.h"

#include <QDir>
#include <QHash>

#include <xlsxwriter.h>

namespace {

void check(lxw_error error, const QString &path) {
    if (error != LXW_NO_ERROR)
        throw ExportWriteError(path, QString::fromUtf8(lxw_strerror(error)));
}

} // namespace

void writeXlsxFile(const RowTable &table, const QString &sheetName, const QString &path,
                   const QLocale &locale) {
    checkSpreadsheetLimits(table, SpreadsheetFormat::Xlsx);
    const QByteArray nativePath = QFile::encodeName(QDir::toNativeSeparators(path));
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    lxw_workbook *workbook = workbook_new_opt(nativePath.constData(), &options);
    if (!workbook)
        throw ExportWriteError(path, QStringLiteral("libxlsxwriter"));
    // Closing frees the workbook; it also ends a failed export, whose file the caller discards.
    struct Closer {
        lxw_workbook *workbook;
        ~Closer() {
            if (workbook)
                workbook_close(workbook);
        }
    } closer{workbook};

    lxw_worksheet *sheet =
        workbook_add_worksheet(workbook, spreadsheetSheetName(sheetName).toUtf8().constData());
    if (!sheet)
        throw ExportWriteError(path, QStringLiteral("libxlsxwriter"));

    lxw_format *title = workbook_add_format(workbook);
    format_set_bold(title);
    QHash<QString, lxw_format *> formats;
    auto formatFor = [&](const QString &code) -> lxw_format * {
        if (code.isEmpty())
            return nullptr;
        lxw_format *&format = formats[code];
        if (!format) {
            format = workbook_add_format(workbook);
            format_set_num_format(format, code.toUtf8().constData());
        }
        return format;
    };
    // Midnight date-times show as dates alone, as in the grid.
    lxw_format *const midnight = formatFor(spreadsheetDateFormat(locale));
    const QVector<double> widths = spreadsheetColumnWidths(table, locale);
    QVector<lxw_format *> columnFormat(table.columnCount(), nullptr);
    for (int c = 0; c < table.columnCount(); ++c) {
        columnFormat[c] = formatFor(spreadsheetNumberFormat(table.column(c), locale));
        if (!columnFormat[c])
            continue;
        lxw_format *format = columnFormat[c];
        check(worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), widths[c],
                                   format),
              path);
    }
    for (int c = 0; c < table.columnCount(); ++c)
        if (!columnFormat[c])
            check(worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), widths[c],
                                       nullptr),
                  path);

    for (int c = 0; c < table.columnCount(); ++c)
        check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c),
                                     spreadsheetCellText(table.column(c).caption).toUtf8().constData(),
                                     title),
              path);
    QByteArray utf8;
    for (int r = 0; r < table.rowCount(); ++r) {
        const lxw_row_t row = static_cast<lxw_row_t>(r + 1);
        for (int c = 0; c < table.columnCount(); ++c) {
            const lxw_col_t col = static_cast<lxw_col_t>(c);
            const QVariant &value = table.value(r, c);
            lxw_error error = LXW_NO_ERROR;
            if (!value.isValid()) {
                if (columnFormat[c])
                    error = worksheet_write_blank(sheet, row, col, columnFormat[c]);
            } else if (table.column(c).type == FieldType::String || table.column(c).type == FieldType::Memo) {
                const QString text = value.toString();
                if (text.isEmpty())
                    continue;
                utf8 = spreadsheetCellText(text).toUtf8();
                error = worksheet_write_string(sheet, row, col, utf8.constData(), nullptr);
            } else if (table.column(c).type == FieldType::DateTime) {
                const double days = value.toDouble();
                error = worksheet_write_number(sheet, row, col, days,
                                               isMidnight(days) ? midnight : columnFormat[c]);
            } else {
                error = worksheet_write_number(sheet, row, col, value.toDouble(), columnFormat[c]);
            }
            check(error, path);
        }
    }
    closer.workbook = nullptr;
    check(workbook_close(workbook), path);
}
