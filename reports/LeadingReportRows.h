// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/ReportRows.h"

#include <algorithm>

// The first `count` rows of other rows (all of them when there are fewer): a sample of a report
// laid out to tell how long the whole will be.
class LeadingReportRows : public ReportRows {
public:
    LeadingReportRows(const ReportRows &rows, int count)
        : _rows(rows)
        , _count(std::clamp(count, 0, rows.rowCount())) {}
    int fieldCount() const override { return _rows.fieldCount(); }
    QString fieldName(int field) const override { return _rows.fieldName(field); }
    QString displayFormat(int field) const override { return _rows.displayFormat(field); }
    int rowCount() const override { return _count; }
    QVariant value(int row, int field) const override { return _rows.value(row, field); }
    QString text(int row, int field) const override { return _rows.text(row, field); }

private:
    const ReportRows &_rows;
    int _count;
};
