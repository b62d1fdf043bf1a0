// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QStyledItemDelegate>

// The background of a "Restzeit" cell: light red once the time has run out (the text begins
// with "-"), light green otherwise, an empty text included.
QColor remainingTimeColour(const QString &text);

// Draws the "Restzeit" column in its colours with black text; the drawing itself stays the grid's.
class RemainingTimeDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A selected cell keeps its colour, framed in the selection colour: a fill would hide whether
    // the dish is overdue just where the technician is looking.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
