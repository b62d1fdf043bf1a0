// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ClipboardText.h"

QString clipboardText(const RowTable &table) {
    QStringList lines;
    QStringList cells;
    for (const RowTableColumn &column : table.columns())
        cells << column.caption;
    lines << cells.join(QLatin1Char('\t'));
    for (int row = 0; row < table.rowCount(); ++row) {
        cells.clear();
        for (int c = 0; c < table.columnCount(); ++c)
            cells << table.text(row, c);
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QStringLiteral("\r\n"));
}
