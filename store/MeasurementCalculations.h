#pragma once

#include <QString>

#include <initializer_list>
#include <optional>

// The arithmetic of a measurement, free of any dataset: the three results of the oven-drying
// method and the text of a remaining time. E is the empty dish, W the dish with the wet sample,
// D the dish with the dried sample.

// Water in percent of the wet sample; nothing when the wet sample W - E weighs nothing.
std::optional<double> waterContentInPercent(double E, double W, double D);
// Water in percent of the dry matter; raises EZeroDivide when D - E is zero.
double dampnessInPercent(double E, double W, double D);
// Dry matter in percent of the wet sample; raises EZeroDivide when W - E is zero.
double dryMatterInPercent(double E, double W, double D);

// The four format texts of a remaining time, each with "%d" places for whole numbers.
struct RemainingTimeFormats {
    QString daysHoursMinutesSeconds;
    QString hoursMinutesSeconds;
    QString minutesSeconds;
    QString seconds;
};

// A remaining time of `days` (negative when overdue): "-" for an overdue time, then the format of
// the largest non-zero unit filled with the whole days, hours, minutes and seconds, each truncated.
QString formatRemainingTime(double days, const RemainingTimeFormats &formats);
