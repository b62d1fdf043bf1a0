// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/RowTable.h"

#include <QString>

// The clipboard text of a table: a line of the column captions, then one line per row of the
// cells' display texts; a tab between cells, CR LF between lines, no line break at the end. A
// cell holding a tab, a double quote or a line break is quoted as spreadsheet programs quote it
// ("a ""b""" for a "b"), its line breaks as LF, so that a row pastes as one row. Control
// characters other than tab and line break are dropped.
QString clipboardText(const RowTable &table);

// The same table as HTML, for programs that paste HTML (spreadsheets keep cells and numbers,
// word processors a table): the captions as header cells, line breaks inside a cell as <br>.
QString clipboardHtml(const RowTable &table);
