// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/RowTable.h"

#include <QByteArray>
#include <QIODevice>
#include <QLocale>
#include <QString>

// The Excel 97-2003 workbook (BIFF8) of a table: one sheet with a bold title row of the column
// captions, then one row per table row in native form (numbers as numbers with the column's
// display format, date-times as dates with the regional date-time format, text as shared strings,
// empty cells blank) and the columns as wide as in the grid.

// The "Workbook" stream. Raises TooManyRowsError when the rows do not fit a sheet.
QByteArray xlsWorkbookStream(const RowTable &table, const QString &sheetName,
                             const QLocale &locale = QLocale());

// The workbook in its compound file, written to `device`. Raises TooManyRowsError before writing
// anything; returns false when the device fails.
bool writeXls(const RowTable &table, const QString &sheetName, QIODevice &device,
              const QLocale &locale = QLocale());
