// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ConstantMass.h"

#include <QRegularExpression>

#include <cmath>

namespace {

constexpr double kMinutesPerDay = 24.0 * 60.0;

} // namespace

std::optional<ConstantMassRule> constantMassRule(const DryingMethod &method) {
    const std::optional<double> change = method.number(MethodField::ConstantMassMaxChange);
    const QString unit = method.value(MethodField::ConstantMassUnit).toString();
    if (!change || !std::isfinite(*change) || *change <= 0)
        return std::nullopt;
    ConstantMassRule rule;
    rule.maxChange = *change;
    if (unit == QLatin1String("mg"))
        rule.unit = ConstantMassRule::Unit::Milligrams;
    else if (unit == QLatin1String("%"))
        rule.unit = ConstantMassRule::Unit::PercentOfSample;
    else
        return std::nullopt;
    const double minutes = method.number(MethodField::ConstantMassMinutes).value_or(0);
    rule.minutes = std::isfinite(minutes) && minutes > 0 ? minutes : 0;
    return rule;
}

double allowedChangeInGrams(const ConstantMassRule &rule, double sampleMass) {
    if (rule.unit == ConstantMassRule::Unit::Milligrams)
        return rule.maxChange / 1000.0;
    return rule.maxChange / 100.0 * sampleMass;
}

bool constantMassReached(const ConstantMassRule &rule, double sampleMass, double previous, double last) {
    // Weights come as decimal texts: a change of exactly the limit must not exceed it by the
    // last bit of a double.
    constexpr double rounding = 1e-9;
    const double change = std::fabs(last - previous);
    return std::isfinite(change) && change <= allowedChangeInGrams(rule, sampleMass) + rounding;
}

OleDateTime nextDryWeighingDue(const ConstantMassRule &rule, OleDateTime lastDryWeighing) {
    return lastDryWeighing + rule.minutes / kMinutesPerDay;
}

QString dueText(OleDateTime due, OleDateTime moment, const QLocale &locale) {
    // Rounded up to the whole minute, so the time shown is never before the one that counts.
    QDateTime when = dateTimeFromDays(due);
    const int pastMinute = when.time().second() * 1000 + when.time().msec();
    if (pastMinute > 0)
        when = when.addMSecs(60000 - pastMinute);
    // Minutes are what counts; some locales' short format (C's) carries seconds too.
    static const QRegularExpression seconds(QStringLiteral("[:.]s+"));
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(seconds);
    const QString time = locale.toString(when.time(), format);
    if (when.date() == dateTimeFromDays(moment).date())
        return time;
    return locale.toString(when.date(), shortDateFormat(locale)) + QLatin1Char(' ') + time;
}

QString milligramText(double grams, const QLocale &locale) {
    // The unit stays with its number when the text wraps.
    return locale.toString(grams * 1000.0, 'f', 1) + QStringLiteral("\u00A0mg");
}
