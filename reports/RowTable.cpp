// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/RowTable.h"

#include "support/DateTimeHelpers.h"
#include "support/Exceptions.h"

RowTable::RowTable(QVector<RowTableColumn> columns)
    : _columns(std::move(columns)) {}

QDateTime RowTable::dateTime(int row, int column) const {
    const QVariant &cell = value(row, column);
    return cell.isValid() ? dateTimeFromDays(cell.toDouble()) : QDateTime();
}

QString RowTable::text(int row, int column) const {
    const RowTableColumn &c = _columns.at(column);
    return fieldDisplayText(c.type, c.displayFormat, value(row, column));
}

void RowTable::appendRow(const QVector<QVariant> &values) {
    if (values.size() != _columns.size())
        throw Exception(QStringLiteral("RowTable::appendRow: one value per column"));
    _cells += values;
    ++_rowCount;
}

void RowTable::reserveRows(int rows) {
    _cells.reserve(static_cast<qsizetype>(rows) * _columns.size());
}

std::optional<RowTable> buildRowTable(DataSet &dataSet, RecordScope scope,
                                      const QVector<RowTableColumnChoice> &columns,
                                      const RowTableProgress &progress, DataSet::RowOrder order) {
    QVector<RowTableColumn> tableColumns;
    QVector<int> fieldIndexes;
    auto take = [&](const DataField *field, const QString &caption, int width) {
        tableColumns.append({field->fieldName(), caption.isEmpty() ? field->displayLabel() : caption,
                             field->dataType(), field->displayFormat(), width});
        fieldIndexes.append(field->index());
    };
    if (columns.isEmpty()) {
        for (const DataField *field : dataSet.fields())
            take(field, QString(), 64);
    } else {
        for (const RowTableColumnChoice &choice : columns)
            take(dataSet.fieldByName(choice.fieldName), choice.caption, choice.width);
    }

    RowTable table(tableColumns);
    if (!dataSet.active())
        return table;

    QVector<QVariant> values(fieldIndexes.size());
    if (scope == RecordScope::CurrentRow) {
        const int row = dataSet.currentRow();
        if (row < 0)
            return table;
        for (int c = 0; c < fieldIndexes.size(); ++c)
            values[c] = dataSet.storedValue(row, fieldIndexes[c]);
        table.appendRow(values);
        return table;
    }
    // Told every so many rows, so a long read can be followed and cancelled.
    constexpr int kProgressEvery = 256;
    int read = 0;
    const bool complete = dataSet.forEachRow(order, [&](const QVector<QVariant> &stored) {
        for (int c = 0; c < fieldIndexes.size(); ++c)
            values[c] = stored.at(fieldIndexes[c]);
        table.appendRow(values);
        ++read;
        return read % kProgressEvery != 0 || !progress || progress(read);
    });
    if (!complete || (progress && !progress(read)))
        return std::nullopt;
    return table;
}
