// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/SpreadsheetColumnWidths.h"

#include "reports/SpreadsheetFormat.h"
#include "store/FieldFormats.h"
#include "support/DateTimeHelpers.h"

#include <algorithm>
#include <cmath>

namespace {

// The widest line of a text, in characters of the default font.
double widestLine(const QString &text) {
    double widest = 0;
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n')))
        widest = std::max(widest, spreadsheetTextWidth(line.toString()));
    return widest;
}

bool isText(FieldType type) {
    return type == FieldType::String || type == FieldType::Memo;
}

bool isNumber(FieldType type) {
    return type == FieldType::Float || type == FieldType::Integer || type == FieldType::SmallInt;
}

} // namespace

SpreadsheetColumnWidths::SpreadsheetColumnWidths(QVector<RowTableColumn> columns)
    : _columns(std::move(columns))
    , _seen(_columns.size()) {}

void SpreadsheetColumnWidths::add(const QVector<QVariant> &values) {
    for (int c = 0; c < _columns.size(); ++c) {
        const QVariant &value = values.at(c);
        if (!value.isValid())
            continue;
        Seen &seen = _seen[c];
        const FieldType type = _columns.at(c).type;
        if (isNumber(type)) {
            const double v = value.toDouble();
            seen.least = seen.any ? std::min(seen.least, v) : v;
            seen.most = seen.any ? std::max(seen.most, v) : v;
        } else if (isText(type)) {
            // Only a text longer than the width reached so far can widen the column.
            if (seen.widestText < kMaxTextColumnCharacters) {
                const QString text = value.toString();
                if (text.size() > seen.widestText / 2)
                    seen.widestText = std::max(seen.widestText, widestLine(exportedText(text)));
            }
        }
        seen.any = true;
    }
}

QVector<double> SpreadsheetColumnWidths::widths(const QLocale &locale) const {
    // A cell shows its text between margins of about one digit.
    constexpr double kMargin = 1.0;
    QVector<double> result(_columns.size());
    for (int c = 0; c < _columns.size(); ++c) {
        const RowTableColumn &column = _columns.at(c);
        const Seen &seen = _seen.at(c);
        double widest = 0;
        if (seen.any && column.type == FieldType::DateTime) {
            // Every date and time has the same digits; a day with two digits in each month
            // stands for them all, month names included.
            for (int month = 1; month <= 12; ++month)
                widest = std::max(widest, spreadsheetTextWidth(dateTimeToStr(
                                              QDateTime(QDate(2026, month, 28), QTime(23, 58, 58)), locale)));
        } else if (seen.any && isNumber(column.type)) {
            // The longest text of a number comes from the largest or the smallest one.
            for (const double v : {seen.least, seen.most}) {
                const QString text = column.type == FieldType::Float
                                         ? formatFloatDisplay(v, column.displayFormat, locale)
                                         : QString::number(static_cast<qint64>(v));
                widest = std::max(widest, spreadsheetTextWidth(text));
            }
        } else if (isText(column.type)) {
            widest = std::min(seen.widestText, kMaxTextColumnCharacters);
        }
        const double caption = widestLine(exportedText(column.caption)) * 1.1;
        const double needed = std::max(caption, widest) + kMargin;
        const double width = std::max(spreadsheetColumnWidth(column.width), needed);
        result[c] = std::min(255.0, std::ceil(width * 100.0) / 100.0);
    }
    return result;
}
