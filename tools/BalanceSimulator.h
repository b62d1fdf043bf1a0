#pragma once

#include <QByteArray>
#include <QString>

// The lines a laboratory balance sends, for the balance simulator.
enum class SimulatedFormat {
    Stable,  // "ST,+00012.345  g", after "US,..." lines while the value settles
    Bracket, // "      12.34[5] g"
    Plain    // "    12.345 g"
};

// One line of the given format, CR LF included; numbers always with ".".
QByteArray simulatedLine(SimulatedFormat format, bool stable, double value, const QString &unit);
