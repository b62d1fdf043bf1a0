// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/DryingMethod.h"
#include "support/DateTimeHelpers.h"

#include <QLocale>
#include <QString>

#include <optional>

// Drying to constant mass: a method with this rule has its dish weighed dry again and again, at
// least `minutes` apart, until two successive dry weighings agree within the allowed change.

struct ConstantMassRule {
    enum class Unit { Milligrams, PercentOfSample };
    double maxChange = 0; // in `unit`
    Unit unit = Unit::Milligrams;
    double minutes = 0; // the least time between two dry weighings
};

// After this many dry weighings without constant mass the technician is warned that the sample
// does not reach it (the measurement stays open; more weighings may follow).
constexpr int kDryWeighingsBeforeWarning = 5;

// The rule of `method`, nothing when the method has none (no change or no unit set).
std::optional<ConstantMassRule> constantMassRule(const DryingMethod &method);

// The largest change in grams that still counts as constant mass for a sample of `sampleMass`
// grams (wet - empty).
double allowedChangeInGrams(const ConstantMassRule &rule, double sampleMass);

// Whether the dry weighings `previous` and `last` (grams, dish included) agree within the rule:
// |last - previous| <= the allowed change, a change of exactly the limit included.
bool constantMassReached(const ConstantMassRule &rule, double sampleMass, double previous, double last);

// When the next dry weighing after one at `lastDryWeighing` may be made, in days.
OleDateTime nextDryWeighingDue(const ConstantMassRule &rule, OleDateTime lastDryWeighing);

// A due moment as the windows name it, rounded up to the minute: the time of day alone when it
// falls on the day of `moment`, else the date with it.
QString dueText(OleDateTime due, OleDateTime moment, const QLocale &locale = QLocale());

// A change of weight in milligrams for the messages, with one decimal ("0.5 mg").
QString milligramText(double grams, const QLocale &locale = QLocale());
