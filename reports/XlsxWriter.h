// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/RowTable.h"

#include <QLocale>
#include <QString>

// Writes `table` as an .xlsx workbook to `path` through libxlsxwriter in constant-memory mode:
// the same sheet as the .xls writer's (bold title row, numbers and date-times with their formats,
// text, blank empty cells, column widths). Raises TooManyRowsError before writing anything and
// ExportWriteError when the library fails.
void writeXlsxFile(const RowTable &table, const QString &sheetName, const QString &path,
                   const QLocale &locale = QLocale());
