// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/FloatText.h"

#include <QByteArray>
#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

// The balance's text lines and what the weight field makes of them. Pure functions: the reader
// thread, the balance monitor and the tests use them alike. `line` is one received line including
// its closing CR LF, one character per received byte; `decimalSeparator` is that of the user's
// regional settings.

// Which parser a line goes to; each test looks anywhere in the line, in this order.
enum class LineFormat {
    Unstable, // "US,": the balance has not settled, no value
    Overload, // "OL,": the balance reports an overload, no value
    Stable,   // "ST,"
    Bracket,  // "[": the last digit written in brackets
    Plain     // anything else
};
LineFormat lineFormatOf(const QString &line);

// "ST,+00012.345  g": the walk starts at the sign after the header (the 4th character) and
// ends at "k" or "g"; "/" is skipped.
QString parseStableLine(const QString &line, QChar decimalSeparator);
// "      12.34[5] g": as a stable line, and "[" and "]" are skipped too, so the bracketed digit
// becomes the last digit of the number.
QString parseBracketLine(const QString &line, QChar decimalSeparator);
// "  -1.5 g": the walk starts at the 1st character and ends at "g" or "G"; "/" is skipped.
QString parsePlainLine(const QString &line, QChar decimalSeparator);

// The number text of one line: empty for an unstable or overload line, otherwise the text of the
// parser that the line's format selects.
QString weightTextOfLine(const QString &line, QChar decimalSeparator);

// The largest weight, in grams and of either sign, that a laboratory balance gives. A number
// beyond it is a garbled line or a slip of the finger, never a weight; non-finite numbers are
// none either.
constexpr double kMaxWeightGrams = 1'000'000.0;
bool isWeighable(double grams);

// "#0.000": at least one digit before the separator, exactly three after it, rounded half away
// from zero on the number's shortest decimal form, no grouping; a value that rounds to zero
// carries no sign.
QString formatWeight(double value, QChar decimalSeparator);

// The weight field's fresh-value mark: 99 right after its text was set from a valid balance line.
constexpr int kFreshWeightTag = 99;

// What one number text does to the weight field: `Tag` becomes 99 and the text is replaced when
// the number text reads as a weight, otherwise `Tag` becomes 0 and the text stays. A number that
// reads but is no weight (isWeighable) is marked, so the window can say why nothing came.
struct WeightFieldUpdate {
    int tag = 0;
    std::optional<QString> text;
    bool outOfRange = false;
};
WeightFieldUpdate weightFieldUpdateFor(const QString &numberText, QChar decimalSeparator);

// ---------------------------------------------------------------------------------------------
// Balance protocols. `standard` is the reading above, unchanged; the others understand whether the
// balance has settled and what its answer means, so a moving value is never taken as the weight.

enum class BalanceProtocol {
    Standard,     // "standard": the line formats above
    Sics,         // "sics": "S S      12.345 g" stable, "S D ..." moving, "S +"/"S -", "S I", "ES"...
    UnitOmitted,  // "unit-omitted": 16/22-character print lines, no unit while the value moves
    QuestionMark, // "question-mark": a "?" in the line while the value moves
    StUs          // "st-us": "ST," stable, "US," moving, "OL," overload, "QT," counting
};

// The names used in comport.ini, the setup dialog and the tools, in the order offered.
const QStringList &balanceProtocolNames();
QString balanceProtocolName(BalanceProtocol protocol);
// Matched without regard to letter case and surrounding blanks; nothing for an unknown name.
std::optional<BalanceProtocol> balanceProtocolFromName(const QString &name);

// What one line says.
enum class ReadingStatus {
    Stable,       // a settled weight: the only reading that becomes a fresh weight
    Unstable,     // the value still moves: shown greyed, never saved
    Overload,     // more than the balance can weigh
    Underload,    // less than the balance can weigh (pan missing, tare below zero)
    BalanceError, // the balance answers with an error or "busy"
    UnitRefused,  // a unit that is not g, kg or mg, or no unit where one is needed
    Unreadable,   // garbled, truncated or unexpected: not a line of the protocol
    NoAnswer      // request mode: the balance did not answer in time (made by the reader)
};
// "stable", "unstable", "overload", ... for the tools.
QString readingStatusName(ReadingStatus status);

struct BalanceReading {
    ReadingStatus status = ReadingStatus::Unreadable;
    // Stable and Unstable: the number in grams, with `decimalSeparator`, for weightFieldUpdateFor.
    // Under `standard` this is weightTextOfLine's text, empty where that finds none.
    QString numberText;
    QString unit; // as the balance wrote it, when it wrote one
};

// Reads one line (CR LF included, one character per byte) under `protocol`. Under `standard` the
// status is always Stable and the number text that of weightTextOfLine, so nothing changes.
BalanceReading readBalanceLine(BalanceProtocol protocol, const QString &line, QChar decimalSeparator);

// Converts a plain decimal number text ("-0.012345", "." as separator) written in `unit` (g, kg,
// mg; letter case ignored) to grams by moving the decimal point, so no digit is lost to binary
// rounding. Nothing for another unit or a text that is not such a number.
std::optional<QString> decimalTextInGrams(const QString &number, const QString &unit);

// The raw bytes of a line as printable text: CR and LF as \r and \n, other control characters
// (tab included) and bytes above 127 as \xNN, a backslash doubled.
QString escapeRawLine(const QByteArray &bytes);
