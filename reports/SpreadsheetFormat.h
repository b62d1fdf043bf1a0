// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/RowTable.h"
#include "support/Exceptions.h"

#include <QLocale>
#include <QString>
#include <QVector>

// What the .xls and .xlsx writers share: the limits of the formats, the translation of display
// formats and widths into a spreadsheet's terms, and their errors.

enum class SpreadsheetFormat { Xls, Xlsx };

// Rows (the title row included) and columns of an Excel 97-2003 sheet.
constexpr int kXlsMaxRows = 65536;
constexpr int kXlsMaxColumns = 256;
// Rows and columns of an .xlsx sheet.
constexpr int kXlsxMaxRows = 1048576;
constexpr int kXlsxMaxColumns = 16384;
// Characters a spreadsheet cell holds.
constexpr int kCellTextMaxLength = 32767;

// Rows or columns that a format cannot hold. Raised before anything is written.
class TooManyRowsError : public Exception {
public:
    TooManyRowsError(SpreadsheetFormat format, int dataRows, int maxDataRows);
    SpreadsheetFormat format() const { return _format; }
    int dataRows() const { return _dataRows; }
    int maxDataRows() const { return _maxDataRows; }

private:
    SpreadsheetFormat _format;
    int _dataRows;
    int _maxDataRows;
};

// A file that could not be written; the target keeps what it held.
class ExportWriteError : public Exception {
public:
    ExportWriteError(QString path, QString reason);
    const QString &path() const { return _path; }
    const QString &reason() const { return _reason; }

private:
    QString _path;
    QString _reason;
};

// Raises TooManyRowsError (or Exception for columns) when `table` does not fit `format`.
void checkSpreadsheetLimits(const RowTable &table, SpreadsheetFormat format);

// The spreadsheet number format of a column: the display format of a number column ("#0.000"),
// the regional date and time for a date-time column, empty (general) for everything else.
QString spreadsheetNumberFormat(const RowTableColumn &column, const QLocale &locale = QLocale());
// The regional date with the time of day, in spreadsheet format codes ("dd.mm.yyyy hh:mm:ss").
QString spreadsheetDateTimeFormat(const QLocale &locale = QLocale());
// The regional date alone, for date-times at midnight, which the grid shows without a time.
QString spreadsheetDateFormat(const QLocale &locale = QLocale());
// Whether a date-time (days since 30 December 1899) falls on midnight and so shows as a date.
bool isMidnight(double days);
// A grid width in pixels as a spreadsheet column width in characters of the default font.
double spreadsheetColumnWidth(int pixels);
// The width of each column of `table` in characters of the default font: at least as wide as in
// the grid, as its bold caption and as every value in the format the sheet shows it (so that no
// date-time or number shows as "###"); a text column is widened for its longest line up to
// kMaxTextColumnCharacters.
QVector<double> spreadsheetColumnWidths(const RowTable &table, const QLocale &locale = QLocale());
inline constexpr double kMaxTextColumnCharacters = 60;
// About how many characters of the default font (digits are one each) a text takes.
double spreadsheetTextWidth(const QString &text, bool bold = false);
// A valid sheet name: at most 31 characters, none of []:*?/\ ; "Archiv" when nothing is left.
QString spreadsheetSheetName(const QString &name);
// A text as every reader shows it alike: control characters other than tab and line break
// dropped, each line break (CR LF, CR or LF) one LF.
QString exportedText(const QString &text);
// A cell's text: exportedText within the cell limit, never cutting a character in two.
QString spreadsheetCellText(const QString &text);
