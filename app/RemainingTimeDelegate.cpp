#include "RemainingTimeDelegate.h"

QColor remainingTimeColour(const QString &text) {
    static const QColor overdue(255, 175, 187);
    static const QColor onTime(224, 255, 198);
    return text.startsWith(QLatin1Char('-')) ? overdue : onTime;
}

void RemainingTimeDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->backgroundBrush = remainingTimeColour(option->text);
    option->palette.setColor(QPalette::Text, Qt::black);
    option->palette.setColor(QPalette::HighlightedText, Qt::black);
}
