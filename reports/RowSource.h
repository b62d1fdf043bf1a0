// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/RowTable.h"

#include <QVariant>
#include <QVector>

#include <functional>

// Rows handed on one at a time, so that an output of any size holds one row, never the whole
// result: the spreadsheet writers read from it while the database is still being read.

// Gets each row's typed values (as RowTable::value describes them), valid only during the call;
// returns false to stop.
using RowVisitor = std::function<bool(const QVector<QVariant> &values)>;

class RowSource {
public:
    virtual ~RowSource() = default;
    virtual const QVector<RowTableColumn> &columns() const = 0;
    // Hands on every row in order; false when `visit` stopped or the reading was cancelled.
    virtual bool forEachRow(const RowVisitor &visit) = 0;
};

// The rows of a table held in memory.
class RowTableSource : public RowSource {
public:
    explicit RowTableSource(const RowTable &table)
        : _table(table) {}
    const QVector<RowTableColumn> &columns() const override { return _table.columns(); }
    bool forEachRow(const RowVisitor &visit) override;

private:
    const RowTable &_table;
};

// The rows of `scope` of a dataset, read as they are needed: the chosen columns in the given
// order, or, when `columns` is empty, every field of the dataset in its own order under its
// display label (as buildRowTable takes them). A windowed dataset is read by key ranges beside
// its window, a batch at a time; the window and the cursor stay as they are. An unknown field
// name raises the store's error.
class DataSetRowSource : public RowSource {
public:
    DataSetRowSource(DataSet &dataSet, RecordScope scope, const QVector<RowTableColumnChoice> &columns = {},
                     DataSet::RowOrder order = DataSet::RowOrder::Dataset);

    // Told the number of rows handed on so far, every few hundred rows and at the end;
    // returning false cancels the reading.
    void setProgress(RowTableProgress progress) { _progress = std::move(progress); }

    const QVector<RowTableColumn> &columns() const override { return _columns; }
    bool forEachRow(const RowVisitor &visit) override;

private:
    DataSet &_dataSet;
    RecordScope _scope;
    DataSet::RowOrder _order;
    QVector<RowTableColumn> _columns;
    QVector<int> _fieldIndexes;
    RowTableProgress _progress;
};

// Every row of a source in a table held in memory; nothing when the source was cancelled.
std::optional<RowTable> collectRows(RowSource &source);
