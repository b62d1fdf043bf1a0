// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/RowTable.h"
#include "reports/SpreadsheetColumnWidths.h"
#include "reports/SpreadsheetWriter.h"

#include <QFile>
#include <QLocale>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

#include <memory>
#include <string>
#include <vector>

class RawDeflater;

// An .xlsx workbook of one sheet, the same as the .xls writer's (bold title row, numbers and
// date-times with their formats, text, blank empty cells, column widths). The rows' markup is
// compressed as it comes into a work file, so memory stays the same whatever the number of rows;
// finishing puts the package together around it (the column widths, known only then, go before
// the rows) without compressing the rows again.
class XlsxSheetWriter : public SpreadsheetWriter {
public:
    // Raises ExportWriteError when the work file cannot be made.
    XlsxSheetWriter(QVector<RowTableColumn> columns, const QString &sheetName,
                    const QLocale &locale = QLocale());
    ~XlsxSheetWriter() override;

    // Raises TooManyRowsError for a row beyond what a sheet holds.
    void addRow(const QVector<QVariant> &values) override;
    bool finish(QIODevice &device) override;

private:
    // The cell style (index into the style sheet's cell formats) of a number format; 0 for none.
    int styleFor(const QString &code);
    void startRow(int row);
    void addCellStart(int column, int style, const char *type);
    void addText(const QString &text);
    void addNumber(double value);
    void flushRows(bool force);
    std::string stylesXml() const;
    std::string sheetHead() const;

    QVector<RowTableColumn> _columns;
    QLocale _locale;
    QString _sheetName;
    SpreadsheetColumnWidths _widths;
    QTemporaryDir _work;
    QFile _rowsFile;
    std::unique_ptr<RawDeflater> _rows;
    std::string _buffer;
    std::string _rowNumber; // of the row being written
    std::vector<std::string> _columnLetters;
    QStringList _formatCodes; // style i + 2 shows _formatCodes[i]
    std::vector<int> _columnStyle;
    int _midnightStyle = 0;
    int _rowCount = 0;
};
