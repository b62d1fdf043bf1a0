// SPDX-License-Identifier: GPL-3.0-or-later
// The grid's sorting by header clicks and its following of a windowed dataset.
#include "app/GridTableView.h"
#include "store/DataSet.h"

#include <QHeaderView>
#include <QScrollBar>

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

void GridTableView::followWindow(DataSet *dataSet) {
    connect(dataSet, &DataSet::rowsPrepended, this, [this](int count) { shiftRows(count); });
    connect(dataSet, &DataSet::rowsDropped, this, [this](int first, int last) {
        if (first == 0)
            shiftRows(-(last - first + 1));
    });
    // The top of the view reads the rows before the window, as its end reads those after it, and
    // so does the first row becoming current (the arrow keys). The read waits until the scrolling
    // or the move that asked for it has ended, which it changes.
    const auto readBefore = [this, dataSet] {
        QMetaObject::invokeMethod(
            this,
            [this, dataSet] {
                auto *source = qobject_cast<DataSetModel *>(dataModel());
                const QScrollBar *bar = verticalScrollBar();
                const bool atTop = bar->value() == bar->minimum() || currentIndex().row() == 0;
                if (source && atTop && dataSet->hasRowsBefore())
                    source->fetchPrior();
            },
            Qt::QueuedConnection);
    };
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this, dataSet, readBefore](int value) {
        const QScrollBar *bar = verticalScrollBar();
        if (value == bar->minimum() && bar->maximum() > bar->minimum() && dataSet->hasRowsBefore())
            readBefore();
    });
    // Stepping up at the top, where the value does not change any more.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this, dataSet, readBefore](int action) {
                const QScrollBar *bar = verticalScrollBar();
                const bool up = action == QAbstractSlider::SliderSingleStepSub ||
                                action == QAbstractSlider::SliderPageStepSub ||
                                action == QAbstractSlider::SliderToMinimum ||
                                action == QAbstractSlider::SliderMove;
                if (up && bar->sliderPosition() == bar->minimum() && dataSet->hasRowsBefore())
                    readBefore();
            });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [dataSet, readBefore](const QModelIndex &current) {
                if (current.row() == 0 && dataSet->hasRowsBefore())
                    readBefore();
            });
}

void GridTableView::shiftRows(int delta) {
    // The rows above what is shown came or went: the same rows stay in sight.
    updateGeometries();
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(qBound(bar->minimum(), bar->value() + delta, bar->maximum()));
}
