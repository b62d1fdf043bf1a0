// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QLocale>
#include <QString>

#include <optional>

// Numbers in the program's own files are always written with "." as decimal separator, whatever
// the user's regional settings. These conversions use no locale and change no process-wide
// number-formatting state, so the balance thread can format weights at the same time.

// Parses blanks, an optional sign, digits with at most one ".", an optional exponent ("E"/"e",
// optional sign, digits). No thousands separators, no ",". Returns nothing if the text does not
// convert (the empty text included) or its magnitude is too large for a double.
std::optional<double> parseInvariantFloat(const QString &text);

// As parseInvariantFloat, but raises ConvertError "'<text>' ist kein gültiger Gleitkommawert".
double strToFloatInvariant(const QString &text);

// The shortest text with at most 15 significant digits: no trailing zeros, no decimal point for
// whole numbers, and the exponent form ("1E-6", "1.5E20") only for magnitudes below 0.00001 or
// with more than 15 integer digits.
QString floatToStrInvariant(double value);

// The one reading of a number the user typed in regional form (a weight, a number in the grid):
// blanks, an optional sign, digits with at most one decimal separator, an optional exponent. No
// thousands separators; a "." is no decimal separator unless the regional settings say so.
// Non-finite values ("nan", "inf") are no number.
std::optional<double> parseRegionalFloat(const QString &text, QChar decimalSeparator);

// The one display formatter of numbers: a format of "#" and "0" digit places with an optional "."
// ("#0.000" for weights, "0.00" for results). "0" places are always written, "#" places only
// where they carry a digit; no thousands separators. The number is rounded half away from zero
// on its shortest decimal form (the digits as a balance or the user wrote them), so 12.3455 shows
// as 12.346 and 1.005 as 1.01, as on paper. A value that rounds to zero has no sign. Non-finite
// values are written "nan", "inf", "-inf".
QString formatFloatPattern(double value, QStringView format, QChar decimalSeparator);

// The decimal separator of a locale (its first character).
QChar decimalSeparatorOf(const QLocale &locale);
