#include "BalanceSimulator.h"

#include <QString>

#include <cmath>

namespace {

// Locale-independent, so the decimal point is always ".".
template <typename... Args>
QByteArray printed(const char *pattern, Args... args) {
    return QString::asprintf(pattern, args...).toLatin1();
}

} // namespace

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
    case SimulatedFormat::Plain:
        break;
    }
    return printed("%10.3f %s\r\n", value, unitBytes.constData());
}
