// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// What the report layer reads of the rows to print: the fields in their order, and per cell the
// typed value (null, int, double, QDateTime, QString) and the display text. The rows themselves
// are built once on the store side; this is the view the templates are filled from.
class ReportRows {
public:
    virtual ~ReportRows() = default;
    virtual int fieldCount() const = 0;
    virtual QString fieldName(int field) const = 0;
    // The display format of a number field ("#0.000"); empty for others.
    virtual QString displayFormat(int field) const = 0;
    virtual int rowCount() const = 0;
    virtual QVariant value(int row, int field) const = 0;
    virtual QString text(int row, int field) const = 0;

protected:
    ReportRows() = default;
    ReportRows(const ReportRows &) = default;
    ReportRows &operator=(const ReportRows &) = default;
};

class RowTable;

// The report's view of a row table: date-time cells as local date-times.
class RowTableReportRows : public ReportRows {
public:
    explicit RowTableReportRows(const RowTable &table)
        : _table(table) {}
    int fieldCount() const override;
    QString fieldName(int field) const override;
    QString displayFormat(int field) const override;
    int rowCount() const override;
    QVariant value(int row, int field) const override;
    QString text(int row, int field) const override;

private:
    const RowTable &_table;
};

// The stored fields of the report dataset "Daten", in the archive's order.
const QStringList &reportFieldNames();
