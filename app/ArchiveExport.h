// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/RowTable.h"
#include "reports/SpreadsheetFormat.h"

#include <QString>
#include <QStringList>
#include <QVector>

class QTableView;

// What the grid export and the clipboard copy take from a grid view: its visible columns in
// the order they are shown, with the captions and widths the user sees.
QVector<RowTableColumnChoice> shownColumns(const QTableView &view);

// A file dialog filter in the language file's form ("Text|*.ext|Text|*.ext") in Qt's form
// ("Text (*.ext)" entries).
QStringList dialogFilters(const QString &filter);

// The format a chosen dialog filter stands for: .xlsx for a filter that names it, else .xls.
SpreadsheetFormat formatOfFilter(const QString &qtFilter);
