// SPDX-License-Identifier: GPL-3.0-or-later
// The grid's sorting by header clicks, its following of a windowed dataset and the keys that go to
// either end of the whole result.
#include "app/GridTableView.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>

void GridTableView::sortByHeader(int section) {
    QHeaderView *header = horizontalHeader();
    if (!model() || section < 0)
        return;
    if (section != _sortSection) {
        _sortSection = section;
        _sortOrder = Qt::AscendingOrder;
    } else if (_sortOrder == Qt::AscendingOrder) {
        _sortOrder = Qt::DescendingOrder;
    } else {
        _sortSection = -1;
    }
    header->setSortIndicatorShown(_sortSection >= 0);
    if (_sortSection >= 0)
        header->setSortIndicator(_sortSection, _sortOrder);
    // The model shows its own errors; -1 is its own order.
    model()->sort(_sortSection, _sortOrder);
}

void GridTableView::followWindow(DataSetModel *source) {
    // Rows that come or go above the ones shown (the window reading on at its top, or letting
    // rows at its top go) leave the same rows in sight.
    connect(source, &QAbstractItemModel::rowsInserted, this,
            [this, source](const QModelIndex &, int first, int last) {
                if (first == 0 && last + 1 < source->rowCount())
                    shiftRows(last - first + 1);
            });
    connect(source, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
        if (first == 0)
            shiftRows(-(last - first + 1));
    });
    // The top of the view reads the rows before the window, as its end reads those after it, and
    // so does the first row becoming current (the arrow keys). The read waits until the scrolling
    // or the move that asked for it has ended, which it changes.
    const auto readBefore = [this, source] {
        QMetaObject::invokeMethod(
            this,
            [this, source] {
                const QScrollBar *bar = verticalScrollBar();
                const bool atTop = bar->value() == bar->minimum() || currentIndex().row() == 0;
                if (atTop)
                    source->fetchPrior();
            },
            Qt::QueuedConnection);
    };
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this, source, readBefore](int value) {
        const QScrollBar *bar = verticalScrollBar();
        if (value == bar->minimum() && bar->maximum() > bar->minimum() && source->canFetchPrior())
            readBefore();
    });
    // Stepping up at the top, where the value does not change any more.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this, source, readBefore](int action) {
                const QScrollBar *bar = verticalScrollBar();
                const bool up = action == QAbstractSlider::SliderSingleStepSub ||
                                action == QAbstractSlider::SliderPageStepSub ||
                                action == QAbstractSlider::SliderToMinimum ||
                                action == QAbstractSlider::SliderMove;
                if (up && bar->sliderPosition() == bar->minimum() && source->canFetchPrior())
                    readBefore();
            });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [source, readBefore](const QModelIndex &current) {
                if (current.row() == 0 && source->canFetchPrior())
                    readBefore();
            });
}

void GridTableView::shiftRows(int delta) {
    // The rows above what is shown came or went: the same rows stay in sight.
    updateGeometries();
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(qBound(bar->minimum(), bar->value() + delta, bar->maximum()));
}

QModelIndex GridTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    auto *source = qobject_cast<DataSetModel *>(dataModel());
    const bool toEnd = cursorAction == MoveEnd && (modifiers & Qt::ControlModifier);
    const bool toStart = cursorAction == MoveHome && (modifiers & Qt::ControlModifier);
    if (!source || !(toEnd || toStart))
        return QTableView::moveCursor(cursorAction, modifiers);
    // Ctrl+End and Ctrl+Home go to the last and first row of the whole result, not of the rows
    // read so far, in the focused column.
    commitOpenEditor();
    if (toEnd)
        source->last();
    else
        source->first();
    const int column =
        currentIndex().isValid() ? currentIndex().column() : horizontalHeader()->logicalIndex(0);
    return model()->index(source->currentRow(), column);
}
