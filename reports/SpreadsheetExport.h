// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/RowTable.h"
#include "reports/SpreadsheetFormat.h"

#include <QLocale>
#include <QString>

// The file name with its extension replaced by the format's (".xls", ".xlsx"); a name without
// one gets it appended. Only the last path element's extension counts.
QString spreadsheetFileName(const QString &chosen, SpreadsheetFormat format);
// The format a file name asks for: .xlsx, or .xls for any other name.
SpreadsheetFormat spreadsheetFormatOf(const QString &path);

// Writes `table` to `path` in `format`. The file is written beside the target under a temporary
// name and renamed over it only when complete, so a failed export leaves an existing file as it
// was. Raises TooManyRowsError before anything is written, ExportWriteError when writing fails.
void writeSpreadsheet(const RowTable &table, const QString &path, SpreadsheetFormat format,
                      const QString &sheetName, const QLocale &locale = QLocale());
