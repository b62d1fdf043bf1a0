// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ReportRows.h"

#include "reports/RowTable.h"
#include "store/MeasurementFields.h"

// The number of fields equals the table's column count, and field indices are column indices.
int RowTableReportRows::fieldCount() const {
    return _table.columnCount();
}

QString RowTableReportRows::fieldName(int field) const {
    return _table.column(field).fieldName;
}

QString RowTableReportRows::displayFormat(int field) const {
    const RowTableColumn &column = _table.column(field);
    // Only float columns report their display format. Any other type gives an empty string, which
    // the report code takes to mean the field is not a number field.
    return column.type == FieldType::Float ? column.displayFormat : QString();
}

int RowTableReportRows::rowCount() const {
    return _table.rowCount();
}

QVariant RowTableReportRows::value(int row, int field) const {
    // Non-null date-time cells come back as the table's date-time. Null ones fall through to the
    // plain value.
    if (_table.column(field).type == FieldType::DateTime && !_table.isNull(row, field))
        return _table.dateTime(row, field);
    return _table.value(row, field);
}

QString RowTableReportRows::text(int row, int field) const {
    return _table.text(row, field);
}

const QStringList &reportFieldNames() {
    // Built on the first call from measurementFields(), in that order, and kept from then on.
    static const QStringList names = [] {
        QStringList list;
        for (const MeasurementField &field : measurementFields())
            list << field.name;
        return list;
    }();
    return names;
}
