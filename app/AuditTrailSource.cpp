// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AuditTrailSource.h"

#include <algorithm>

AuditTrailSource::AuditTrailSource(PageReader read, AuditFilter filter, QStringList captions,
                                   AuditWords words, FieldLabel label, int batchRows)
    : _read(std::move(read))
    , _filter(std::move(filter))
    , _captions(std::move(captions))
    , _words(std::move(words))
    , _label(std::move(label))
    , _batchRows(std::max(1, batchRows))
    , _columns(auditRowTable({}, _captions, _words, _label).columns()) {}

bool AuditTrailSource::forEachRow(const RowVisitor &visit) {
    AuditPage page;
    page.limit = _batchRows;
    // One value buffer is reused for every row.
    QVector<QVariant> values(_columns.size());
    int handedOn = 0;
    for (;;) {
        const QVector<AuditEntry> entries = _read(_filter, page);
        const RowTable batch = auditRowTable(entries, _captions, _words, _label);
        for (int row = 0; row < batch.rowCount(); ++row) {
            for (int column = 0; column < batch.columnCount(); ++column)
                values[column] = batch.value(row, column);
            // A visitor returning false stops at once, without reading further batches.
            if (!visit(values))
                return false;
        }
        handedOn += batch.rowCount();
        // Progress receives the running total after each batch.
        if (_progress && !_progress(handedOn))
            return false;
        // A short batch is the last. With 2000 rows and batches of 1000, three reads are made and
        // the third returns nothing.
        if (entries.size() < _batchRows)
            return true;
        // The next read continues after the last ID returned.
        page.afterId = entries.constLast().id;
    }
}
