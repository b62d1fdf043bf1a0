// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/GridNavigator.h"

#include "app/GridTableView.h"
#include "store/DataSet.h"
#include "store/DataSetModel.h"
#include "support/GeneralError.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace {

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
        connect(button, &QToolButton::clicked, this, [this, which] { execute(which); });
        layout->addWidget(button);
        _buttons[static_cast<size_t>(i)] = button;
    }
    layout->addStretch(1);
    updateButtons();
}

void GridNavigator::setDataSource(DataSetModel *source) {
    if (_source)
        disconnect(_source->dataSet(), nullptr, this, nullptr);
    _source = source;
    if (!_source)
        return;
    DataSet *dataSet = _source->dataSet();
    for (auto signal : {&DataSet::opened, &DataSet::closed, &DataSet::stateChanged})
        connect(dataSet, signal, this, &GridNavigator::updateButtons);
    connect(dataSet, &DataSet::currentRowChanged, this, &GridNavigator::updateButtons);
    connect(dataSet, &DataSet::rowsAppended, this, &GridNavigator::updateButtons);
    connect(dataSet, &DataSet::rowRemoved, this, &GridNavigator::updateButtons);
    connect(dataSet, &DataSet::rowsReplaced, this, &GridNavigator::updateButtons);
    connect(dataSet, &DataSet::rowsPrepended, this, &GridNavigator::updateButtons);
    updateButtons();
}

void GridNavigator::execute(Button which) {
    runGuarded([this, which] {
        if (!_source || !_source->dataSet()->active())
            return;
        DataSet *dataSet = _source->dataSet();
        // What is typed into an open cell belongs to the row before the bar acts on it, unless
        // the change is being cancelled.
        if (which == Cancel)
            _view->discardOpenEditor();
        else
            _view->commitOpenEditor();
        switch (which) {
        case First:
            dataSet->first();
            break;
        case Prior:
            _source->setCurrentRow(dataSet->currentRow() - 1);
            break;
        case Next:
            _source->setCurrentRow(dataSet->currentRow() + 1);
            break;
        case Last:
            // A windowed dataset reads its last rows only.
            dataSet->last();
            break;
        case Delete:
            if (dataSet->isEmpty() || _source->readOnly())
                return;
            if (_confirmDelete && _confirmDelete())
                dataSet->deleteRow();
            break;
        case Edit:
            if (!dataSet->isEmpty())
                dataSet->edit();
            break;
        case Post:
            if (dataSet->state() == DataSetState::Edit || dataSet->state() == DataSetState::Insert)
                dataSet->post();
            break;
        case Cancel:
            dataSet->cancel();
            break;
        case ButtonCount:
            break;
        }
    });
    updateButtons();
}

void GridNavigator::updateButtons() {
    const DataSet *dataSet = _source ? _source->dataSet() : nullptr;
    const bool active = dataSet && dataSet->active();
    const bool rows = active && !dataSet->isEmpty();
    const int current = active ? dataSet->currentRow() : -1;
    const bool editing =
        active && (dataSet->state() == DataSetState::Edit || dataSet->state() == DataSetState::Insert);
    const bool more = active && (current < dataSet->recordCount() - 1 || dataSet->canFetchMore());
    const bool writable = _source && !_source->readOnly();
    const bool before = active && (current > 0 || dataSet->hasRowsBefore());
    _buttons[First]->setEnabled(rows && before);
    _buttons[Prior]->setEnabled(rows && before);
    _buttons[Next]->setEnabled(rows && more);
    _buttons[Last]->setEnabled(rows && more);
    _buttons[Delete]->setEnabled(rows && writable);
    _buttons[Edit]->setEnabled(rows && writable && !editing);
    _buttons[Post]->setEnabled(editing);
    _buttons[Cancel]->setEnabled(editing);
}
