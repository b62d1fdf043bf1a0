// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The lines a laboratory balance sends, for the balance simulator.
enum class SimulatedFormat {
    Stable,        // "ST,+00012.345  g", after "US,..." lines while the value settles (st-us)
    Bracket,       // "      12.34[5] g"
    Plain,         // "    12.345 g"
    Sics,          // "S S      12.345 g", "S D ..." while settling
    UnitOmitted16, // "+     12.345 g  ", no unit while settling
    UnitOmitted22, // "N     +     12.345 g  "
    QuestionMark   // "     12.345 g", "?    12.345 g" while settling
};

// The format of a --format name: stable, bracket, plain, the protocol names standard (stable),
// st-us (stable), sics, unit-omitted (16 characters), question-mark, and unit-omitted-22.
std::optional<SimulatedFormat> simulatedFormatFromName(const QString &name);

// One line of the given format, CR LF included; numbers always with ".".
QByteArray simulatedLine(SimulatedFormat format, bool stable, double value, const QString &unit);

// What the format sends when the load is beyond its range (`over`) or below it.
QByteArray simulatedRangeLine(SimulatedFormat format, bool over);
