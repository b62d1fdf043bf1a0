// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHeaderView>
#include <QStringList>

class QFontMetrics;

// A caption broken at its spaces into at most `maxLines` lines so that its widest line is as
// narrow as it can be ("Moisture (dry basis)" as "Moisture" over "(dry basis)").
QStringList balancedCaptionLines(const QString &caption, const QFontMetrics &metrics, int maxLines);

// A caption as it is shown `width` pixels wide: on one line when it fits, else broken at its
// spaces into at most `maxLines` lines, the last one cut with "…" when even that is too narrow.
QStringList captionLinesWithin(const QString &caption, const QFontMetrics &metrics, int width, int maxLines);

// The column header of the grids: a caption that does not fit its column on one line goes on a
// second one, so a column needs only the width of its longer half; the header is as high as the
// captions shown need.
class GridHeaderView : public QHeaderView {
    Q_OBJECT

public:
    static constexpr int kCaptionLines = 2;

    explicit GridHeaderView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    QSize sizeHint() const override;
    // The lines of the section's caption as it is shown at its present width.
    QStringList shownLines(int logicalIndex) const;

protected:
    // A section is as wide as the longer line of its caption broken in two.
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    // The most lines a visible caption takes at its present width.
    int linesShown() const;
    // The header grows or shrinks when its captions come to need another number of lines.
    void followCaptionLines();
    QString caption(int logicalIndex) const;
    int textWidth(int logicalIndex) const;

    int _lines = 1;
};
