// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/FieldFormats.h"

#include "support/FloatText.h"

#include <cmath>

namespace {

// Reads count decimal digits starting at from. A missing or non-digit character clears ok and
// returns 0, and since ok is only ever cleared, several calls can share one flag.
int digits(QStringView text, int from, int count, bool &ok) {
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        if (i >= text.size() || !text[i].isDigit()) {
            ok = false;
            return 0;
        }
        value = value * 10 + text[i].digitValue();
    }
    return value;
}

} // namespace

QString formatFloatDisplay(double value, const QString &format, const QLocale &locale) {
    // NaN and infinity take the locale's text, because the pattern has no digits for them.
    if (std::isnan(value) || std::isinf(value))
        return locale.toString(value);
    if (format.isEmpty())
        return locale.toString(value, 'g', QLocale::FloatingPointShortest);
    return formatFloatPattern(value, format, decimalSeparatorOf(locale));
}

QString sqlDateTimeText(OleDateTime days) {
    const auto parts = splitDayCount(days);
    // A day count that splitDayCount rejects gives empty text.
    if (!parts)
        return QString();
    const qint64 ms = parts->msecsOfDay;
    // Example: 45296789 ms gives 45296 s, which prints as 12:34:56.789.
    const qint64 seconds = ms / 1000;
    return QString::asprintf("%04d-%02d-%02d %02lld:%02lld:%02lld.%03lld", parts->date.year(),
                             parts->date.month(), parts->date.day(), seconds / 3600, (seconds / 60) % 60,
                             seconds % 60, ms % 1000);
}

std::optional<OleDateTime> parseSqlDateTime(QStringView text) {
    text = text.trimmed();
    bool ok = true;
    // The date part has fixed positions: four year digits, then dashes at positions 4 and 7.
    if (text.size() < 10 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-'))
        return std::nullopt;
    const int year = digits(text, 0, 4, ok);
    const int month = digits(text, 5, 2, ok);
    const int day = digits(text, 8, 2, ok);
    int hour = 0;
    int minute = 0;
    int second = 0;
    int ms = 0;
    if (text.size() > 10) {
        // A time needs a space or "T" at position 10, colons at 13 and 16, and at least 19
        // characters in all.
        if ((text[10] != QLatin1Char(' ') && text[10] != QLatin1Char('T')) || text.size() < 19 ||
            text[13] != QLatin1Char(':') || text[16] != QLatin1Char(':'))
            return std::nullopt;
        hour = digits(text, 11, 2, ok);
        minute = digits(text, 14, 2, ok);
        second = digits(text, 17, 2, ok);
        if (text.size() > 19) {
            if (text[19] != QLatin1Char('.'))
                return std::nullopt;
            // Fractions of any length: milliseconds are kept.
            int place = 100;
            for (int i = 20; i < text.size(); ++i) {
                if (!text[i].isDigit())
                    return std::nullopt;
                ms += text[i].digitValue() * place;
                place /= 10;
            }
        }
    }
    // One ok check covers all seven digits calls above.
    if (!ok)
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, ms);
    // Out-of-range parts, such as a 30 February or hour 25, fail here rather than wrapping into
    // the next day.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return daysFromDateAndTime(date, time);
}
