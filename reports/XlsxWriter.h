// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/RowTable.h"
#include "reports/SpreadsheetColumnWidths.h"
#include "reports/SpreadsheetWriter.h"

#include <QHash>
#include <QLocale>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// An .xlsx workbook through libxlsxwriter in constant-memory mode: the same sheet as the .xls
// writer's (bold title row, numbers and date-times with their formats, text, blank empty cells,
// column widths). Each row goes to the library's temporary sheet file as it comes, so memory
// stays the same whatever the number of rows; the finished workbook is copied into the target.
class XlsxSheetWriter : public SpreadsheetWriter {
public:
    // Raises ExportWriteError when the library cannot start a workbook.
    XlsxSheetWriter(QVector<RowTableColumn> columns, const QString &sheetName,
                    const QLocale &locale = QLocale());
    ~XlsxSheetWriter() override;

    // Raises TooManyRowsError for a row beyond what a sheet holds.
    void addRow(const QVector<QVariant> &values) override;
    bool finish(QIODevice &device) override;
    // Closes the workbook into its own file (the path given), without copying it anywhere.
    void finishFile();
    QString filePath() const { return _path; }

private:
    void check(int error) const;
    lxw_format *formatFor(const QString &code);

    QVector<RowTableColumn> _columns;
    QLocale _locale;
    SpreadsheetColumnWidths _widths;
    QTemporaryDir _work;
    QString _path;
    QByteArray _tmpdir; // the library keeps the pointer
    lxw_workbook *_workbook = nullptr;
    lxw_worksheet *_sheet = nullptr;
    QHash<QString, lxw_format *> _formats;
    QVector<lxw_format *> _columnFormat;
    lxw_format *_midnight = nullptr;
    int _rows = 0;
    QByteArray _utf8;
};
