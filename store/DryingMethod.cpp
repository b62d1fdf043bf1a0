// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/DryingMethod.h"

#include <cmath>

namespace {

// Converts step times given in minutes into days: 1440 minutes make one day.
constexpr double kMinutesPerDay = 24.0 * 60.0;

bool validMethodName(const QString &name) {
    // A name must be non-empty, hold at most kMaxMethodNameLength UTF-16 units and have no leading
    // or trailing whitespace.
    if (name.isEmpty() || name.size() > kMaxMethodNameLength || name.trimmed() != name)
        return false;
    // Control characters and line or paragraph separators are refused anywhere in the name.
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            return false;
    return true;
}

} // namespace

// Each entry must sit at the index of its enum value, because methodFieldSpec and
// methodProblemText index by that value. The list is built once, on first use.
const std::array<MethodFieldSpec, kMethodFieldCount> &methodFieldSpecs() {
    using K = MethodFieldKind;
    static const std::array<MethodFieldSpec, kMethodFieldCount> specs = {{
        {MethodField::Name, QStringLiteral("Name"), QStringLiteral("name"), K::Text, true},
        {MethodField::T1, QStringLiteral("T1"), QStringLiteral("t1"), K::Number, true},
        {MethodField::T2, QStringLiteral("T2"), QStringLiteral("t2"), K::Number, true},
        {MethodField::T3, QStringLiteral("T3"), QStringLiteral("t3"), K::Number, true},
        {MethodField::Temperature, QStringLiteral("Temperature"), QStringLiteral("temperature"), K::Number,
         false},
        {MethodField::DryMatterMin, QStringLiteral("DryMatterMin"), QStringLiteral("dry-matter-min"),
         K::Number, false},
        {MethodField::DryMatterMax, QStringLiteral("DryMatterMax"), QStringLiteral("dry-matter-max"),
         K::Number, false},
        {MethodField::WaterContentMin, QStringLiteral("WaterContentMin"), QStringLiteral("water-content-min"),
         K::Number, false},
        {MethodField::WaterContentMax, QStringLiteral("WaterContentMax"), QStringLiteral("water-content-max"),
         K::Number, false},
        {MethodField::MinSampleMass, QStringLiteral("MinSampleMass"), QStringLiteral("min-sample-mass"),
         K::Number, false},
        {MethodField::Replicates, QStringLiteral("Replicates"), QStringLiteral("replicates"), K::Count, true},
        {MethodField::RepeatabilityLimit, QStringLiteral("RepeatabilityLimit"),
         QStringLiteral("repeatability-limit"), K::Number, false},
        {MethodField::ConstantMassMaxChange, QStringLiteral("ConstantMassMaxChange"),
         QStringLiteral("constant-mass-max-change"), K::Number, false},
        {MethodField::ConstantMassUnit, QStringLiteral("ConstantMassUnit"),
         QStringLiteral("constant-mass-unit"), K::Unit, false},
        {MethodField::ConstantMassMinutes, QStringLiteral("ConstantMassMinutes"),
         QStringLiteral("constant-mass-minutes"), K::Number, false},
    }};
    return specs;
}

const MethodFieldSpec &methodFieldSpec(MethodField field) {
    // at throws for a value outside the list instead of reading past it.
    return methodFieldSpecs().at(static_cast<std::size_t>(field));
}

std::optional<double> DryingMethod::number(MethodField field) const {
    const QVariant v = value(field);
    // An invalid or null value is unset, giving nullopt.
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    bool ok = false;
    const double n = v.toDouble(&ok);
    // A value that does not convert, such as the text "abc", also gives nullopt, while a
    // non-finite double is returned as it is.
    if (!ok)
        return std::nullopt;
    return n;
}

QVector<MethodProblem> methodProblems(const DryingMethod &method) {
    using F = MethodField;
    QVector<MethodProblem> problems;
    // The name is checked first, so its problem leads the list.
    if (!validMethodName(method.name()))
        problems.push_back({QStringLiteral("strMETHOD_INVALID_NAME"), {}});
    // Every value that is set must be a finite number; a required one must be set.
    for (const MethodFieldSpec &spec : methodFieldSpecs()) {
        // Text and unit fields are not numbers, so they are skipped here; the name and the unit
        // have checks of their own.
        if (spec.kind == MethodFieldKind::Text || spec.kind == MethodFieldKind::Unit)
            continue;
        const QVariant v = method.value(spec.field);
        const bool set = v.isValid() && !v.isNull();
        if (!set) {
            if (spec.required)
                problems.push_back({QStringLiteral("strMETHOD_REQUIRED"), {spec.field}});
            continue;
        }
        const std::optional<double> n = method.number(spec.field);
        if (!n || !std::isfinite(*n))
            problems.push_back({QStringLiteral("strMETHOD_NOT_A_NUMBER"), {spec.field}});
    }
    // The range checks below see only finite numbers, so a value that is not a number is reported
    // once, as NOT_A_NUMBER, and not again as out of range.
    const auto finite = [&method](F field) -> std::optional<double> {
        const std::optional<double> n = method.number(field);
        return n && std::isfinite(*n) ? n : std::nullopt;
    };
    for (const F time : {F::T1, F::T2, F::T3, F::ConstantMassMinutes})
        if (const auto n = finite(time); n && *n < 0)
            problems.push_back({QStringLiteral("strMETHOD_NEGATIVE"), {time}});
    // Temperatures are in degrees Celsius, so -273.15 or lower is at or below absolute zero.
    if (const auto t = finite(F::Temperature); t && *t <= -273.15)
        problems.push_back({QStringLiteral("strMETHOD_BELOW_ABSOLUTE_ZERO"), {F::Temperature}});
    for (const F percent : {F::DryMatterMin, F::DryMatterMax, F::WaterContentMin, F::WaterContentMax})
        if (const auto n = finite(percent); n && (*n < 0 || *n > 100))
            problems.push_back({QStringLiteral("strMETHOD_OUTSIDE_PERCENT"), {percent}});
    // Example: DryMatterMin 90 with DryMatterMax 80 gives one MIN_ABOVE_MAX problem that names
    // both fields.
    for (const auto &[low, high] :
         {std::pair{F::DryMatterMin, F::DryMatterMax}, std::pair{F::WaterContentMin, F::WaterContentMax}}) {
        const auto a = finite(low);
        const auto b = finite(high);
        if (a && b && *a > *b)
            problems.push_back({QStringLiteral("strMETHOD_MIN_ABOVE_MAX"), {low, high}});
    }
    if (const auto m = finite(F::MinSampleMass); m && *m <= 0)
        problems.push_back({QStringLiteral("strMETHOD_NOT_POSITIVE"), {F::MinSampleMass}});
    // Replicates must be a whole number of at least 1, so 0 and 2.5 are both reported.
    if (const auto r = finite(F::Replicates); r && (*r < 1 || *r != std::floor(*r)))
        problems.push_back({QStringLiteral("strMETHOD_REPLICATES"), {F::Replicates}});
    if (const auto l = finite(F::RepeatabilityLimit); l && *l < 0)
        problems.push_back({QStringLiteral("strMETHOD_NEGATIVE"), {F::RepeatabilityLimit}});
    if (const auto c = finite(F::ConstantMassMaxChange); c && *c <= 0)
        problems.push_back({QStringLiteral("strMETHOD_NOT_POSITIVE"), {F::ConstantMassMaxChange}});
    // The rule of constant mass is whole or absent: a change needs its unit, and a unit or an
    // interval without a change means nothing.
    const QVariant unit = method.value(F::ConstantMassUnit);
    // An empty unit string counts as no unit at all.
    const bool hasUnit = unit.isValid() && !unit.isNull() && !unit.toString().isEmpty();
    if (hasUnit && unit.toString() != QLatin1String("mg") && unit.toString() != QLatin1String("%"))
        problems.push_back({QStringLiteral("strMETHOD_UNIT"), {F::ConstantMassUnit}});
    // Present here means convertible to a number, so a non-finite change still counts as given.
    const bool hasChange = method.number(F::ConstantMassMaxChange).has_value();
    const bool hasInterval = method.number(F::ConstantMassMinutes).has_value();
    // Example: a change of 0.5 without a unit, "mg" without a change, or an interval of 30 without
    // a change each give this problem, while a change with its unit and no interval is complete.
    if (hasChange != hasUnit || (hasInterval && !hasChange))
        problems.push_back({QStringLiteral("strMETHOD_CONSTANT_MASS_INCOMPLETE"),
                            {F::ConstantMassMaxChange, F::ConstantMassUnit}});
    return problems;
}

QString methodProblemText(const MethodProblem &problem, const std::function<QString(const QString &)> &text) {
    // The captions form one "|"-separated catalogue text, indexed by the enum value of each field.
    const QStringList captions = text(QStringLiteral("strMETHOD_FIELDS")).split(QLatin1Char('|'));
    QString message = text(problem.key);
    for (const MethodField field : problem.fields) {
        const auto at = static_cast<qsizetype>(field);
        // Each field fills the next placeholder in turn (%1, then %2), and a field without a
        // caption falls back to its column name.
        message = message.arg(at < captions.size() ? captions.at(at) : methodFieldSpec(field).column);
    }
    if (problem.key == QLatin1String("strMETHOD_INVALID_NAME"))
        message = message.arg(kMaxMethodNameLength);
    return message;
}

StepDurations methodStepDurations(const DryingMethod &method) {
    // An unset time counts as zero; T1 of 90 minutes gives 90 / 1440 = 0.0625 days.
    return {method.number(MethodField::T1).value_or(0) / kMinutesPerDay,
            method.number(MethodField::T2).value_or(0) / kMinutesPerDay,
            method.number(MethodField::T3).value_or(0) / kMinutesPerDay};
}

QStringList methodPlausibilityProblems(const DryingMethod &method, double waterContent, double dryMatter,
                                       const std::function<QString(const QString &)> &text) {
    using F = MethodField;
    QStringList problems;
    const QString tab = QStringLiteral("\t");
    const auto check = [&](double value, F low, F high, const char *key) {
        const std::optional<double> a = method.number(low);
        const std::optional<double> b = method.number(high);
        // An unset bound is not checked and is shown as "–"; the text gets the value with two
        // decimals, the minimum, the maximum and the method name.
        if ((a && value < *a) || (b && value > *b))
            problems << tab + text(QString::fromLatin1(key))
                                  .arg(QString::number(value, 'f', 2),
                                       a ? methodValueText(*a) : QStringLiteral("–"),
                                       b ? methodValueText(*b) : QStringLiteral("–"), method.name());
    };
    // Dry matter is checked before water content, which fixes the order of the lines.
    check(dryMatter, F::DryMatterMin, F::DryMatterMax, "strPLAUSIBILITY_METHOD_DRY_MATTER");
    check(waterContent, F::WaterContentMin, F::WaterContentMax, "strPLAUSIBILITY_METHOD_WATER");
    return problems;
}

QString methodValueText(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return QString();
    // Strings come back unchanged, so text that is not a number survives as written.
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    bool ok = false;
    const double n = value.toDouble(&ok);
    if (!ok)
        return value.toString();
    // Up to 15 significant digits in 'g' form drop trailing zeros: 105.0 becomes "105" and 0.5
    // becomes "0.5".
    return QString::number(n, 'g', 15);
}
