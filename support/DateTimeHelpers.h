// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

// The program's date-time scale: days since 30 December 1899 as a 64-bit float, the fraction
// being the time of day, in local time (the scale of Windows' OLE dates). For negative values the
// fraction still counts forward from midnight: -1.25 is 29 December 1899, 06:00.
using OleDateTime = double;

QDateTime dateTimeFromDays(OleDateTime days);
OleDateTime daysFromDateTime(const QDateTime &dateTime);

// The same scale without time zones, for code that converts many values.
struct DayCountParts {
    QDate date;
    int msecsOfDay = 0; // rounded to the millisecond
};
// Nothing for a value that is not finite.
std::optional<DayCountParts> splitDayCount(OleDateTime days);
OleDateTime daysFromDateAndTime(const QDate &date, const QTime &time);

// The platform's standard date-time text: the regional short date and long time, separated by one
// blank, the time left out at exactly midnight. Two-digit years in the short date are widened to
// four, as Windows shows them ("11.09.2017 14:03:05" for a German user).
QString dateTimeToStr(const QDateTime &dateTime, const QLocale &locale = QLocale());

// The regional short date format with the year widened to four digits, as dates are shown.
QString shortDateFormat(const QLocale &locale = QLocale());
