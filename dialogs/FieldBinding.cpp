// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/FieldBinding.h"

#include "dialogs/DialogParts.h"
#include "dialogs/NoteEdit.h"
#include "store/DataSet.h"

#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

FieldBinding::FieldBinding(QLineEdit *editor, DataField *field)
    : QObject(editor)
    , _line(editor)
    , _field(field) {
    if (field->size() > 0)
        limitToCharacters(editor, field->size()); // characters as the column counts them
    connect(editor, &QLineEdit::textEdited, this, &FieldBinding::userEdited);
    connect(editor, &QLineEdit::editingFinished, this, &FieldBinding::committed);
    connectDataSet();
}

FieldBinding::FieldBinding(QPlainTextEdit *editor, DataField *field)
    : QObject(editor)
    , _plain(editor)
    , _field(field) {
    connect(editor, &QPlainTextEdit::textChanged, this, [this] {
        if (!_showing)
            userEdited(_plain->toPlainText());
    });
    editor->installEventFilter(this);
    connectDataSet();
}

bool FieldBinding::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _plain && event->type() == QEvent::FocusOut)
        emit committed();
    return QObject::eventFilter(watched, event);
}

void FieldBinding::connectDataSet() {
    DataSet *dataSet = _field->dataSet();
    for (auto signal : {&DataSet::opened, &DataSet::closed, &DataSet::stateChanged})
        connect(dataSet, signal, this, &FieldBinding::showField);
    // Calculated fields change at every tick of the main window; a stored field does not.
    if (_field->calculated())
        connect(dataSet, &DataSet::calculatedFieldsChanged, this, &FieldBinding::showField);
    connect(dataSet, &DataSet::currentRowChanged, this, &FieldBinding::showField);
    connect(dataSet, &DataSet::rowChanged, this, &FieldBinding::showField);
    showField();
}

void FieldBinding::showField() {
    if (_writing)
        return; // our own write announces itself; the editor already shows it
    const DataSet *dataSet = _field->dataSet();
    const QString text = dataSet->active() && !dataSet->isEmpty() ? _field->asString() : QString();
    // Setting an equal text again would move the caret while the user types. What the editor
    // shows is remembered, not read back from it: a long note is not copied out at every signal.
    if (text == _shown)
        return;
    _showing = true;
    _shown = text;
    if (_line)
        _line->setText(text);
    else if (auto *note = qobject_cast<NoteEdit *>(_plain))
        note->showNote(text);
    else
        _plain->setPlainText(text);
    _showing = false;
}

void FieldBinding::userEdited(const QString &text) {
    _shown = text;
    DataSet *dataSet = _field->dataSet();
    if (!dataSet->active() || dataSet->isEmpty())
        return;
    _writing = true;
    try {
        if (dataSet->state() == DataSetState::Browse)
            dataSet->edit();
        _field->setAsString(text);
    } catch (...) {
        _writing = false;
        throw;
    }
    _writing = false;
}
