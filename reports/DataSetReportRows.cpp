// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/DataSetReportRows.h"

#include "store/DataSet.h"
#include "support/DateTimeHelpers.h"

DataSetReportRows::DataSetReportRows(DataSet &dataSet)
    : _dataSet(dataSet) {
    for (const DataField *field : dataSet.fields()) {
        _columns.append(
            {field->fieldName(), field->displayLabel(), field->dataType(), field->displayFormat()});
        _fieldIndexes.append(field->index());
    }
    // Sized once to the column count, so that rowValues assigns each field by its index.
    _held.resize(_columns.size());
    dataSet.forEachStoredRow(DataSet::RowOrder::Shown, [this](const RowValues &) {
        ++_rowCount;
        return true;
    });
}

QString DataSetReportRows::fieldName(int field) const {
    return _columns.at(field).fieldName;
}

QString DataSetReportRows::displayFormat(int field) const {
    const RowTableColumn &column = _columns.at(field);
    // Only float columns carry a format; every other type answers an empty one.
    return column.type == FieldType::Float ? column.displayFormat : QString();
}

const QVector<QVariant> &DataSetReportRows::rowValues(int row) const {
    // Repeated reads of one row, such as value and then text for each field, return the held
    // values without moving the window.
    if (row == _heldRow)
        return _held;
    _heldRow = row;
    qint64 first = _dataSet.resultPosition(0);
    // A pass that starts over (or a window whose place is not known) reads from the start again.
    if (first < 0 || row < first) {
        _dataSet.first();
        first = _dataSet.resultPosition(0);
    }
    // Fetches further windows until one covers `row` or the result has no more; for example, with
    // the window starting at 0 and holding 100 records, row 250 takes fetches until first +
    // recordCount exceeds 250.
    while (first >= 0 && row >= first + _dataSet.recordCount() && _dataSet.canFetchMore()) {
        _dataSet.fetchMore();
        first = _dataSet.resultPosition(0);
    }
    const qint64 held = row - first;
    // Not found when the window's place is unknown or the row lies past the last fetched window,
    // as when rows have gone since counting; every cell is then null.
    const bool found = first >= 0 && held < _dataSet.recordCount();
    for (int c = 0; c < _fieldIndexes.size(); ++c)
        _held[c] = found ? _dataSet.storedValue(static_cast<int>(held), _fieldIndexes[c]) : QVariant();
    return _held;
}

QVariant DataSetReportRows::value(int row, int field) const {
    const QVariant &cell = rowValues(row).at(field);
    // As the report's view of a row table: date-time cells as local date-times.
    if (_columns.at(field).type == FieldType::DateTime && cell.isValid())
        return dateTimeFromDays(cell.toDouble());
    return cell;
}

QString DataSetReportRows::text(int row, int field) const {
    const RowTableColumn &column = _columns.at(field);
    return fieldDisplayText(column.type, column.displayFormat, rowValues(row).at(field));
}
