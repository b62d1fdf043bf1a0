// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/ArchiveFilter.h"
#include "store/DryingMethod.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <vector>

// Replicates: the finished dishes of one sample name and method whose wet weighings fall on the
// same day are one sample, weighed in as many dishes as its method asks. A dish without a sample
// name is a sample of its own.

// One sample: its dishes' results averaged, and how far their water contents lie apart (the same
// spread as their dry matter's, as the two add up to 100 %).
struct SampleLine {
    QString sampleName;
    QString method;   // empty: measured without a method
    QDate day;        // of the wet weighings
    int dishes = 0;   // finished dishes with results
    QString barcodes; // the dishes' barcodes, ", "-joined in the order they were made
    std::optional<double> meanWaterContent;
    std::optional<double> meanDampness;
    std::optional<double> meanDryMatter;
    // Highest minus lowest water content, in percentage points; from two dishes on.
    std::optional<double> spread;
};

// What a method asks of its replicates: how many dishes, and how far apart their results may lie.
struct ReplicateRule {
    int replicates = 1;
    std::optional<double> limit; // percentage points; none: not checked
};
ReplicateRule replicateRuleOf(const DryingMethod &method);
// Whether `rule` asks anything at all (more than one dish, or a limit).
bool replicateRuleIsSet(const ReplicateRule &rule);

enum class ReplicateVerdict {
    NoRule,       // the sample's method asks for neither replicates nor a limit
    Incomplete,   // fewer dishes are finished than the method asks for
    WithinLimit,  // every dish is in and they agree (or no limit is set)
    OutsideLimit, // the dishes lie further apart than the method's limit
};
ReplicateVerdict judgeReplicates(const SampleLine &line, const ReplicateRule &rule);

// The grouping query over the archive's condition for `driverName` (slots as
// ArchiveFilter::bindTo binds them), one row per sample, by day and first dish.
QString sampleLinesCommandText(const QString &driverName);

// The samples of the rows of `filter`; raises DatabaseError on a failed query.
std::vector<SampleLine> readSampleLines(const QSqlDatabase &database, const ArchiveFilter &filter);

// The sample the finished measurement `measurementId` belongs to, with every finished dish of it;
// nothing when the measurement is not finished or has no sample name.
std::optional<SampleLine> readSampleOfMeasurement(const QSqlDatabase &database, int measurementId);
