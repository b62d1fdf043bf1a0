#include "ReportRows.h"

#include "RowTable.h"

int RowTableReportRows::fieldCount() const {
    return _table.columnCount();
}

QString RowTableReportRows::fieldName(int field) const {
    return _table.column(field).fieldName;
}

QString RowTableReportRows::displayFormat(int field) const {
    const RowTableColumn &column = _table.column(field);
    return column.type == TFieldType::Float ? column.displayFormat : QString();
}

int RowTableReportRows::rowCount() const {
    return _table.rowCount();
}

QVariant RowTableReportRows::value(int row, int field) const {
    if (_table.column(field).type == TFieldType::DateTime && !_table.isNull(row, field))
        return _table.dateTime(row, field);
    return _table.value(row, field);
}

QString RowTableReportRows::text(int row, int field) const {
    return _table.text(row, field);
}

const QStringList &reportFieldNames() {
    static const QStringList names = {QStringLiteral("ID"),
                                      QStringLiteral("Barcode_schale"),
                                      QStringLiteral("Startzeit"),
                                      QStringLiteral("Leergewicht"),
                                      QStringLiteral("Wiegezeit"),
                                      QStringLiteral("Probename"),
                                      QStringLiteral("Nassgewicht"),
                                      QStringLiteral("Nasszeit"),
                                      QStringLiteral("Trockengewicht"),
                                      QStringLiteral("Trockensubstanz"),
                                      QStringLiteral("Trockenzeit"),
                                      QStringLiteral("Wassergehalt"),
                                      QStringLiteral("Feuchte"),
                                      QStringLiteral("Zusatzdaten1"),
                                      QStringLiteral("Zusatzdaten2"),
                                      QStringLiteral("Status")};
    return names;
}
