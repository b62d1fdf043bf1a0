// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractItemModel>
#include <QEvent>
#include <QObject>
#include <QWidget>

// Counts the paints of the active list that showed rows.
class RowPaints : public QObject {
public:
    RowPaints(QWidget *viewport, const QAbstractItemModel *model)
        : QObject(viewport)
        , _model(model) {
        viewport->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && _model->rowCount() > 0)
            ++count;
        return false;
    }

private:
    const QAbstractItemModel *_model;
};
