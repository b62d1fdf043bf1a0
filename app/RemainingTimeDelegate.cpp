// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/RemainingTimeDelegate.h"

#include <QPainter>

QColor remainingTimeColour(const QString &text) {
    static const QColor overdue(255, 175, 187);
    static const QColor onTime(224, 255, 198);
    // Only a leading '-' marks a cell as overdue. For example, "-28d, 23h, 58m, 58s" is red, while
    // "0d, 1h" and an empty text are green.
    return text.startsWith(QLatin1Char('-')) ? overdue : onTime;
}

void RemainingTimeDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // The colour comes from the cell's display text and is set on the style option, so the base
    // class paints it as the background.
    option->backgroundBrush = remainingTimeColour(option->text);
    // The text is black in both states, which keeps it readable on either light colour.
    option->palette.setColor(QPalette::Text, Qt::black);
    option->palette.setColor(QPalette::HighlightedText, Qt::black);
}

void RemainingTimeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const {
    QStyleOptionViewItem unselected(option);
    // The cell is painted as unselected so no selection fill covers its colour. The selection then
    // appears as a 2-pixel frame in the highlight colour, inset one pixel to stay inside the cell.
    unselected.state &= ~QStyle::State_Selected;
    QStyledItemDelegate::paint(painter, unselected, index);
    if (!(option.state & QStyle::State_Selected))
        return;
    painter->save();
    painter->setPen(QPen(option.palette.color(QPalette::Highlight), 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
    painter->restore();
}
