// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/RowSource.h"

// One vector is filled again and handed on for every row, so the visitor's values are valid only
// during its call. A false from the visitor stops at once and is returned.
bool RowTableSource::forEachRow(const RowVisitor &visit) {
    QVector<QVariant> values(_table.columnCount());
    for (int row = 0; row < _table.rowCount(); ++row) {
        for (int c = 0; c < _table.columnCount(); ++c)
            values[c] = _table.value(row, c);
        if (!visit(values))
            return false;
    }
    return true;
}

DataSetRowSource::DataSetRowSource(DataSet &dataSet, RecordScope scope,
                                   const QVector<RowTableColumnChoice> &columns, DataSet::RowOrder order)
    : _dataSet(dataSet)
    , _scope(scope)
    , _order(order) {
    // Appends the column's description and the field's index together, so _columns[c] and
    // _fieldIndexes[c] always describe the same column. An empty caption takes the field's display
    // label.
    auto take = [&](const DataField *field, const QString &caption, int width) {
        _columns.append({field->fieldName(), caption.isEmpty() ? field->displayLabel() : caption,
                         field->dataType(), field->displayFormat(), width});
        _fieldIndexes.append(field->index());
    };
    if (columns.isEmpty()) {
        for (const DataField *field : dataSet.fields())
            take(field, QString(), 64);
    } else {
        for (const RowTableColumnChoice &choice : columns)
            take(dataSet.fieldByName(choice.fieldName), choice.caption, choice.width);
    }
}

bool DataSetRowSource::forEachRow(const RowVisitor &visit) {
    // A closed dataset hands on no rows and counts as complete, not cancelled.
    if (!_dataSet.active())
        return true;
    QVector<QVariant> values(_fieldIndexes.size());
    // CurrentRow hands on at most the cursor's row, with no progress calls.
    if (_scope == RecordScope::CurrentRow) {
        const int row = _dataSet.currentRow();
        if (row < 0)
            return true;
        for (int c = 0; c < _fieldIndexes.size(); ++c)
            values[c] = _dataSet.storedValue(row, _fieldIndexes[c]);
        return visit(values);
    }
    // Told every so many rows, so a long read can be followed and cancelled.
    constexpr int kProgressEvery = 256;
    int read = 0;
    bool stopped = false;
    const bool complete = _dataSet.forEachStoredRow(_order, [&](const RowValues &stored) {
        for (int c = 0; c < _fieldIndexes.size(); ++c)
            values[c] = stored.at(_fieldIndexes[c]);
        if (!visit(values)) {
            stopped = true;
            return false;
        }
        ++read;
        // Progress is asked only on every 256th row, and its false ends the store's loop. E.g. at
        // read = 512, 512 % 256 is 0, so _progress(512) decides whether to go on.
        return read % kProgressEvery != 0 || !_progress || _progress(read);
    });
    // A visitor's stop and a cancelled progress both give false. Otherwise a last progress call
    // reports the total and may still cancel.
    if (!complete || stopped)
        return false;
    return !_progress || _progress(read);
}

std::optional<RowTable> collectRows(RowSource &source) {
    RowTable table(source.columns());
    // Each row is copied into the table, because the values handed on are valid only during the
    // call.
    if (!source.forEachRow([&](const QVector<QVariant> &values) {
            table.appendRow(values);
            return true;
        }))
        return std::nullopt;
    return table;
}
