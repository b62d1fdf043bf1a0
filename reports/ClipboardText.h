// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/RowTable.h"

#include <QString>

// The clipboard text of a table: a line of the column captions, then one line per row of the
// cells' display texts; a tab between cells, CR LF between lines, no line break at the end.
QString clipboardText(const RowTable &table);
