// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/BalanceReading.h"

#include <cmath>

// Each status maps to the fixed, lower-case, hyphenated name the tools print; these names are not
// looked up in any string table, so they stay the same in every language.
QString readingStatusName(ReadingStatus status) {
    switch (status) {
    case ReadingStatus::Stable:
        return QStringLiteral("stable");
    case ReadingStatus::Unstable:
        return QStringLiteral("unstable");
    case ReadingStatus::Overload:
        return QStringLiteral("overload");
    case ReadingStatus::Underload:
        return QStringLiteral("underload");
    case ReadingStatus::BalanceError:
        return QStringLiteral("error");
    case ReadingStatus::UnitRefused:
        return QStringLiteral("unit-refused");
    case ReadingStatus::OutOfRange:
        return QStringLiteral("out-of-range");
    case ReadingStatus::NotWeight:
        return QStringLiteral("not-a-weight");
    case ReadingStatus::Unreadable:
        return QStringLiteral("unreadable");
    case ReadingStatus::NoAnswer:
        return QStringLiteral("no-answer");
    }
    // Reached only for a value outside the enumeration, such as one cast from an out-of-range
    // integer; such a status then has an empty name.
    return QString();
}

// NaN and the infinities fail isfinite first; any other number is judged by its magnitude, so
// -1'000'000 and 1'000'000 are weighable while 1'000'000.5 is not.
bool isWeighable(double grams) {
    return std::isfinite(grams) && std::fabs(grams) <= kMaxWeightGrams;
}
