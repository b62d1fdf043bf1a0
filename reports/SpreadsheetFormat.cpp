// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/SpreadsheetFormat.h"

#include "reports/SpreadsheetColumnWidths.h"
#include "store/FieldFormats.h"
#include "support/DateTimeHelpers.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

// The message gives the row count, the extension and the limit. The numbers are also kept for
// callers.
TooManyRowsError::TooManyRowsError(SpreadsheetFormat format, int dataRows, int maxDataRows)
    : Exception(QStringLiteral("%1 Zeilen passen nicht in eine %2-Datei (höchstens %3).")
                    .arg(dataRows)
                    .arg(format == SpreadsheetFormat::Xls ? QStringLiteral(".xls") : QStringLiteral(".xlsx"))
                    .arg(maxDataRows))
    , _format(format)
    , _dataRows(dataRows)
    , _maxDataRows(maxDataRows) {}

// Path and reason are kept apart, so writeSpreadsheet can raise the error again under another
// path.
ExportWriteError::ExportWriteError(QString path, QString reason)
    : Exception(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2").arg(path, reason))
    , _path(std::move(path))
    , _reason(std::move(reason)) {}

void checkSpreadsheetLimits(const RowTable &table, SpreadsheetFormat format) {
    const bool xls = format == SpreadsheetFormat::Xls;
    // The title row takes one row of the format's limit, so a limit of N rows leaves N - 1 data
    // rows. Rows are checked before columns.
    const int maxRows = (xls ? kXlsMaxRows : kXlsxMaxRows) - 1; // the title row takes one
    if (table.rowCount() > maxRows)
        throw TooManyRowsError(format, table.rowCount(), maxRows);
    const int maxColumns = xls ? kXlsMaxColumns : kXlsxMaxColumns;
    if (table.columnCount() > maxColumns)
        throw Exception(QStringLiteral("%1 Spalten passen nicht in die Datei (höchstens %2).")
                            .arg(table.columnCount())
                            .arg(maxColumns));
}

namespace {

// Qt's date and time format letters in spreadsheet terms; quoted text stays literal.
QString spreadsheetCodes(const QString &qtFormat) {
    QString result;
    // Walks the Qt format one character at a time. The index is moved past anything a step
    // consumes.
    for (int i = 0; i < qtFormat.size(); ++i) {
        const QChar c = qtFormat[i];
        // A quoted run becomes a double-quoted literal, and an unclosed quote runs to the end. An
        // empty pair gives nothing. E.g. d 'de' MMMM becomes d "de" mmmm.
        if (c == QLatin1Char('\'')) {
            const int end = static_cast<int>(qtFormat.indexOf(QLatin1Char('\''), i + 1));
            const QString literal = qtFormat.mid(i + 1, (end < 0 ? qtFormat.size() : end) - i - 1);
            if (!literal.isEmpty())
                result += QLatin1Char('"') + literal + QLatin1Char('"');
            i = end < 0 ? static_cast<int>(qtFormat.size()) : end;
            continue;
        }
        // Qt's M (month) and H (24-hour) are written lower-case, as spreadsheet codes spell them.
        if (c == QLatin1Char('M'))
            result += QLatin1Char('m');
        else if (c == QLatin1Char('H'))
            result += QLatin1Char('h');
        else if (c == QLatin1Char('z'))
            continue; // milliseconds are not shown
        else if (c == QLatin1Char('A') || c == QLatin1Char('a')) {
            // A, a, AP or ap all become AM/PM. The second letter of a pair is skipped.
            if (i + 1 < qtFormat.size() &&
                (qtFormat[i + 1] == QLatin1Char('P') || qtFormat[i + 1] == QLatin1Char('p')))
                ++i;
            result += QStringLiteral("AM/PM");
        } else if (c.isLetter() && !QStringLiteral("dyhms").contains(c))
            result += QLatin1Char('\\') + c;
        else
            result += c;
    }
    return result;
}

} // namespace

QString spreadsheetDateTimeFormat(const QLocale &locale) {
    // The long time format loses a trailing time zone (t) and any fraction of seconds ([.,]z)
    // before conversion. E.g. "HH:mm:ss t" becomes "HH:mm:ss", then hh:mm:ss.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*$")));
    timeFormat.remove(QRegularExpression(QStringLiteral("[.,]z+")));
    return spreadsheetCodes(shortDateFormat(locale)) + QLatin1Char(' ') +
           spreadsheetCodes(timeFormat.trimmed());
}

QString spreadsheetDateFormat(const QLocale &locale) {
    return spreadsheetCodes(shortDateFormat(locale));
}

// True only when the day count can be split and its time of day is exactly zero milliseconds. A
// count that cannot be split is not midnight.
bool isMidnight(double days) {
    const auto parts = splitDayCount(days);
    return parts && parts->msecsOfDay == 0;
}

QString spreadsheetNumberFormat(const RowTableColumn &column, const QLocale &locale) {
    // A Float column uses its display format unchanged and DateTime the locale's format. Every
    // other type gets an empty string.
    switch (column.type) {
    case FieldType::Float:
        return column.displayFormat;
    case FieldType::DateTime:
        return spreadsheetDateTimeFormat(locale);
    default:
        return QString();
    }
}

double spreadsheetColumnWidth(int pixels) {
    // The default font's digits are 7 pixels wide, and a column has 5 pixels of margins.
    const double characters = std::max(0, pixels - 5) / 7.0;
    return std::round(characters * 100.0) / 100.0;
}

QString spreadsheetSheetName(const QString &name) {
    QString result = name;
    result.remove(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]")));
    // The name is cut to 31 characters before apostrophes are stripped from its ends, so the
    // result can come out shorter. A name with nothing left becomes "Archiv".
    result = result.trimmed().left(31);
    while (result.startsWith(QLatin1Char('\'')))
        result.remove(0, 1);
    while (result.endsWith(QLatin1Char('\'')))
        result.chop(1);
    return result.isEmpty() ? QStringLiteral("Archiv") : result;
}

QString exportedText(const QString &text) {
    // Control characters other than tab and newline are dropped. CR is one of them, so a text
    // holding CR goes through the loop, where a lone CR or a CR LF pair becomes one LF. E.g.
    // "a\r\nb\rc" gives "a\nb\nc".
    auto isDropped = [](QChar c) {
        return c.category() == QChar::Other_Control && c != QLatin1Char('\t') && c != QLatin1Char('\n');
    };
    if (std::none_of(text.begin(), text.end(), isDropped))
        return text;
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            result += QLatin1Char('\n');
        } else if (!isDropped(c)) {
            result += c;
        }
    }
    return result;
}

// Cut to kCellTextMaxLength UTF-16 units. If the cut would split a surrogate pair, its high half
// is dropped too, so no broken character remains.
QString spreadsheetCellText(const QString &text) {
    const QString cleaned = exportedText(text);
    if (cleaned.size() <= kCellTextMaxLength)
        return cleaned;
    qsizetype length = kCellTextMaxLength;
    if (cleaned.at(length - 1).isHighSurrogate())
        --length;
    return cleaned.left(length);
}

// Sums estimated widths in digits: listed narrow characters 0.5, listed wide ones 1.5, other upper
// case 1.25, units from U+2E80 2.0 (a surrogate pair's high half included), the rest 1.0. Low
// surrogates add nothing, so a pair counts once. Bold adds 10%. E.g. "Mai 1" is 1.5 + 1 + 0.5 +
// 0.5 + 1 = 4.5.
double spreadsheetTextWidth(const QString &text, bool bold) {
    // Digits of the default font are one unit wide; narrow and wide letters are estimated.
    static const QString narrow = QStringLiteral(" .,:;'|!ilIjtf()[]-/");
    static const QString wide = QStringLiteral("mwMW%@");
    double width = 0;
    for (const QChar c : text) {
        if (c.isLowSurrogate())
            continue;
        if (narrow.contains(c))
            width += 0.5;
        else if (wide.contains(c))
            width += 1.5;
        else if (c.isUpper())
            width += 1.25;
        else if (c.unicode() >= 0x2E80)
            width += 2.0; // ideographs and emoji take about two digits
        else
            width += 1.0;
    }
    return bold ? width * 1.1 : width;
}

// Feeds every row of the table through the same SpreadsheetColumnWidths a streaming writer uses,
// with one values vector filled again for each row.
QVector<double> spreadsheetColumnWidths(const RowTable &table, const QLocale &locale) {
    SpreadsheetColumnWidths widths(table.columns());
    QVector<QVariant> values(table.columnCount());
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int c = 0; c < table.columnCount(); ++c)
            values[c] = table.value(row, c);
        widths.add(values);
    }
    return widths.widths(locale);
}
