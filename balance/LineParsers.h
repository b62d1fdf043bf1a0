// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "balance/BalanceReading.h"

#include <QByteArray>
#include <QChar>
#include <QString>

#include <optional>

// The balance's text lines and what they say. Pure functions without any locale: the reader
// thread, the setup's live test, the balance monitor and the tests use them alike.
//
// Each family reader takes a line's body (the line without its line end, printable ASCII) and
// answers nothing for a line that is not of its family, or the family's reading of it: a
// malformed line of the family reads as Unreadable, a line the family sends but that carries no
// weight (a tare, a sum, an identity, an acknowledgement) as NotWeight.

// The body of a received line: its line end removed, tabs read as blanks; nothing when it holds a
// byte no balance prints in a text line (other control characters, bytes above 126): noise on the
// cable or a wrong baud rate.
std::optional<QString> lineBody(const QByteArray &raw);

// "ST,+00012.345  g" stable, "US,..." moving, "OL,+9999999E+19" over ("-" under), "QT,..." a count.
// Also the comma-separated form "ST,+0000.1278,  g" with identity, date and time fields in front
// ("LAB-0123,2004/07/01,12:34:56,ST,+0000.1278,  g"; ";" where the decimal mark is ","), and the
// gross/net form "ST,GS,+0012.345,kg", "US,NT,..." where "TR" marks a tare, which is no weight.
std::optional<BalanceReading> readHeaderLine(const QString &body);

// The command set: "S S      12.345 g" stable, "S D ..." moving, "S +"/"S -" over/under, "S I"
// busy, "S L", "ES", "ET", "EL" errors; answers to S, SI, SIR, SNR (and their ...U forms) alike.
std::optional<BalanceReading> readSicsLine(const QString &body);

// Answer frames: the command (S, SI, SU, SUI) in three columns, a stability mark (blank stable,
// "?" moving, "^" over, "v" under), the sign, the mass and the unit: "S    -      8.5 g  ",
// "SI ?     18.5 kg ". "S A" (accepted, the value follows) carries no weight; "S E" (no stable
// value in time) and "S I" (busy) are errors.
std::optional<BalanceReading> readAnswerFrame(const QString &body);

// 16-character print lines "+     12.345 g  " (no unit while the value moves; the last digit may
// stand in brackets, "+  123.5[6] g  "), "High"/"Low", "Err 54"; and 22-character lines with a
// 6-character identity in front. Only a displayed gross or net weight is a weight (identity blank,
// "G", "G#", "N", "N1", ...); tares ("T", "T2"), differences ("Diff"), sums ("*G") and nominal
// values ("Nom.") are not. "Stat" lines report High, Low, errors and other states.
std::optional<BalanceReading> readPrintLine(const QString &body);

// "    12.345 g" stable, "?   12.345 g" or "    12.345 g ?" moving; a legend after the unit: a time
// (interval prints, "0.01 g   00:00:30"), "N", "G", "NET", "GS"; "TOTAL" or any other legend
// marks a value that is no weight. "^" in front is over range, "v" under; "OL" over, "-OL" or
// "UL" under, "ERR..." an error.
std::optional<BalanceReading> readQuestionMarkLine(const QString &body);

// The default reading, for balances set to any of the families above: the first family that
// knows the line reads it (header, command set, answer frame, print line, question mark); an
// "SD" in front marks a moving value, and so does a number without a unit (whose value is not
// shown: an identity of digits, "0000000", looks the same). A line no family knows carries no
// weight: a letter or symbol before the number (an identity "LAB-0123"), a date, a header.
BalanceReading readStandardLine(const QString &body);

// A line that balances print around a weight and that carries none: an identity ("LAB-0123"),
// a date, a time, a data number ("No.001").
bool isInformationLine(const QString &body);

// A stable or moving value written as `number` (blanks, optional sign, digits with "." or ","
// as decimal mark) in `unit`: the reading with grams, OutOfRange for a number no balance
// weighs, UnitRefused for a unit other than g, kg and mg. Without a unit the number is taken as
// sent (a moving value of a print family that leaves the unit out).
BalanceReading valueReading(bool stable, const QString &number, const QString &unit);

// Converts a plain decimal number text ("-0.012345", "." as separator) written in `unit` (g, kg,
// mg; letter case ignored) to grams by moving the decimal point, so no digit is lost to binary
// rounding. Nothing for another unit or a text that is not such a number.
std::optional<QString> decimalTextInGrams(const QString &number, const QString &unit);

// "#0.000": at least one digit before the separator, exactly three after it, rounded half away
// from zero on the number's shortest decimal form, no grouping; a value that rounds to zero
// carries no sign. For display only: a weight is saved as its number.
QString formatWeight(double value, QChar decimalSeparator);

// The raw bytes of a line as printable text: CR and LF as \r and \n, other control characters
// (tab included) and bytes above 127 as \xNN, a backslash doubled.
QString escapeRawLine(const QByteArray &bytes);
