// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <array>
#include <functional>

class GridTableView;
class QToolButton;
class DataSetModel;

// The navigator bar under a grid view: moves the dataset's current row and edits, posts, cancels
// or deletes it. There are no page-wise, refresh or bookmark buttons, and none to insert, as the
// views it serves do not insert. Every button is a command of its own: a failure is shown as the
// general error message.
class GridNavigator : public QWidget {
    Q_OBJECT

public:
    enum Button { First, Prior, Next, Last, Delete, Edit, Post, Cancel, ButtonCount };

    GridNavigator(GridTableView *view, QWidget *parent = nullptr);

    void setDataSource(DataSetModel *source);
    // Asked before a row is deleted; the row goes only when it answers true. Without it nothing
    // is deleted.
    void setConfirmDelete(std::function<bool()> confirm) { _confirmDelete = std::move(confirm); }

    QToolButton *button(Button which) const { return _buttons.at(which); }
    // What the button does, as if it had been clicked (also while it is disabled).
    void execute(Button which);
    // After the source became read-only or writable again.
    void updateButtons();

private:
    GridTableView *_view;
    DataSetModel *_source = nullptr;
    std::array<QToolButton *, ButtonCount> _buttons{};
    std::function<bool()> _confirmDelete;
};
