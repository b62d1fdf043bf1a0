// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/DateTimeHelpers.h"

#include <QRegularExpression>

#include <cmath>

namespace {

constexpr qint64 kMsPerDay = 24 * 60 * 60 * 1000;

QDate epoch() {
    return QDate(1899, 12, 30);
}

} // namespace

// Splits a day count into date and time of day; the time is the absolute value of the fraction, so
// -1.25 gives whole -1 (day -1) and 0.25 of a day, 06:00.
std::optional<DayCountParts> splitDayCount(OleDateTime days) {
    if (!std::isfinite(days))
        return std::nullopt;
    const double whole = std::trunc(days);
    // Example: 2.9999999999 leaves a fraction that rounds to 86,400,000 ms, which the branch below
    // turns into 0 ms on day 3.
    auto ms = static_cast<qint64>(std::llround(std::fabs(days - whole) * kMsPerDay));
    auto dayOffset = static_cast<qint64>(whole);
    if (ms >= kMsPerDay) {
        // Rounding carried the time over midnight.
        ms -= kMsPerDay;
        // The carry moves away from zero, matching the sign rule: -1.9999999999 becomes day -2 at
        // 00:00.
        dayOffset += days < 0 ? -1 : 1;
    }
    return DayCountParts{epoch().addDays(dayOffset), static_cast<int>(ms)};
}

// For a date before day zero the time fraction is subtracted, so day -1 at 06:00 gives -1 - 0.25 =
// -1.25, which splitDayCount reads back the same way.
OleDateTime daysFromDateAndTime(const QDate &date, const QTime &time) {
    const auto dayOffset = static_cast<double>(epoch().daysTo(date));
    const double fraction = static_cast<double>(time.msecsSinceStartOfDay()) / kMsPerDay;
    return dayOffset >= 0 ? dayOffset + fraction : dayOffset - fraction;
}

QDateTime dateTimeFromDays(OleDateTime days) {
    const auto parts = splitDayCount(days);
    // NaN and infinity give an invalid QDateTime; other values are taken as local time.
    if (!parts)
        return {};
    return QDateTime(parts->date, QTime::fromMSecsSinceStartOfDay(parts->msecsOfDay));
}

OleDateTime daysFromDateTime(const QDateTime &dateTime) {
    // The scale is in local time, so a UTC or other-zone value is converted first.
    const QDateTime local = dateTime.toLocalTime();
    return daysFromDateAndTime(local.date(), local.time());
}

QString shortDateFormat(const QLocale &locale) {
    QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    // Only a format lacking "yyyy" is widened: "dd.MM.yy" becomes "dd.MM.yyyy". Replacing in a
    // format that already has "yyyy" would give eight y.
    if (!dateFormat.contains(QLatin1String("yyyy")))
        dateFormat.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return dateFormat;
}

QString dateTimeToStr(const QDateTime &dateTime, const QLocale &locale) {
    QString text = locale.toString(dateTime.date(), shortDateFormat(locale));
    // Only exactly 00:00:00.000 drops the time; 00:00:00.500 is still shown.
    if (dateTime.time() != QTime(0, 0)) {
        // Qt's long time format carries the time zone, which Windows' does not.
        static const QRegularExpression timeZone(QStringLiteral("\\s*t+\\s*$"));
        QString timeFormat = locale.timeFormat(QLocale::LongFormat);
        timeFormat.remove(timeZone);
        text += QLatin1Char(' ') + locale.toString(dateTime.time(), timeFormat.trimmed());
    }
    return text;
}
