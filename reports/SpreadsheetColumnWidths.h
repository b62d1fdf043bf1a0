// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/RowTable.h"

#include <QLocale>
#include <QVariant>
#include <QVector>

// The width each column of a sheet needs, learnt from its rows as they are written, so that a
// writer that never holds the rows still sizes its columns for every value: at least as wide as
// in the grid, as the bold caption and as every value in the format the sheet shows it (no
// date-time or number shows as "###"); a text column is widened for its longest line up to
// kMaxTextColumnCharacters.
class SpreadsheetColumnWidths {
public:
    explicit SpreadsheetColumnWidths(QVector<RowTableColumn> columns);

    // Takes a row's typed values into account, one per column.
    void add(const QVector<QVariant> &values);
    // The widths in characters of the default font.
    QVector<double> widths(const QLocale &locale = QLocale()) const;

private:
    struct Seen {
        bool any = false;
        double least = 0; // numbers: the smallest and largest value
        double most = 0;
        double widestText = 0; // texts: the widest line, in characters
    };
    QVector<RowTableColumn> _columns;
    QVector<Seen> _seen;
};
