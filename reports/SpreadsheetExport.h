// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/RowSource.h"
#include "reports/RowTable.h"
#include "reports/SpreadsheetFormat.h"
#include "reports/SpreadsheetWriter.h"

#include <QLatin1String>
#include <QLocale>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The spreadsheet formats Quarvel writes, one entry each: what a new format needs besides its
// writer and the save dialog's filter text.
struct SpreadsheetFormatEntry {
    SpreadsheetFormat format;
    QLatin1String extension; // with its dot
    int maxDataRows;         // rows of a sheet besides the title row
    std::unique_ptr<SpreadsheetWriter> (*makeWriter)(const QVector<RowTableColumn> &columns,
                                                     const QString &sheetName, const QLocale &locale);
};
const std::vector<SpreadsheetFormatEntry> &spreadsheetFormats();
const SpreadsheetFormatEntry &spreadsheetFormatEntry(SpreadsheetFormat format);

// The file name with its extension replaced by the format's (".xls", ".xlsx"); a name without
// one gets it appended. Only the last path element's extension counts.
QString spreadsheetFileName(const QString &chosen, SpreadsheetFormat format);
// The format a file name asks for: .xlsx, or .xls for any other name.
SpreadsheetFormat spreadsheetFormatOf(const QString &path);

// Writes the rows of `source` to `path` in `format` as they are read, and returns how many were
// written; nothing when the source was cancelled. The file is written beside the target under a
// temporary name and renamed over it only when complete, so a failed or cancelled export leaves
// an existing file as it was. Raises TooManyRowsError (after reading the source to its end to
// count its rows, with nothing written) when the rows do not fit the format, ExportWriteError
// when writing fails.
std::optional<int> writeSpreadsheet(RowSource &source, const QString &path, SpreadsheetFormat format,
                                    const QString &sheetName, const QLocale &locale = QLocale());
// The same for a table held in memory.
void writeSpreadsheet(const RowTable &table, const QString &path, SpreadsheetFormat format,
                      const QString &sheetName, const QLocale &locale = QLocale());
