// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/XlsxWriter.h"

#include "reports/SpreadsheetFormat.h"

#include <QDir>
#include <QFile>

#include <xlsxwriter.h>

XlsxSheetWriter::XlsxSheetWriter(QVector<RowTableColumn> columns, const QString &sheetName,
                                 const QLocale &locale)
    : _columns(std::move(columns))
    , _locale(locale)
    , _widths(_columns) {
    if (_columns.size() > kXlsxMaxColumns)
        throw Exception(QStringLiteral("%1 Spalten passen nicht in die Datei (höchstens %2).")
                            .arg(_columns.size())
                            .arg(kXlsxMaxColumns));
    // libxlsxwriter writes to a file name of its own, in a folder of this writer's.
    if (!_work.isValid())
        throw ExportWriteError(_work.path(), _work.errorString());
    _path = _work.filePath(QStringLiteral("export.xlsx"));
    const QByteArray nativePath = QFile::encodeName(QDir::toNativeSeparators(_path));
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    _tmpdir = QFile::encodeName(QDir::toNativeSeparators(_work.path()));
    options.tmpdir = _tmpdir.data();
    _workbook = workbook_new_opt(nativePath.constData(), &options);
    if (!_workbook)
        throw ExportWriteError(_path, QStringLiteral("libxlsxwriter"));
    _sheet = workbook_add_worksheet(_workbook, spreadsheetSheetName(sheetName).toUtf8().constData());
    if (!_sheet)
        throw ExportWriteError(_path, QStringLiteral("libxlsxwriter"));

    lxw_format *title = workbook_add_format(_workbook);
    format_set_bold(title);
    // Midnight date-times show as dates alone, as in the grid.
    _midnight = formatFor(spreadsheetDateFormat(_locale));
    _columnFormat.resize(_columns.size());
    for (int c = 0; c < _columns.size(); ++c) {
        _columnFormat[c] = formatFor(spreadsheetNumberFormat(_columns.at(c), _locale));
        check(worksheet_write_string(_sheet, 0, static_cast<lxw_col_t>(c),
                                     spreadsheetCellText(_columns.at(c).caption).toUtf8().constData(),
                                     title));
    }
}

XlsxSheetWriter::~XlsxSheetWriter() {
    // Closing frees the workbook; an unfinished one is written into the work folder, which goes.
    if (_workbook)
        workbook_close(_workbook);
}

void XlsxSheetWriter::check(int error) const {
    if (error != LXW_NO_ERROR)
        throw ExportWriteError(_path, QString::fromUtf8(lxw_strerror(static_cast<lxw_error>(error))));
}

lxw_format *XlsxSheetWriter::formatFor(const QString &code) {
    if (code.isEmpty())
        return nullptr;
    lxw_format *&format = _formats[code];
    if (!format) {
        format = workbook_add_format(_workbook);
        format_set_num_format(format, code.toUtf8().constData());
    }
    return format;
}

void XlsxSheetWriter::addRow(const QVector<QVariant> &values) {
    if (_rows >= kXlsxMaxRows - 1)
        throw TooManyRowsError(SpreadsheetFormat::Xlsx, _rows + 1, kXlsxMaxRows - 1);
    _widths.add(values);
    const lxw_row_t row = static_cast<lxw_row_t>(++_rows);
    for (int c = 0; c < _columns.size(); ++c) {
        const lxw_col_t col = static_cast<lxw_col_t>(c);
        const QVariant &value = values.at(c);
        const FieldType type = _columns.at(c).type;
        lxw_error error = LXW_NO_ERROR;
        if (!value.isValid()) {
            if (_columnFormat[c])
                error = worksheet_write_blank(_sheet, row, col, _columnFormat[c]);
        } else if (type == FieldType::String || type == FieldType::Memo) {
            const QString text = value.toString();
            if (text.isEmpty())
                continue;
            _utf8 = spreadsheetCellText(text).toUtf8();
            error = worksheet_write_string(_sheet, row, col, _utf8.constData(), nullptr);
        } else if (type == FieldType::DateTime) {
            const double days = value.toDouble();
            error = worksheet_write_number(_sheet, row, col, days,
                                           isMidnight(days) ? _midnight : _columnFormat[c]);
        } else {
            error = worksheet_write_number(_sheet, row, col, value.toDouble(), _columnFormat[c]);
        }
        check(error);
    }
}

void XlsxSheetWriter::finishFile() {
    // The columns' widths are known once every row was seen; the library writes them before
    // the rows when it closes the workbook.
    const QVector<double> widths = _widths.widths(_locale);
    for (int c = 0; c < _columns.size(); ++c)
        check(worksheet_set_column(_sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), widths[c],
                                   _columnFormat[c]));
    lxw_workbook *workbook = _workbook;
    _workbook = nullptr;
    check(workbook_close(workbook));
}

bool XlsxSheetWriter::finish(QIODevice &device) {
    finishFile();
    QFile finished(_path);
    if (!finished.open(QIODevice::ReadOnly))
        throw ExportWriteError(_path, finished.errorString());
    while (!finished.atEnd()) {
        const QByteArray chunk = finished.read(1 << 20);
        if (chunk.isEmpty() || device.write(chunk) != chunk.size())
            return false;
    }
    return true;
}
