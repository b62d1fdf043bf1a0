// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/MeasurementCalculations.h"

#include "i18n/FormatPlaceholders.h"
#include "store/StoreExceptions.h"

#include <algorithm>
#include <cmath>

std::optional<double> waterContentInPercent(double E, double W, double D) {
    if (W - E == 0.0)
        return std::nullopt;
    return ((W - E) - (D - E)) / (W - E) * 100;
}

double dampnessInPercent(double E, double W, double D) {
    if (D - E == 0.0)
        throw DivisionByZeroError();
    return ((W - E) - (D - E)) / (D - E) * 100;
}

double dryMatterInPercent(double E, double W, double D) {
    if (W - E == 0.0)
        throw DivisionByZeroError();
    return 100 - ((W - E) - (D - E)) / (W - E) * 100;
}

bool hardlyDried(double W, double D, double minimumLoss) {
    constexpr double halfMilligram = 0.0005;
    // Weights come as decimal texts: a loss of exactly the minimum must not fall below it by the
    // last bit of a double.
    constexpr double rounding = 1e-9;
    if (D > W + halfMilligram)
        return false;
    return W - D < std::max(minimumLoss - rounding, halfMilligram);
}

namespace {

qint64 truncated(double value) {
    // Remaining times are bounded by the date-time scale (a few million days); clamp anything
    // beyond so a broken date cannot overflow the conversion.
    constexpr double limit = 9.0e15;
    if (!(value < limit))
        return static_cast<qint64>(limit);
    return static_cast<qint64>(std::trunc(value));
}

} // namespace

QString formatRemainingTime(double days, const RemainingTimeFormats &formats) {
    QString sign;
    double magnitude = days;
    if (!(magnitude >= 0)) {
        sign = QStringLiteral("-");
        magnitude = -magnitude;
    }
    const qint64 d = truncated(magnitude);
    const qint64 h = truncated(magnitude * 24) % 24;
    const qint64 m = truncated(magnitude * 24 * 60) % 60;
    const qint64 s = truncated(magnitude * 24 * 60 * 60) % 60;
    QString text;
    if (d >= 1)
        text = formatIntegers(formats.daysHoursMinutesSeconds, {d, h, m, s});
    else if (h >= 1)
        text = formatIntegers(formats.hoursMinutesSeconds, {h, m, s});
    else if (m >= 1)
        text = formatIntegers(formats.minutesSeconds, {m, s});
    else
        text = formatIntegers(formats.seconds, {s});
    return sign + text;
}

double remainingDaysAt(int status, OleDateTime start, OleDateTime weighTime, OleDateTime wetTime,
                       const StepDurations &durations, OleDateTime moment) {
    switch (status) {
    case 2:
        return (durations.t1 + start) - moment;
    case 3:
        return (durations.t2 + weighTime) - moment;
    case 4:
        return (durations.t3 + wetTime) - moment;
    default:
        return 0;
    }
}
