// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/RowTable.h"
#include "store/SampleReplicates.h"

#include <QLocale>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// How the samples of the archive read in their window, print and export: one row per sample with
// its dishes, the means of the three results, the spread of its dishes, the method's limit and
// the verdict in the chosen language.

// The method's rule of a sample; nothing for a sample measured without a method or whose method
// is gone.
using ReplicateRuleLookup = std::function<std::optional<ReplicateRule>(const QString &methodName)>;

struct SampleRowTexts {
    QStringList captions; // one per column, in the order of sampleRowFields()
    // "", "incomplete: %1 of %2 dishes", "met", "exceeded": one per ReplicateVerdict
    QStringList verdicts;
    QLocale locale; // of the day column
};

// The fields of a sample row, as layouts name them: Tag, Probename, Methode, Schalen, Barcodes,
// Wassergehalt, Feuchte, Trockensubstanz, Differenz, Grenze, Bewertung.
const QStringList &sampleRowFields();
// The column of the verdict.
constexpr int kSampleVerdictColumn = 10;

// The rule of `line`'s method; nothing without a method.
std::optional<ReplicateRule> sampleRule(const SampleLine &line, const ReplicateRuleLookup &ruleOf);
// What `line`'s method says of it.
ReplicateVerdict sampleVerdict(const SampleLine &line, const ReplicateRuleLookup &ruleOf);

// The verdict of `line` under `rule` (none: no rule) as the row shows it.
QString sampleVerdictText(const SampleLine &line, const std::optional<ReplicateRule> &rule,
                          const QStringList &verdicts);

RowTable sampleRowTable(const std::vector<SampleLine> &lines, const ReplicateRuleLookup &ruleOf,
                        const SampleRowTexts &texts);

// How many of `lines` lie further apart than their method allows.
int samplesOutsideLimit(const std::vector<SampleLine> &lines, const ReplicateRuleLookup &ruleOf);
