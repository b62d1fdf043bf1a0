// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

class QueryParameters;

// What the archive's "Start" selects, as the filter group and `quarvel-admin` state it: finished
// measurements started in [from, until], within an ID range, whose sample name matches one
// pattern and whose notes match another. Patterns are SQL `like` patterns ("%" any run, "_" one
// character); a missing text counts as the empty one, so only a pattern that matches the empty
// text ("%", the default) passes a row without a sample name or notes.
struct ArchiveFilter {
    // Without a lower or upper ID ("ID von:" 0, " bis:" 0) the range is open on that side; a
    // lower bound alone selects that one ID.
    static constexpr int kOpenUpperId = 999999999;

    QDateTime from;
    QDateTime until; // inclusive
    int idFrom = 0;
    int idTo = 0;
    QString namePattern = QStringLiteral("%");
    QString notesPattern = QStringLiteral("%");

    // The upper ID the query compares with: " bis:", else "ID von:" alone, else no limit.
    int upperId() const;
    // Whether both patterns are "%", which every text and a missing one match: a query over the
    // filter's rows may then leave their conditions out (timeAndIdClause) and read fewer columns.
    bool matchesEveryText() const;
    // Binds the slots of the archive query's condition that `parameters` holds: all seven, or
    // fewer for a shorter condition (timeAndIdClause, timeClause). The patterns go in as values,
    // never as SQL text.
    void bindTo(QueryParameters &parameters) const;

    // The condition of the archive query with its seven slots (":1" to ":6"), from "WHERE" on:
    // every query over "the rows of the filter" (the archive, its statistics, its chart) uses it.
    static const QString &whereClause();
    // The same, written so that SQLite's planner takes the Startzeit index (see MeasurementStore).
    static const QString &sqliteWhereClause();
    // The time span and ID range of the condition alone (":1" to ":4"), for a filter that
    // matchesEveryText(); as whereClause and sqliteWhereClause.
    static const QString &timeAndIdClause();
    static const QString &sqliteTimeAndIdClause();
    // The time span alone (":1" and ":2"), for a filter that also covers every ID of the table.
    static const QString &timeClause();
};
