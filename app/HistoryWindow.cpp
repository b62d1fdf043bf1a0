// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/HistoryWindow.h"

#include "support/DateTimeHelpers.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Builds the dialog top to bottom: the table, a label for the empty case that stays hidden until
// setEntries decides, and a Close button that rejects the dialog. The table starts with no rows;
// setEntries fills it.
HistoryWindow::HistoryWindow(const QString &title, const QStringList &columns, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    // One table column per caption in `columns`. The list's size is narrowed to int because
    // QTableWidget counts columns in int.
    table = new QTableWidget(0, static_cast<int>(columns.size()), this);
    table->setObjectName(QStringLiteral("historyTable"));
    table->setHorizontalHeaderLabels(columns);
    // The view opens no editor, and setEntries also leaves ItemIsEditable off each item, so the
    // history cannot be edited either way.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(true);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(false);
    layout->addWidget(table);
    emptyLabel = new QLabel(this);
    emptyLabel->setObjectName(QStringLiteral("historyEmpty"));
    emptyLabel->hide();
    layout->addWidget(emptyLabel);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(1100, 480);
}

void HistoryWindow::setEntries(const QVector<AuditEntry> &entries, const AuditWords &words,
                               const FieldLabel &label, const QString &emptyText) {
    // Rows are sized before any item is set so that setItem can address every (row, column). A
    // later call replaces the earlier rows.
    table->setRowCount(static_cast<int>(entries.size()));
    int row = 0;
    for (const AuditEntry &entry : entries) {
        // When changedAt cannot be turned into a valid local time, the raw stored text is shown
        // instead, so the time cell is not left blank.
        const QDateTime local = auditLocalTime(entry.changedAt);
        const QStringList cells{local.isValid() ? dateTimeToStr(local) : entry.changedAt,
                                entry.user,
                                entry.workstation,
                                auditActionText(entry.action, words),
                                auditChangeText(entry, label),
                                entry.reason,
                                auditSourceText(entry.source, words)};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            table->setItem(row, column, item);
        }
        ++row;
    }
    // Columns and rows are sized only after every item exists, so each fits its widest text,
    // including wrapped change texts.
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
    emptyLabel->setText(emptyText);
    // The label's text is set on every call, but the label shows only when there are no entries.
    emptyLabel->setVisible(entries.isEmpty());
}
