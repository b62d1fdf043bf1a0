// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/DataSet.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>

// A widget-free table of rows: what reports, the spreadsheet export and the clipboard read. It is
// a snapshot, so an output never depends on where a dataset's cursor stands while it is written.

// One column: the dataset field it came from, its title and how its values are shown.
struct RowTableColumn {
    QString fieldName;
    QString caption;
    FieldType type = FieldType::String;
    QString displayFormat;
    int width = 64; // in pixels, as a grid shows the column
};

// A column to take from a dataset, for example a visible grid column in its shown place.
struct RowTableColumnChoice {
    QString fieldName;
    QString caption; // empty: the field's display label
    int width = 64;
};

// Which rows of a dataset a table holds.
enum class RecordScope {
    CurrentRow, // the row the cursor stands on, none when the dataset is empty or closed
    AllRows,    // every row of the last query, a lazily fetched result read to its end
};

// Told the number of rows read so far while a lazily fetched result is read; returning false
// cancels.
using RowTableProgress = std::function<bool(int rowsRead)>;

class RowTable {
public:
    RowTable() = default;
    explicit RowTable(QVector<RowTableColumn> columns);

    const QVector<RowTableColumn> &columns() const { return _columns; }
    const RowTableColumn &column(int column) const { return _columns.at(column); }
    int columnCount() const { return static_cast<int>(_columns.size()); }
    int rowCount() const { return _rowCount; }

    // The typed value: null (an invalid QVariant), int (Integer, SmallInt), double (Float, and
    // DateTime as days since 30 December 1899 in local time) or QString (String, Memo).
    const QVariant &value(int row, int column) const { return _cells.at(index(row, column)); }
    bool isNull(int row, int column) const { return !value(row, column).isValid(); }
    // A DateTime cell as a local date-time; invalid when the cell is null.
    QDateTime dateTime(int row, int column) const;
    // The text the grid shows for the cell (display formats, regional date-time, empty for null).
    QString text(int row, int column) const;

    // Appends a row of typed values, one per column (as `value` describes them).
    void appendRow(const QVector<QVariant> &values);
    void reserveRows(int rows);

private:
    int index(int row, int column) const { return row * columnCount() + column; }

    QVector<RowTableColumn> _columns;
    QVector<QVariant> _cells; // row after row
    int _rowCount = 0;
};

// Builds the table of `scope` from `dataSet`: the chosen columns in the given order, or, when
// `columns` is empty, every field of the dataset in its own order under its display label. All
// rows come in the dataset's own order (reports) or in the order shown (a sorted grid's export).
// The dataset's cursor and window stay as they are. Returns nothing when `progress` cancels; an
// unknown field name raises the store's error.
std::optional<RowTable> buildRowTable(DataSet &dataSet, RecordScope scope,
                                      const QVector<RowTableColumnChoice> &columns = {},
                                      const RowTableProgress &progress = {},
                                      DataSet::RowOrder order = DataSet::RowOrder::Dataset);
