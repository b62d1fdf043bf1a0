// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SampleRows.h"

namespace {

// Without a rule the line is not judged at all and its verdict is NoRule.
ReplicateVerdict verdictOf(const SampleLine &line, const std::optional<ReplicateRule> &rule) {
    return rule ? judgeReplicates(line, *rule) : ReplicateVerdict::NoRule;
}

// An absent mean or spread becomes a null QVariant, so its cell stays empty instead of showing
// 0.00.
QVariant optionalValue(const std::optional<double> &value) {
    return value ? QVariant(*value) : QVariant();
}

} // namespace

// An empty method short-circuits, so the lookup is never asked about an empty name; otherwise
// whatever the lookup returns, nothing included, is the rule.
std::optional<ReplicateRule> sampleRule(const SampleLine &line, const ReplicateRuleLookup &ruleOf) {
    return line.method.isEmpty() ? std::nullopt : ruleOf(line.method);
}

ReplicateVerdict sampleVerdict(const SampleLine &line, const ReplicateRuleLookup &ruleOf) {
    return verdictOf(line, sampleRule(line, ruleOf));
}

// Built once on first use and returned by reference. Its order is the column order of every row,
// so index 10 is the verdict, as kSampleVerdictColumn says.
const QStringList &sampleRowFields() {
    static const QStringList fields{
        QStringLiteral("Tag"),     QStringLiteral("Probename"),       QStringLiteral("Methode"),
        QStringLiteral("Schalen"), QStringLiteral("Barcodes"),        QStringLiteral("Wassergehalt"),
        QStringLiteral("Feuchte"), QStringLiteral("Trockensubstanz"), QStringLiteral("Differenz"),
        QStringLiteral("Grenze"),  QStringLiteral("Bewertung")};
    return fields;
}

QString sampleVerdictText(const SampleLine &line, const std::optional<ReplicateRule> &rule,
                          const QStringList &verdicts) {
    const ReplicateVerdict verdict = verdictOf(line, rule);
    // A verdict whose index lies past the end of `verdicts` reads as an empty text.
    QString text = verdicts.value(static_cast<int>(verdict));
    // Incomplete can only come from judgeReplicates, which verdictOf calls only with a rule, so
    // `rule` is set here. With the text "incomplete: %1 of %2 dishes", 2 dishes and 3 replicates
    // read "incomplete: 2 of 3 dishes".
    if (verdict == ReplicateVerdict::Incomplete)
        text = text.arg(line.dishes).arg(rule->replicates);
    return text;
}

RowTable sampleRowTable(const std::vector<SampleLine> &lines, const ReplicateRuleLookup &ruleOf,
                        const SampleRowTexts &texts) {
    // The two-decimal display format shared by the five result columns.
    const QString result = QStringLiteral("0.00");
    // Types and formats as the archive's grid shows its results.
    const QVector<std::pair<FieldType, QString>> kinds{
        {FieldType::String, {}},    {FieldType::String, {}},    {FieldType::String, {}},
        {FieldType::Integer, {}},   {FieldType::String, {}},    {FieldType::Float, result},
        {FieldType::Float, result}, {FieldType::Float, result}, {FieldType::Float, result},
        {FieldType::Float, result}, {FieldType::String, {}}};
    // Design widths, in the same column order as the fields and the kinds above.
    const QVector<int> widths{70, 120, 110, 50, 140, 80, 80, 80, 80, 60, 140};
    QVector<RowTableColumn> columns;
    // `kinds` and `widths` are read with at(), so both must hold one entry per field (eleven). A
    // caption missing from `texts.captions` falls back to the field name.
    for (int i = 0; i < sampleRowFields().size(); ++i) {
        RowTableColumn column;
        column.fieldName = sampleRowFields().at(i);
        column.caption = texts.captions.value(i, column.fieldName);
        column.type = kinds.at(i).first;
        column.displayFormat = kinds.at(i).second;
        column.width = widths.at(i);
        columns << column;
    }
    RowTable table(columns);
    table.reserveRows(static_cast<int>(lines.size()));
    for (const SampleLine &line : lines) {
        // Looked up once per line and used for both the limit cell and the verdict text.
        const std::optional<ReplicateRule> rule = sampleRule(line, ruleOf);
        // The values follow sampleRowFields() one for one. The day takes the locale's short date
        // format, and the limit cell stays empty without a rule.
        table.appendRow({texts.locale.toString(line.day, QLocale::ShortFormat), line.sampleName, line.method,
                         line.dishes, line.barcodes, optionalValue(line.meanWaterContent),
                         optionalValue(line.meanDampness), optionalValue(line.meanDryMatter),
                         optionalValue(line.spread), rule ? optionalValue(rule->limit) : QVariant(),
                         sampleVerdictText(line, rule, texts.verdicts)});
    }
    return table;
}

int samplesOutsideLimit(const std::vector<SampleLine> &lines, const ReplicateRuleLookup &ruleOf) {
    int outside = 0;
    for (const SampleLine &line : lines) {
        // Only OutsideLimit counts; lines without a rule or with too few dishes do not.
        if (sampleVerdict(line, ruleOf) == ReplicateVerdict::OutsideLimit)
            ++outside;
    }
    return outside;
}
