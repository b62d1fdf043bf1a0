// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AuditTrailRows.h"
#include "reports/RowSource.h"

#include <functional>

// The rows of an audit filter, read from the database a batch at a time as an output takes them,
// so printing or exporting a trail of any length never holds more than one batch of it.
class AuditTrailSource : public RowSource {
public:
    using PageReader = std::function<QVector<AuditEntry>(const AuditFilter &filter, const AuditPage &page)>;

    AuditTrailSource(PageReader read, AuditFilter filter, QStringList captions, AuditWords words,
                     FieldLabel label, int batchRows = kBatchRows);

    static constexpr int kBatchRows = 1000;

    // Told the number of rows handed on so far after each batch; returning false cancels.
    void setProgress(RowTableProgress progress) { _progress = std::move(progress); }

    const QVector<RowTableColumn> &columns() const override { return _columns; }
    bool forEachRow(const RowVisitor &visit) override;

private:
    PageReader _read;
    AuditFilter _filter;
    QStringList _captions;
    AuditWords _words;
    FieldLabel _label;
    int _batchRows;
    QVector<RowTableColumn> _columns;
    RowTableProgress _progress;
};
