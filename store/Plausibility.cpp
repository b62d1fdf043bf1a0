#include "Plausibility.h"

namespace {

// "not greater than or equal to 0" also holds for a result that is not a number.
bool notAtLeastZero(double value) {
    return !(value >= 0);
}

} // namespace

QStringList plausibilityProblems(double waterContent, double dampness, double dryMatter) {
    QStringList problems;
    const QString tab = QStringLiteral("\t");
    if (notAtLeastZero(waterContent))
        problems << tab + QStringLiteral("- Wassergehalt ist negativ");
    if (waterContent > 100)
        problems << tab + QStringLiteral("- Wassergehalt ist über 100%");
    if (notAtLeastZero(dampness))
        problems << tab + QStringLiteral("- Feuchte ist negativ");
    if (notAtLeastZero(dryMatter))
        problems << tab + QStringLiteral("- Trockensubstanz ist negativ");
    return problems;
}

QString plausibilityMessage(const QStringList &problems) {
    QStringList lines;
    lines << QStringLiteral("Fehler:\r");
    lines << problems;
    lines << QStringLiteral(
        "\rDie Bearbeitung kann nicht abgeschlossen werden. Bitte korrigieren sie die aufgelisteten "
        "Fehler.");
    QString text;
    for (const QString &line : std::as_const(lines))
        text += line + QStringLiteral("\r\n");
    return text;
}
