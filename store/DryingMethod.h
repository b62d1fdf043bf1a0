// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/MeasurementCalculations.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

// A drying method: the step times that replace T1-T3 of config.ini, the drying temperature for
// the record, the plausible ranges of the results, the minimum sample mass, the replicates with
// their repeatability limit and the rule of drying to constant mass. A value left unset (null)
// is a rule the method does not have.
enum class MethodField {
    Name,
    T1, // minutes from the start until the wet weight is due
    T2, // minutes from the empty weighing until the dry weight is due
    T3, // minutes from the wet weighing until the measurement is done
    Temperature,
    DryMatterMin,
    DryMatterMax,
    WaterContentMin,
    WaterContentMax,
    MinSampleMass,
    Replicates,
    RepeatabilityLimit,
    ConstantMassMaxChange,
    ConstantMassUnit, // "mg" or "%" (of the sample mass)
    ConstantMassMinutes,
};
constexpr std::size_t kMethodFieldCount = 15;

enum class MethodFieldKind { Text, Number, Count, Unit };

struct MethodFieldSpec {
    MethodField field;
    QString column; // table Method's column
    QString option; // quarvel-admin's option, without "--"
    MethodFieldKind kind;
    bool required;
};

// The fields in the table's order; the table of methods, the command line and the methods
// window all read this one list.
const std::array<MethodFieldSpec, kMethodFieldCount> &methodFieldSpecs();
const MethodFieldSpec &methodFieldSpec(MethodField field);

struct DryingMethod {
    std::array<QVariant, kMethodFieldCount> values;
    // When the row was made and last changed (UTC text); empty before it is stored.
    QString createdAt;
    QString changedAt;

    QVariant value(MethodField field) const { return values[static_cast<std::size_t>(field)]; }
    void set(MethodField field, const QVariant &value) { values[static_cast<std::size_t>(field)] = value; }
    QString name() const { return value(MethodField::Name).toString(); }
    // The number of `field`, nothing when it is not set.
    std::optional<double> number(MethodField field) const;
};

// The longest name a method may have.
constexpr int kMaxMethodNameLength = 64;

// One thing wrong with a method: the text's key in the catalogue and the fields it names.
struct MethodProblem {
    QString key;
    QVector<MethodField> fields;
    bool operator==(const MethodProblem &other) const { return key == other.key && fields == other.fields; }
};

// What is wrong with `method`, in the order of its fields; empty for a sound method. Checks
// limits that contradict each other (a minimum above its maximum, a range outside 0..100 %,
// fewer than one replicate, a negative time, a constant-mass rule without its unit, ...).
QVector<MethodProblem> methodProblems(const DryingMethod &method);

// The text of `problem`: the catalogue's text of its key (from `text`), its %1, %2 filled with
// the captions of its fields (the list "strMETHOD_FIELDS").
QString methodProblemText(const MethodProblem &problem, const std::function<QString(const QString &)> &text);

// The step durations (in days, as the remaining time counts) of `method`.
StepDurations methodStepDurations(const DryingMethod &method);

// The problem lines (a tab and the text each) of results outside the method's plausible ranges.
QStringList methodPlausibilityProblems(const DryingMethod &method, double waterContent, double dryMatter,
                                       const std::function<QString(const QString &)> &text);

// A value as the command line and the list write it: numbers with a point and no trailing
// zeros, an unset value empty.
QString methodValueText(const QVariant &value);
