// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AuditTrailRows.h"

#include <QDialog>

class QLabel;
class QTableWidget;

// The History of one measurement: one line per row of its audit trail, oldest first, with time
// (local), user, workstation, action, what changed (old → new per field, or the content a creation
// or deletion recorded), reason and source. Read-only.
class HistoryWindow : public QDialog {
    Q_OBJECT

public:
    // `columns`: the captions of time, user, workstation, action, change, reason and source.
    HistoryWindow(const QString &title, const QStringList &columns, QWidget *parent = nullptr);

    // Shows `entries`; `emptyText` says so when there are none.
    void setEntries(const QVector<AuditEntry> &entries, const AuditWords &words, const FieldLabel &label,
                    const QString &emptyText);

    QTableWidget *table = nullptr;
    QLabel *emptyLabel = nullptr;
};
