// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Plausibility.h"

namespace {

// "not greater than or equal to 0" also holds for a result that is not a number.
bool notAtLeastZero(double value) {
    // The negated comparison also catches NaN, which fails every ordered comparison, so a result
    // that is not a number is reported as negative.
    return !(value >= 0);
}

} // namespace

// Each check stands alone and keeps its place in the list. A water content of -5 gives only the
// negative line, 150 only the over-100 line, and NaN only the negative line, because NaN > 100 is
// false. An empty list means nothing was found.
QStringList plausibilityProblems(double waterContent, double dampness, double dryMatter,
                                 const PlausibilityTexts &texts) {
    QStringList problems;
    const QString tab = QStringLiteral("\t");
    if (notAtLeastZero(waterContent))
        problems << tab + texts.waterNegative;
    if (waterContent > 100)
        problems << tab + texts.waterOver100;
    if (notAtLeastZero(dampness))
        problems << tab + texts.dampnessNegative;
    if (notAtLeastZero(dryMatter))
        problems << tab + texts.dryMatterNegative;
    return problems;
}

// The head ends in an extra CR and the foot begins with one, so each of them, and every problem
// line, still gets its own CR LF after it.
QString plausibilityMessage(const QStringList &problems, const PlausibilityTexts &texts) {
    QStringList lines;
    lines << texts.head + QLatin1Char('\r');
    lines << problems;
    lines << QLatin1Char('\r') + texts.foot;
    QString text;
    for (const QString &line : std::as_const(lines))
        text += line + QStringLiteral("\r\n");
    return text;
}
