// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/RowTable.h"
#include "reports/SpreadsheetColumnWidths.h"
#include "reports/SpreadsheetWriter.h"

#include <QByteArray>
#include <QIODevice>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <memory>

// The Excel 97-2003 workbook (BIFF8) of a table: one sheet with a bold title row of the column
// captions, then one row per table row in native form (numbers as numbers with the column's
// display format, date-times as dates with the regional date-time format, text as shared strings,
// empty cells blank) and the columns as wide as in the grid.

// Written a row at a time. The format puts the shared strings and the column widths before the
// cells, so the cells are kept as records (about 14 bytes each; a sheet holds at most 65,535
// rows) until the workbook is finished.
class XlsSheetWriter : public SpreadsheetWriter {
public:
    XlsSheetWriter(QVector<RowTableColumn> columns, QString sheetName, const QLocale &locale = QLocale());
    ~XlsSheetWriter() override;

    // Raises TooManyRowsError for a row beyond what a sheet holds.
    void addRow(const QVector<QVariant> &values) override;
    bool finish(QIODevice &device) override;
    // The "Workbook" stream of the rows so far.
    QByteArray workbookStream() const;

private:
    class Parts;
    QVector<RowTableColumn> _columns;
    QString _sheetName;
    QLocale _locale;
    SpreadsheetColumnWidths _widths;
    QStringList _customFormats;
    QVector<quint16> _formatOfXf;
    QVector<quint16> _columnXf;
    QVector<quint16> _midnightXf;
    int _rows = 0;
    std::unique_ptr<Parts> _parts;
};

// The "Workbook" stream. Raises TooManyRowsError when the rows do not fit a sheet.
QByteArray xlsWorkbookStream(const RowTable &table, const QString &sheetName,
                             const QLocale &locale = QLocale());

// The workbook in its compound file, written to `device`. Raises TooManyRowsError before writing
// anything; returns false when the device fails.
bool writeXls(const RowTable &table, const QString &sheetName, QIODevice &device,
              const QLocale &locale = QLocale());
