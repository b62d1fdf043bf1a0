#include "RowTable.h"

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

std::optional<RowTable> buildRowTable(TDataSet &dataSet, RecordScope scope,
                                      const QVector<RowTableColumnChoice> &columns,
                                      const RowTableProgress &progress) {
    QVector<RowTableColumn> tableColumns;
    QVector<int> fieldIndexes;
    auto take = [&](const TField *field, const QString &caption, int width) {
        tableColumns.append({field->FieldName(), caption.isEmpty() ? field->DisplayLabel() : caption,
                             field->DataType(), field->DisplayFormat(), width});
        fieldIndexes.append(field->Index());
    };
    if (columns.isEmpty()) {
        for (const TField *field : dataSet.Fields())
            take(field, QString(), 64);
    } else {
        for (const RowTableColumnChoice &choice : columns)
            take(dataSet.FieldByName(choice.fieldName), choice.caption, choice.width);
    }

    RowTable table(tableColumns);
    if (!dataSet.Active())
        return table;

    int first = 0;
    int last = -1;
    if (scope == RecordScope::CurrentRow) {
        first = last = dataSet.currentRow();
    } else {
        // fetchMore reads past the cursor only; the current row stays where it is.
        while (dataSet.canFetchMore()) {
            dataSet.fetchMore();
            if (progress && !progress(dataSet.RecordCount()))
                return std::nullopt;
        }
        last = dataSet.RecordCount() - 1;
    }
    if (first < 0)
        return table;

    table.reserveRows(last - first + 1);
    QVector<QVariant> values(fieldIndexes.size());
    for (int row = first; row <= last; ++row) {
        for (int c = 0; c < fieldIndexes.size(); ++c)
            values[c] = dataSet.storedValue(row, fieldIndexes[c]);
        table.appendRow(values);
    }
    return table;
}
