// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/RowTable.h"

#include "reports/RowSource.h"
#include "support/DateTimeHelpers.h"
#include "support/Exceptions.h"

RowTable::RowTable(QVector<RowTableColumn> columns)
    : _columns(std::move(columns)) {}

// A null cell gives an invalid QDateTime. Any other cell is read as a day count and converted by
// dateTimeFromDays.
QDateTime RowTable::dateTime(int row, int column) const {
    const QVariant &cell = value(row, column);
    return cell.isValid() ? dateTimeFromDays(cell.toDouble()) : QDateTime();
}

QString RowTable::text(int row, int column) const {
    const RowTableColumn &c = _columns.at(column);
    return fieldDisplayText(c.type, c.displayFormat, value(row, column));
}

// A row of the wrong size is refused before anything is appended, which keeps index(row, column) =
// row * columnCount + column right. E.g. with 3 columns, cell (2, 1) sits at 7.
void RowTable::appendRow(const QVector<QVariant> &values) {
    if (values.size() != _columns.size())
        throw Exception(QStringLiteral("RowTable::appendRow: one value per column"));
    _cells += values;
    ++_rowCount;
}

void RowTable::reserveRows(int rows) {
    // Widened to qsizetype before multiplying, so rows times columns is not computed in int.
    _cells.reserve(static_cast<qsizetype>(rows) * _columns.size());
}

std::optional<RowTable> buildRowTable(DataSet &dataSet, RecordScope scope,
                                      const QVector<RowTableColumnChoice> &columns,
                                      const RowTableProgress &progress, DataSet::RowOrder order) {
    DataSetRowSource source(dataSet, scope, columns, order);
    source.setProgress(progress);
    return collectRows(source);
}
