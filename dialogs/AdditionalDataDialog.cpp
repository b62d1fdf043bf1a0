// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/AdditionalDataDialog.h"

#include "dialogs/DialogParts.h"
#include "dialogs/FieldBinding.h"
#include "i18n/LanguageModule.h"
#include "i18n/LinkedTextContainer.h"
#include "store/MeasurementStore.h"
#include "support/DesignScale.h"
#include "support/GeneralError.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

AdditionalDataDialog::AdditionalDataDialog(MeasurementStore *store, QWidget *parent)
    : QDialog(parent)
    , _store(store) {
    setObjectName(QStringLiteral("AdditionalData"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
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
    note1Edit = new QPlainTextEdit(contentPanel);
    note1Edit->setObjectName(QStringLiteral("txtAdditionalData1"));
    note2Label = new QLabel(contentPanel);
    note2Label->setObjectName(QStringLiteral("Label2"));
    note2Edit = new QPlainTextEdit(contentPanel);
    note2Edit->setObjectName(QStringLiteral("txtAdditionalData2"));
    for (QPlainTextEdit *note : {note1Edit, note2Edit}) {
        note->setFixedSize(scale.toScreen(QSize(510, 89)));
        note->setTabChangesFocus(true);
    }
    sampleNameLabel->setBuddy(sampleNameEdit);
    note1Label->setBuddy(note1Edit);
    note2Label->setBuddy(note2Edit);
    auto *fields = new QVBoxLayout(contentPanel);
    fields->setContentsMargins(scale.toScreen(QMargins(8, 8, 8, 8)));
    for (QWidget *widget : std::initializer_list<QWidget *>{sampleNameLabel, sampleNameEdit, note1Label,
                                                            note1Edit, note2Label, note2Edit})
        fields->addWidget(widget);

    closeButton = new QPushButton;
    closeButton->setObjectName(QStringLiteral("Button1"));
    closeButton->setFixedSize(scale.toScreen(QSize(75, 25)));
    closeButton->setDefault(true);
    buttonBar = createButtonBar(this, 41, 185, {closeButton}, &buttonBarRight, scale);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(contentPanel);
    outer->addWidget(buttonBar);
    outer->setSizeConstraint(QLayout::SetFixedSize); // sized to its contents

    setTabOrder(sampleNameEdit, note1Edit);
    setTabOrder(note1Edit, note2Edit);
    setTabOrder(note2Edit, closeButton);

    for (FieldBinding *binding :
         {new FieldBinding(sampleNameEdit, store->activeSampleName),
          new FieldBinding(note1Edit, store->activeNote1), new FieldBinding(note2Edit, store->activeNote2)})
        connect(binding, &FieldBinding::committed, this, &AdditionalDataDialog::saveChanges);
    connect(closeButton, &QPushButton::clicked, this, &AdditionalDataDialog::closeClicked);

    // Only its captions are translated: it has no string table.
    languageLink = createDialogLanguageLink(this, QStringLiteral("AdditionalData"),
                                            QStringLiteral("siLangLinked_AdditionalData"),
                                            {sampleNameLabel, note1Label, note2Label, closeButton}, false);
}

void AdditionalDataDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Over the main window, where the technician looks, and named after the dish it edits.
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr) {
        QRect frame = frameGeometry();
        frame.moveCenter(owner->frameGeometry().center());
        move(frame.topLeft());
    }
    const QString dish = _store->activeBarcode->displayText();
    const QString sample = _store->activeSampleName->displayText();
    setWindowTitle(QStringList{windowTitle(), dish, sample}
                       .filter(QRegularExpression(QStringLiteral("\\S")))
                       .join(QStringLiteral(" – ")));
    note1Edit->setFocus();
    QTextCursor cursor = note1Edit->textCursor();
    cursor.movePosition(QTextCursor::End);
    note1Edit->setTextCursor(cursor);
}

void AdditionalDataDialog::closeClicked() {
    close();
}

void AdditionalDataDialog::saveChanges() {
    runGuarded([this] { _store->postActiveRow(); });
}

void AdditionalDataDialog::done(int result) {
    saveChanges();
    QDialog::done(result);
}
