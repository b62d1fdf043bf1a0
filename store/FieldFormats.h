// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/DateTimeHelpers.h"

#include <QLocale>
#include <QString>
#include <QStringView>

#include <optional>

// Conversions between field values and their texts: the display formats of numbers and the text
// form in which date-times are stored and bound.

// A number in a display format made of "#" and "0" digit places with an optional "." ("#0.000",
// "0.00"): as many decimals as "0"/"#" places after the point (zeros kept for "0"), at least as
// many integer digits as "0" places before it; the decimal separator is the locale's; rounded as
// formatFloatPattern rounds. An empty format gives the shortest text that reads back as the same
// number.
QString formatFloatDisplay(double value, const QString &format, const QLocale &locale = QLocale());

// The stored text of a date-time: local time "yyyy-MM-dd hh:mm:ss.zzz", which sorts in time order.
QString sqlDateTimeText(OleDateTime days);

// Reads "yyyy-MM-dd hh:mm:ss[.zzz]" (also with "T" between date and time, or a date alone).
std::optional<OleDateTime> parseSqlDateTime(QStringView text);

// Days since 30 December 1899 of a date and a time of day (the program's date-time scale).
