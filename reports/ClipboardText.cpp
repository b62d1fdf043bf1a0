// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ClipboardText.h"

#include "reports/SpreadsheetFormat.h"

namespace {

// Quotes only cells whose exported text holds a tab, a double quote or LF; any other cell passes
// unchanged.
QString quotedCell(const QString &text) {
    const QString cell = exportedText(text);
    if (!cell.contains(QLatin1Char('\t')) && !cell.contains(QLatin1Char('"')) &&
        !cell.contains(QLatin1Char('\n')))
        return cell;
    QString quoted = cell;
    // Inner quotes are doubled before the wrapping, so a "b" becomes "a ""b""".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString htmlCell(const QString &text) {
    // Excel would start a new row at a plain <br>; this one stays inside the cell.
    return exportedText(text).toHtmlEscaped().replace(
        QLatin1Char('\n'), QStringLiteral("<br style=\"mso-data-placement:same-cell\">"));
}

} // namespace

QString clipboardText(const RowTable &table) {
    QStringList lines;
    QStringList cells;
    for (const RowTableColumn &column : table.columns())
        cells << quotedCell(column.caption);
    lines << cells.join(QLatin1Char('\t'));
    for (int row = 0; row < table.rowCount(); ++row) {
        cells.clear();
        for (int c = 0; c < table.columnCount(); ++c)
            cells << quotedCell(table.text(row, c));
        lines << cells.join(QLatin1Char('\t'));
    }
    // Joining rather than appending leaves no CR LF after the last row.
    return lines.join(QStringLiteral("\r\n"));
}

QString clipboardHtml(const RowTable &table) {
    // The charset tag lets the pasting program read non-ASCII texts as UTF-8.
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><table>\n<tr>");
    for (const RowTableColumn &column : table.columns())
        html += QStringLiteral("<th>") + htmlCell(column.caption) + QStringLiteral("</th>");
    html += QStringLiteral("</tr>\n");
    for (int row = 0; row < table.rowCount(); ++row) {
        html += QStringLiteral("<tr>");
        for (int c = 0; c < table.columnCount(); ++c) {
            // Every column type other than text, memo and date-time is right-aligned, as numbers
            // are in spreadsheets.
            const bool number = table.column(c).type != FieldType::String &&
                                table.column(c).type != FieldType::Memo &&
                                table.column(c).type != FieldType::DateTime;
            html += (number ? QStringLiteral("<td align=\"right\">") : QStringLiteral("<td>")) +
                    htmlCell(table.text(row, c)) + QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table></body></html>");
    return html;
}
