// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSqlDatabase>

#include <functional>

// Fills table Measurement with realistic measurements for demos and benchmarks: finished ones
// spread over the last years (about a thousand a day for large counts, in working hours) and
// active ones of the last days at every step. Weights, results, sample names and notes are
// plausible; the same seed gives the same rows.
struct GeneratorOptions {
    qint64 finished = 0;
    qint64 active = 0;
    quint32 seed = 1;
    // Now, as days since 30 December 1899; finished measurements end the day before.
    double now = 0;
};

// Writes the rows in transactions with bound values; raises DatabaseError on failure (the rows
// of the failing transaction are rolled back). `progress` is told how many rows are done.
void generateMeasurements(QSqlDatabase db, const GeneratorOptions &options,
                          const std::function<void(qint64 done)> &progress = {});
