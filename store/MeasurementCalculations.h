// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/DateTimeHelpers.h"

#include <QString>

#include <initializer_list>
#include <optional>

// The arithmetic of a measurement, free of any dataset: the three results of the oven-drying
// method and the text of a remaining time. E is the empty dish, W the dish with the wet sample,
// D the dish with the dried sample.

// Water in percent of the wet sample; nothing when the wet sample W - E weighs nothing.
std::optional<double> waterContentInPercent(double E, double W, double D);
// Water in percent of the dry matter; raises DivisionByZeroError when D - E is zero.
double dampnessInPercent(double E, double W, double D);
// Dry matter in percent of the wet sample; raises DivisionByZeroError when W - E is zero.
double dryMatterInPercent(double E, double W, double D);

// Whether the dish with the dried sample D lost less than `minimumLoss` grams against the wet
// weight W, or nothing at all to the shown milligram: most likely the wet sample still on the
// balance. A dish heavier than W is not counted; its results are judged implausible.
bool hardlyDried(double W, double D, double minimumLoss);

// The step durations of the configuration, in days.
struct StepDurations {
    double t1 = 0; // from the start (empty weight) until the wet weight is due
    double t2 = 0; // from the weighing time until the dry weight is due
    double t3 = 0; // from the wet time until the measurement is done
};

// The days left at `moment` until the next step of a measurement of `status` (negative when
// overdue): status 2 waits T1 from the start, 3 waits T2 from the weighing time, 4 waits T3 from
// the wet time; any other status waits for nothing (0).
double remainingDaysAt(int status, OleDateTime start, OleDateTime weighTime, OleDateTime wetTime,
                       const StepDurations &durations, OleDateTime moment);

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
