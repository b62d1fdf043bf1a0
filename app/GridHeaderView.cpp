// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/GridHeaderView.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOption>

#include <algorithm>

namespace {

// The pixel width of the widest line, or 0 for an empty list.
int widest(const QStringList &lines, const QFontMetrics &metrics) {
    int width = 0;
    for (const QString &line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    return width;
}

} // namespace

QStringList balancedCaptionLines(const QString &caption, const QFontMetrics &metrics, int maxLines) {
    const QString text = caption.simplified();
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // With one word, or only one line allowed, there is nothing to break, and the simplified
    // caption is returned on one line.
    if (maxLines < 2 || words.size() < 2)
        return {text};
    // Two lines at most are what a header shows; every break between words is tried.
    QStringList best{text};
    // The unbroken caption is the first candidate, so a break is taken only when it makes the
    // widest line narrower. Because the test is strict, the earliest of two equal breaks wins.
    int bestWidth = metrics.horizontalAdvance(text);
    for (int split = 1; split < words.size(); ++split) {
        const QStringList lines{words.mid(0, split).join(QLatin1Char(' ')),
                                words.mid(split).join(QLatin1Char(' '))};
        const int width = widest(lines, metrics);
        if (width < bestWidth) {
            best = lines;
            bestWidth = width;
        }
    }
    return best;
}

QStringList captionLinesWithin(const QString &caption, const QFontMetrics &metrics, int width, int maxLines) {
    const QString text = caption.simplified();
    // elidedText leaves a caption that fits unchanged. So this one line is the whole caption when
    // it fits, and the cut caption when only one line is allowed.
    if (metrics.horizontalAdvance(text) <= width || maxLines < 2)
        return {metrics.elidedText(text, Qt::ElideRight, width)};
    // Words fill each line as far as they fit; what is left goes on the last line, cut.
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList lines;
    int next = 0;
    // Every line but the last is filled greedily. Its first word goes in even if it is wider than
    // `width`, so it is cut below.
    while (next < words.size() && lines.size() < maxLines - 1) {
        QString line = words.at(next++);
        while (next < words.size() &&
               metrics.horizontalAdvance(line + QLatin1Char(' ') + words.at(next)) <= width)
            line += QLatin1Char(' ') + words.at(next++);
        lines << line;
    }
    // What the loop left over goes whole onto the last line. When the words ran out first, no
    // extra line is added.
    if (next < words.size())
        lines << words.mid(next).join(QLatin1Char(' '));
    // Every line is cut, not only the last one, as a single word may be too wide.
    for (QString &line : lines)
        line = metrics.elidedText(line, Qt::ElideRight, width);
    return lines;
}

GridHeaderView::GridHeaderView(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent) {
    // A change of section width, of the section count or of the sort indicator (which takes room
    // from the label) can change how many lines a caption needs.
    connect(this, &QHeaderView::sectionResized, this, &GridHeaderView::followCaptionLines);
    connect(this, &QHeaderView::sectionCountChanged, this, &GridHeaderView::followCaptionLines);
    connect(this, &QHeaderView::sortIndicatorChanged, this, &GridHeaderView::followCaptionLines);
}

void GridHeaderView::setModel(QAbstractItemModel *model) {
    // Only the old model's connections to this header are dropped, so its signals no longer move
    // the header.
    if (this->model())
        disconnect(this->model(), nullptr, this, nullptr);
    QHeaderView::setModel(model);
    if (!model)
        return;
    // Another language's captions may need another number of lines.
    connect(model, &QAbstractItemModel::headerDataChanged, this, &GridHeaderView::followCaptionLines);
    connect(model, &QAbstractItemModel::modelReset, this, &GridHeaderView::followCaptionLines);
    // The new model's captions are measured at once, not at their first change.
    followCaptionLines();
}

QString GridHeaderView::caption(int logicalIndex) const {
    return model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
}

// The label width is measured as paintSection measures it, so the counted lines match the painted
// ones.
int GridHeaderView::textWidth(int logicalIndex) const {
    QStyleOptionHeaderV2 option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = QRect(0, 0, sectionSize(logicalIndex), height());
    return style()->subElementRect(QStyle::SE_HeaderLabel, &option, this).width();
}

QStringList GridHeaderView::shownLines(int logicalIndex) const {
    return captionLinesWithin(caption(logicalIndex), fontMetrics(), textWidth(logicalIndex), kCaptionLines);
}

QSize GridHeaderView::sectionSizeFromContents(int logicalIndex) const {
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    const QString text = caption(logicalIndex);
    const QFontMetrics metrics = fontMetrics();
    // The base measures the caption on one line; the longer half of it is what the section needs.
    size.rwidth() +=
        widest(balancedCaptionLines(text, metrics, kCaptionLines), metrics) - metrics.size(0, text).width();
    return size;
}

int GridHeaderView::linesShown() const {
    int lines = 1;
    for (int section = 0; section < count(); ++section)
        if (!isSectionHidden(section) && sectionSize(section) > 0)
            lines = std::max(lines, static_cast<int>(shownLines(section).size()));
    return lines;
}

QSize GridHeaderView::sizeHint() const {
    QSize hint = QHeaderView::sizeHint();
    // The base hint is for one line; each further line adds one line spacing.
    hint.rheight() += (_lines - 1) * fontMetrics().lineSpacing();
    return hint;
}

void GridHeaderView::followCaptionLines() {
    const int lines = linesShown();
    // Returning when the count is unchanged keeps the view from laying out again at every resize.
    if (lines == _lines)
        return;
    _lines = lines;
    updateGeometry();
    // The table view lays out its header and cells again on this.
    emit geometriesChanged();
}

void GridHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const {
    if (!rect.isValid())
        return;
    QStyleOptionHeaderV2 option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = rect;
    const int width = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this).width();
    // The lines are computed for the label width of the painted rect, and joined with newlines so
    // the style draws them one above the other.
    option.text =
        captionLinesWithin(option.text, option.fontMetrics, width, kCaptionLines).join(QLatin1Char('\n'));
    // The lines are cut already.
    option.textElideMode = Qt::ElideNone;
    const QPointF origin = painter->brushOrigin();
    // The brush origin is moved to the section's corner so a patterned background lines up per
    // section, then put back for the next section.
    painter->setBrushOrigin(rect.topLeft());
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->setBrushOrigin(origin);
}
