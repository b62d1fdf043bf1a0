#include "dialogs/FieldBinding.h"

#include "dialogs/DialogParts.h"
#include "store/DataSet.h"

#include <QLineEdit>
#include <QPlainTextEdit>

FieldBinding::FieldBinding(QLineEdit *editor, TField *field)
    : QObject(editor)
    , _line(editor)
    , _field(field) {
    if (field->Size() > 0)
        limitToCharacters(editor, field->Size()); // characters as the column counts them
    connect(editor, &QLineEdit::textEdited, this, &FieldBinding::userEdited);
    connectDataSet();
}

FieldBinding::FieldBinding(QPlainTextEdit *editor, TField *field)
    : QObject(editor)
    , _plain(editor)
    , _field(field) {
    connect(editor, &QPlainTextEdit::textChanged, this, [this] {
        if (!_showing)
            userEdited(_plain->toPlainText());
    });
    connectDataSet();
}

void FieldBinding::connectDataSet() {
    TDataSet *dataSet = _field->DataSet();
    for (auto signal : {&TDataSet::opened, &TDataSet::closed, &TDataSet::stateChanged})
        connect(dataSet, signal, this, &FieldBinding::showField);
    connect(dataSet, &TDataSet::calculatedFieldsChanged, this, &FieldBinding::showField);
    connect(dataSet, &TDataSet::currentRowChanged, this, &FieldBinding::showField);
    connect(dataSet, &TDataSet::rowChanged, this, &FieldBinding::showField);
    showField();
}

void FieldBinding::showField() {
    if (_writing)
        return; // our own write announces itself; the editor already shows it
    const TDataSet *dataSet = _field->DataSet();
    const QString text = dataSet->Active() && !dataSet->IsEmpty() ? _field->AsString() : QString();
    // Setting an equal text again would move the caret while the user types.
    const QString shown = _line ? _line->text() : _plain->toPlainText();
    if (text == shown)
        return;
    _showing = true;
    if (_line)
        _line->setText(text);
    else
        _plain->setPlainText(text);
    _showing = false;
}

void FieldBinding::userEdited(const QString &text) {
    TDataSet *dataSet = _field->DataSet();
    if (!dataSet->Active() || dataSet->IsEmpty())
        return;
    _writing = true;
    try {
        if (dataSet->State() == TDataSetState::Browse)
            dataSet->Edit();
        _field->setAsString(text);
    } catch (...) {
        _writing = false;
        throw;
    }
    _writing = false;
}
