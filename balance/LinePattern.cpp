// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/LinePattern.h"

#include "balance/LineParsers.h"

#include <algorithm>

namespace {

const QString kValue = QStringLiteral("value");
const QString kUnit = QStringLiteral("unit");
const QString kStable = QStringLiteral("stable");
const QString kUnstable = QStringLiteral("unstable");

// A named part that took no part in the match starts at -1. An empty capture that did take part
// starts at 0 or later, so this tells the two apart where captured() would give "" for both.
bool took(const QRegularExpressionMatch &match, const QString &name) {
    return match.capturedStart(name) >= 0;
}

} // namespace

LinePattern::LinePattern(const QString &expression)
    : _expression(expression) {
    if (expression.trimmed().isEmpty())
        return;
    // Checked as written, so an error is found where the technician made it.
    const QRegularExpression written(expression);
    if (!written.isValid()) {
        _problem = Problem::Syntax;
        _errorText = written.errorString();
        // The library counts from 0 and errorOffset() counts from 1. The min keeps an error
        // reported at the very end of the text within the expression, so an unclosed "(" at the
        // end still points at a character.
        _errorOffset = std::min(written.patternErrorOffset() + 1, expression.size());
        return;
    }
    // The syntax check above ran on the unwrapped text, so its offsets point into what the
    // technician wrote. Only the working copy is wrapped so that the whole body must match.
    _regex.setPattern(QRegularExpression::anchoredPattern(expression));
    const QStringList names = _regex.namedCaptureGroups();
    if (!names.contains(kValue)) {
        _problem = Problem::NoValue;
        return;
    }
    _hasStable = names.contains(kStable);
    _hasUnstable = names.contains(kUnstable);
    _hasUnit = names.contains(kUnit);
    // Compiles the expression now rather than on the first line read.
    _regex.optimize();
    _problem = Problem::None;
}

BalanceReading LinePattern::read(const QString &body) const {
    BalanceReading reading;
    if (!isUsable())
        return reading;
    const QRegularExpressionMatch match = _regex.match(body);
    if (!match.hasMatch())
        return reading;
    bool stable = true;
    // When both parts took part, `unstable` wins: the value reads as moving.
    if (_hasUnstable && took(match, kUnstable))
        stable = false;
    else if (_hasStable && !took(match, kStable))
        stable = false;
    // Empty only when the expression has a unit part that captured nothing or only blanks.
    const QString unit = _hasUnit ? match.captured(kUnit).trimmed() : QStringLiteral("g");
    QString number = match.captured(kValue).trimmed();
    // Blanks inside the number go too: "+ 12 345" becomes "+12345".
    number.remove(QLatin1Char(' '));
    // Accepts "12", "12.", ".5", "-0,5"; rejects "1.2.3", "1e3" and "". A rejected value returns
    // the untouched reading, which the header documents as unreadable.
    static const QRegularExpression plainNumber(QStringLiteral(R"(^[+-]?(\d+([.,]\d*)?|[.,]\d+)$)"));
    if (!plainNumber.match(number).hasMatch())
        return reading;
    if (unit.isEmpty()) {
        // The expression has a unit part that this line left empty: a moving value is shown as
        // sent, a settled one must say what it is.
        if (stable)
            reading.status = ReadingStatus::UnitRefused;
        else
            reading = valueReading(false, number, QString());
        return reading;
    }
    BalanceReading value = valueReading(stable, number, unit);
    // The grams value stays converted, but the reading carries no unit text because the line wrote
    // none.
    if (!_hasUnit)
        value.unit.clear();
    return value;
}
