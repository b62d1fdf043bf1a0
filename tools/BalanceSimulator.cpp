// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/BalanceSimulator.h"

#include <QString>

#include <cmath>

namespace {

// Locale-independent, so the decimal point is always ".".
template <typename... Args>
QByteArray printed(const char *pattern, Args... args) {
    return QString::asprintf(pattern, args...).toLatin1();
}

} // namespace

std::optional<SimulatedFormat> simulatedFormatFromName(const QString &name) {
    const QString key = name.trimmed().toLower();
    if (key == QLatin1String("stable") || key == QLatin1String("standard") || key == QLatin1String("st-us"))
        return SimulatedFormat::Stable;
    if (key == QLatin1String("bracket"))
        return SimulatedFormat::Bracket;
    if (key == QLatin1String("plain"))
        return SimulatedFormat::Plain;
    if (key == QLatin1String("sics"))
        return SimulatedFormat::Sics;
    if (key == QLatin1String("unit-omitted") || key == QLatin1String("unit-omitted-16"))
        return SimulatedFormat::UnitOmitted16;
    if (key == QLatin1String("unit-omitted-22"))
        return SimulatedFormat::UnitOmitted22;
    if (key == QLatin1String("question-mark"))
        return SimulatedFormat::QuestionMark;
    return std::nullopt;
}

QByteArray simulatedLine(SimulatedFormat format, bool stable, double value, const QString &unit) {
    const QByteArray unitBytes = unit.toLatin1();
    switch (format) {
    case SimulatedFormat::Stable:
        return printed("%s,%c%09.3f%3s\r\n", stable ? "ST" : "US", value < 0 ? '-' : '+', std::fabs(value),
                       unitBytes.constData());
    case SimulatedFormat::Bracket: {
        // The last digit is the one the balance is not verified for; it is written in brackets.
        QByteArray number = printed("%.3f", value);
        number.insert(number.size() - 1, '[');
        number.append(']');
        return printed("%14s %s\r\n", number.constData(), unitBytes.constData());
    }
    case SimulatedFormat::Sics:
        return printed("S %c %10.3f %s\r\n", stable ? 'S' : 'D', value, unitBytes.constData());
    case SimulatedFormat::UnitOmitted16:
    case SimulatedFormat::UnitOmitted22: {
        // Sign, blanks, number right-aligned, then the unit or blanks: 16 characters before CR LF.
        const QByteArray unitField = stable ? unitBytes.leftJustified(3, ' ') : QByteArray("   ");
        QByteArray line =
            printed("%c%11.3f %s", value < 0 ? '-' : '+', std::fabs(value), unitField.constData());
        if (format == SimulatedFormat::UnitOmitted22)
            line.prepend("N     ");
        return line + "\r\n";
    }
    case SimulatedFormat::QuestionMark:
        return printed("%c%10.3f %s\r\n", stable ? ' ' : '?', value, unitBytes.constData());
    case SimulatedFormat::Plain:
        break;
    }
    return printed("%10.3f %s\r\n", value, unitBytes.constData());
}

QByteArray simulatedRangeLine(SimulatedFormat format, bool over) {
    switch (format) {
    case SimulatedFormat::Stable:
        return over ? "OL,+9999999E+19\r\n" : "OL,-9999999E+19\r\n";
    case SimulatedFormat::Sics:
        return over ? "S +\r\n" : "S -\r\n";
    case SimulatedFormat::UnitOmitted16:
        return over ? "            High\r\n" : "             Low\r\n";
    case SimulatedFormat::UnitOmitted22:
        return over ? "N                 High\r\n" : "N                  Low\r\n";
    case SimulatedFormat::QuestionMark:
        return over ? "          OL\r\n" : "         -OL\r\n";
    case SimulatedFormat::Bracket:
    case SimulatedFormat::Plain:
        break;
    }
    // These formats have no word for it; the balance shows dashes.
    return "    --------  \r\n";
}
