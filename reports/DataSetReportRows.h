// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/ReportRows.h"
#include "reports/RowTable.h"

#include <QVector>

class DataSet;

// The rows of a windowed dataset as a report reads them, fetched through the dataset's window as
// they are asked for, so that a report of any number of rows holds no more than the window. A
// report printed a batch at a time reads its rows from the first to the last, once for each of
// its passes (totals, page count, painting); a pass that starts over reads the window from the
// result's start again. Every field of the dataset in its own order, the rows in the order shown.
//
// The dataset's window and current row move while the report reads: for a dataset the report has
// to itself (as the admin tool's), never one that a grid shows.
class DataSetReportRows : public ReportRows {
public:
    // Counts the rows (one read of the result). The dataset must be open and windowed.
    explicit DataSetReportRows(DataSet &dataSet);

    int fieldCount() const override { return static_cast<int>(_columns.size()); }
    QString fieldName(int field) const override;
    QString displayFormat(int field) const override;
    int rowCount() const override { return _rowCount; }
    QVariant value(int row, int field) const override;
    QString text(int row, int field) const override;

private:
    // The values of result row `row`, all null when it has gone since the rows were counted.
    const QVector<QVariant> &rowValues(int row) const;

    DataSet &_dataSet;
    QVector<RowTableColumn> _columns;
    QVector<int> _fieldIndexes;
    int _rowCount = 0;
    mutable int _heldRow = -1;
    mutable QVector<QVariant> _held;
};
