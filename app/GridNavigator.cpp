// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/GridNavigator.h"

#include "app/GridTableView.h"
#include "store/DataSetModel.h"
#include "support/GeneralError.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace {

// One button's object-name suffix, standard icon and tool tip. The constructor casts index i to
// Button, so kDesign must stay in the order of the enum.
struct ButtonDesign {
    const char *name;
    QStyle::StandardPixmap icon;
    const char *hint;
};

// Hints in the program's language of design; the bar's own texts are not part of the language file.
constexpr ButtonDesign kDesign[GridNavigator::ButtonCount] = {
    {"First", QStyle::SP_MediaSkipBackward, "Erster Datensatz"},
    {"Prior", QStyle::SP_MediaSeekBackward, "Voriger Datensatz"},
    {"Next", QStyle::SP_MediaSeekForward, "Nächster Datensatz"},
    {"Last", QStyle::SP_MediaSkipForward, "Letzter Datensatz"},
    {"Delete", QStyle::SP_TrashIcon, "Datensatz löschen"},
    {"Edit", QStyle::SP_FileDialogDetailedView, "Datensatz bearbeiten"},
    {"Post", QStyle::SP_DialogApplyButton, "Änderungen speichern"},
    {"Cancel", QStyle::SP_DialogCancelButton, "Änderungen verwerfen"},
};

} // namespace

GridNavigator::GridNavigator(GridTableView *view, QWidget *parent)
    : QWidget(parent)
    , _view(view) {
    // A view named "cxGrid1DBTableView2" gives "cxGrid1DBTableView2Navigator", and its buttons
    // "cxGrid1DBTableView2NavigatorFirst" and so on.
    setObjectName(view->objectName() + QStringLiteral("Navigator"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(1);
    for (int i = 0; i < ButtonCount; ++i) {
        auto *button = new QToolButton(this);
        button->setObjectName(objectName() + QLatin1String(kDesign[i].name));
        button->setIcon(style()->standardIcon(kDesign[i].icon));
        button->setToolTip(QString::fromUtf8(kDesign[i].hint));
        button->setAutoRaise(true);
        button->setIconSize(QSize(16, 16));
        const auto which = static_cast<Button>(i);
        // `which` is captured by value, so each button runs execute with its own enum value.
        connect(button, &QToolButton::clicked, this, [this, which] { execute(which); });
        layout->addWidget(button);
        _buttons[static_cast<size_t>(i)] = button;
    }
    layout->addStretch(1);
    // With no source yet, this disables every button.
    updateButtons();
}

void GridNavigator::setDataSource(DataSetModel *source) {
    // The old source's connections are dropped so its signals no longer update this bar.
    if (_source)
        disconnect(_source, nullptr, this, nullptr);
    _source = source;
    if (!_source)
        return;
    connect(_source, &QAbstractItemModel::modelReset, this, &GridNavigator::updateButtons);
    connect(_source, &QAbstractItemModel::rowsInserted, this, &GridNavigator::updateButtons);
    connect(_source, &QAbstractItemModel::rowsRemoved, this, &GridNavigator::updateButtons);
    // A reset, a row inserted or removed, a move of the current row or a change of edit state can
    // each change which buttons apply.
    connect(_source, &DataSetModel::currentRowChanged, this, &GridNavigator::updateButtons);
    connect(_source, &DataSetModel::stateChanged, this, &GridNavigator::updateButtons);
    updateButtons();
}

void GridNavigator::execute(Button which) {
    runGuarded([this, which] {
        // execute can be called while a button is disabled, so a missing or closed source is
        // checked here again.
        if (!_source || !_source->isOpen())
            return;
        // What is typed into an open cell belongs to the row before the bar acts on it, unless
        // the change is being cancelled.
        if (which == Cancel)
            _view->discardOpenEditor();
        else
            _view->commitOpenEditor();
        // The current row is read after the open editor was committed or discarded.
        const int current = _source->currentRow();
        switch (which) {
        case First:
            _source->first();
            break;
        case Prior:
            _source->setCurrentRow(current - 1);
            break;
        case Next:
            _source->setCurrentRow(current + 1);
            break;
        case Last:
            _source->last();
            break;
        case Delete:
            // With no current row (-1), or on a read-only source, nothing is deleted and no
            // question is asked.
            if (current < 0 || _source->readOnly())
                return;
            // Without a confirmation callback, or when it answers false, the row stays.
            if (_confirmDelete && _confirmDelete())
                _source->removeRows(current, 1);
            break;
        case Edit:
            if (current >= 0)
                _source->editRow(current);
            break;
        case Post:
            _source->post();
            break;
        case Cancel:
            _source->cancel();
            break;
        case ButtonCount:
            break;
        }
    });
    // This runs outside runGuarded, so the buttons are refreshed after every command, even one
    // that failed.
    updateButtons();
}

void GridNavigator::updateButtons() {
    const bool active = _source && _source->isOpen();
    const bool rows = active && _source->rowCount() > 0;
    const bool editing = active && _source->isEditing();
    const bool writable = _source && !_source->readOnly();
    // First and Prior share one test and Next and Last another, so at the first row both backward
    // buttons go off together.
    _buttons[First]->setEnabled(rows && _source->hasRowsBefore());
    _buttons[Prior]->setEnabled(rows && _source->hasRowsBefore());
    _buttons[Next]->setEnabled(rows && _source->hasRowsAfter());
    _buttons[Last]->setEnabled(rows && _source->hasRowsAfter());
    _buttons[Delete]->setEnabled(rows && writable);
    // Edit is off while a row is being edited; Post and Cancel are on only then.
    _buttons[Edit]->setEnabled(rows && writable && !editing);
    _buttons[Post]->setEnabled(editing);
    _buttons[Cancel]->setEnabled(editing);
}
