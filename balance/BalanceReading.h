// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <optional>

// What one balance line says, as the reader hands it on: a typed value, never text to be parsed
// again. Only a Stable reading with grams is a weight that may be saved.
enum class ReadingStatus {
    Stable,       // a settled weight
    Unstable,     // the value still moves: shown greyed, never saved
    Overload,     // more than the balance can weigh
    Underload,    // less than the balance can weigh (pan missing, tare below zero)
    BalanceError, // the balance answers with an error or "busy"
    UnitRefused,  // a unit that is not g, kg or mg (pounds, carats, pieces)
    OutOfRange,   // a number no balance weighs (beyond kMaxWeightGrams)
    NotWeight,    // a line that carries no weight: an identity, a tare, a sum, a date, a header
    Unreadable,   // garbled, truncated or unexpected: not a line of the protocol
    NoAnswer      // request mode: the balance did not answer in time (made by the reader)
};

// "stable", "unstable", "overload", ... as the tools print them.
QString readingStatusName(ReadingStatus status);

struct BalanceReading {
    ReadingStatus status = ReadingStatus::Unreadable;
    // The value in grams: always for Stable, for Unstable when the line carries one. A moving value
    // without a unit is the number as sent.
    std::optional<double> grams;
    QString unit;   // as the balance wrote it, when it wrote one
    QByteArray raw; // the line as received, its line end included

    bool isWeight() const { return status == ReadingStatus::Stable && grams.has_value(); }
};

// The largest weight, in grams and of either sign, that a laboratory balance gives. A number
// beyond it is a garbled line or a slip of the finger, never a weight; non-finite numbers are
// none either.
constexpr double kMaxWeightGrams = 1'000'000.0;
bool isWeighable(double grams);

Q_DECLARE_METATYPE(BalanceReading)
