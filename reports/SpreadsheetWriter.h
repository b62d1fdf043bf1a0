// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIODevice>
#include <QVariant>
#include <QVector>

// A workbook written a row at a time: made with its columns (the bold title row comes first by
// itself), then fed each row's typed values (as RowTable::value describes them) and finished
// into the target. A writer holds no more of the rows than its format requires.
class SpreadsheetWriter {
public:
    virtual ~SpreadsheetWriter() = default;
    // The next row below the ones before. Raises ExportWriteError when the writer fails.
    virtual void addRow(const QVector<QVariant> &values) = 0;
    // Completes the workbook into `device`; false when the device fails. Raises ExportWriteError
    // when the writer fails.
    virtual bool finish(QIODevice &device) = 0;
};
