// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/AdditionalDataDialog.h"

#include "dialogs/ChangedRowQuestion.h"
#include "dialogs/DialogParts.h"
#include "dialogs/FieldBinding.h"
#include "dialogs/NoteEdit.h"
#include "i18n/LanguageModule.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "store/MeasurementStore.h"
#include "support/DesignScale.h"
#include "support/GeneralError.h"
#include "support/MessageService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

// Static texts shared by every instance of the dialog; they stay empty until updateStrings first
// fills them from the language link.
QString AdditionalDataDialog::strNOTE_TOO_LONG;
QString AdditionalDataDialog::strNOTE_READ_ONLY;

AdditionalDataDialog::AdditionalDataDialog(MeasurementStore *store, QWidget *parent)
    : QDialog(parent)
    , _store(store) {
    setObjectName(QStringLiteral("AdditionalData"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    // Every size below is given in design units, and the scale turns it into screen pixels.
    const DesignScale scale = DesignScale::of(this);

    contentPanel = new QWidget(this);
    contentPanel->setObjectName(QStringLiteral("Panel2"));
    sampleNameLabel = new QLabel(contentPanel);
    sampleNameLabel->setObjectName(QStringLiteral("Label3"));
    sampleNameEdit = new QLineEdit(contentPanel);
    sampleNameEdit->setObjectName(QStringLiteral("cxDBTextEdit1"));
    sampleNameEdit->setFixedWidth(scale.toScreenX(510));
    note1Label = new QLabel(contentPanel);
    note1Label->setObjectName(QStringLiteral("Label1"));
    note1Edit = new NoteEdit(contentPanel);
    note1Edit->setObjectName(QStringLiteral("txtAdditionalData1"));
    note2Label = new QLabel(contentPanel);
    note2Label->setObjectName(QStringLiteral("Label2"));
    note2Edit = new NoteEdit(contentPanel);
    note2Edit->setObjectName(QStringLiteral("txtAdditionalData2"));
    noteNotice = new QLabel(contentPanel);
    noteNotice->setObjectName(QStringLiteral("lblNoteNotice"));
    noteNotice->setWordWrap(true);
    noteNotice->setFixedWidth(scale.toScreenX(510));
    noteNotice->setStyleSheet(QStringLiteral("QLabel { color: #A01010; }"));
    noteNotice->hide();
    // Both notes get the same size, the same handling of Tab and the same two signal connections,
    // so the notice and the warning read the same whichever note is involved.
    for (NoteEdit *note : {note1Edit, note2Edit}) {
        note->setFixedSize(scale.toScreen(QSize(510, 89)));
        note->setTabChangesFocus(true);
        connect(note, &NoteEdit::refused, this,
                [] { messageService().showWarning(strNOTE_TOO_LONG.arg(kMaxNoteCharacters)); });
        connect(note, &NoteEdit::noteTooLongChanged, this, &AdditionalDataDialog::showNoteNotice);
    }
    // The buddies let each label's mnemonic key move focus into its field.
    sampleNameLabel->setBuddy(sampleNameEdit);
    note1Label->setBuddy(note1Edit);
    note2Label->setBuddy(note2Edit);
    auto *fields = new QVBoxLayout(contentPanel);
    fields->setContentsMargins(scale.toScreen(QMargins(8, 8, 8, 8)));
    for (QWidget *widget : std::initializer_list<QWidget *>{sampleNameLabel, sampleNameEdit, note1Label,
                                                            note1Edit, note2Label, note2Edit, noteNotice})
        fields->addWidget(widget);

    closeButton = new QPushButton;
    closeButton->setObjectName(QStringLiteral("Button1"));
    closeButton->setFixedSize(scale.toScreen(QSize(75, 25)));
    // As the default button, Close is pressed by Enter in the single-line name field, and closing
    // goes through done, which saves.
    closeButton->setDefault(true);
    buttonBar = createButtonBar(this, 41, 185, {closeButton}, &buttonBarRight, scale);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(contentPanel);
    outer->addWidget(buttonBar);
    // The fixed-size constraint keeps the dialog at its layout's size hint, so the user cannot
    // resize it and the hidden notice adds no empty space.
    outer->setSizeConstraint(QLayout::SetFixedSize); // sized to its contents

    setTabOrder(sampleNameEdit, note1Edit);
    setTabOrder(note1Edit, note2Edit);
    setTabOrder(note2Edit, closeButton);

    // Each binding ties a widget to the store's editable field of the active row, and each commit
    // posts that row at once through saveChanges.
    for (FieldBinding *binding :
         {new FieldBinding(sampleNameEdit, store->editableActiveField(MeasurementFieldId::SampleName)),
          new FieldBinding(note1Edit, store->editableActiveField(MeasurementFieldId::Note1)),
          new FieldBinding(note2Edit, store->editableActiveField(MeasurementFieldId::Note2))})
        connect(binding, &FieldBinding::committed, this, &AdditionalDataDialog::saveChanges);
    connect(closeButton, &QPushButton::clicked, this, &AdditionalDataDialog::closeClicked);

    languageLink = createDialogLanguageLink(this, QStringLiteral("AdditionalData"),
                                            QStringLiteral("siLangLinked_AdditionalData"),
                                            {sampleNameLabel, note1Label, note2Label, closeButton});
    // The notice text is set only in showNoteNotice, so it is set again after the static strings
    // are refilled.
    connect(languageLink, &LinkedTextContainer::languageChanged, this, [this] {
        updateStrings();
        showNoteNotice();
    });
    updateStrings();
    showNoteNotice();
}

void AdditionalDataDialog::updateStrings() {
    fillStringTable(*languageLink,
                    {{"strNOTE_TOO_LONG", &strNOTE_TOO_LONG}, {"strNOTE_READ_ONLY", &strNOTE_READ_ONLY}});
}

// The notice shows when either note is over the limit. Its text can be set while it is hidden, so
// switching language also updates a hidden notice.
void AdditionalDataDialog::showNoteNotice() {
    const bool tooLong = note1Edit->noteTooLong() || note2Edit->noteTooLong();
    // The binding shows the notes before the texts are read; the constructor calls again.
    if (!strNOTE_READ_ONLY.isEmpty())
        noteNotice->setText(strNOTE_READ_ONLY.arg(kMaxNoteCharacters));
    noteNotice->setVisible(tooLong);
}

void AdditionalDataDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Over the main window, where the technician looks, and named after the dish it edits.
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr) {
        QRect frame = frameGeometry();
        // For example, an owner frame centred at (800, 450) and a 540×300 dialog frame give a
        // top-left corner of (530, 300).
        frame.moveCenter(owner->frameGeometry().center());
        move(frame.topLeft());
    }
    const QString dish = _store->activeValue(MeasurementFieldId::Barcode).displayText();
    const QString sample = _store->activeValue(MeasurementFieldId::SampleName).displayText();
    // The filter drops every part that has no non-space character, so a blank dish or sample
    // leaves no stray separator: "Additional data", "D17" and "" become "Additional data – D17".
    setWindowTitle(QStringList{windowTitle(), dish, sample}
                       .filter(QRegularExpression(QStringLiteral("\\S")))
                       .join(QStringLiteral(" – ")));
    // The caret goes to the end of the first note, so typing adds to the existing text.
    note1Edit->setFocus();
    QTextCursor cursor = note1Edit->textCursor();
    cursor.movePosition(QTextCursor::End);
    note1Edit->setTextCursor(cursor);
}

void AdditionalDataDialog::closeClicked() {
    close();
}

void AdditionalDataDialog::saveChanges() {
    // Posting the active row writes the pending edits, and its result goes to askAboutChangedRow.
    // Both calls run inside runGuarded.
    runGuarded([this] { askAboutChangedRow(*_store, _store->postActiveRow()); });
}

// QDialog routes close, Esc, accept and reject through done. Saving before the base class hides
// the window also posts an edit whose field was never left.
void AdditionalDataDialog::done(int result) {
    saveChanges();
    QDialog::done(result);
}
