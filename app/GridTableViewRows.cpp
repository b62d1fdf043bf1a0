// The grid's sorting by header clicks and its following of a windowed dataset.
#include "GridTableView.h"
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

void GridTableView::followWindow(TDataSet *dataSet) {
    connect(dataSet, &TDataSet::rowsPrepended, this, [this](int count) { shiftRows(count); });
    connect(dataSet, &TDataSet::rowsDropped, this, [this](int first, int last) {
        if (first == 0)
            shiftRows(-(last - first + 1));
    });
    // The top of the view reads the rows before the window, as its end reads those after it. The
    // read waits for the scrolling to end, which it changes.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this, dataSet](int value) {
        if (value != verticalScrollBar()->minimum() || !dataSet->hasRowsBefore())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, dataSet] {
                auto *source = qobject_cast<TDataSource *>(dataModel());
                if (source && verticalScrollBar()->value() == verticalScrollBar()->minimum() &&
                    dataSet->hasRowsBefore())
                    source->fetchPrior();
            },
            Qt::QueuedConnection);
    });
}

void GridTableView::shiftRows(int delta) {
    // The rows above what is shown came or went: the same rows stay in sight.
    updateGeometries();
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(qBound(bar->minimum(), bar->value() + delta, bar->maximum()));
}
