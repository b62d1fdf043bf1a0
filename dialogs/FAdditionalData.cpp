/*
 * Builds the window that shows and edits the current measurement's sample name and its two notes,
 * each tied to a column of the measurement data set by a FieldBinding. The constructor lays out a
 * field panel above a one-button bar, fixes the window to its contents' size, sets the tab order
 * and links only the captions to the language. Each time the window is shown, it moves to the top
 * left of the screen's available area and puts the cursor at the end of the first note. The button
 * only closes the window and writes nothing itself.
 */
#include "dialogs/FAdditionalData.h"

#include "dialogs/DialogParts.h"
#include "dialogs/FieldBinding.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/dmlanguage.h"
#include "store/dmMeasurement.h"
#include "support/DesignScale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TAdditionalData::TAdditionalData(TMeasurementDataModule *store, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("AdditionalData"));
    // DesignScale::of reads the window's font, so the 8-point font is set before the scale is
    // taken, and every size below depends on it.
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    const DesignScale scale = DesignScale::of(this);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Label3 = new QLabel(Panel2);
    Label3->setObjectName(QStringLiteral("Label3"));
    cxDBTextEdit1 = new QLineEdit(Panel2);
    cxDBTextEdit1->setObjectName(QStringLiteral("cxDBTextEdit1"));
    // 510 design pixels is also the width of both notes, so the three fields line up in one
    // column.
    cxDBTextEdit1->setFixedWidth(scale.toScreenX(510));
    Label1 = new QLabel(Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    txtAdditionalData1 = new QPlainTextEdit(Panel2);
    txtAdditionalData1->setObjectName(QStringLiteral("txtAdditionalData1"));
    Label2 = new QLabel(Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    txtAdditionalData2 = new QPlainTextEdit(Panel2);
    txtAdditionalData2->setObjectName(QStringLiteral("txtAdditionalData2"));
    // With tab-changes-focus on, Tab leaves a note instead of inserting a tab character, so the
    // tab order set below can be followed through the notes.
    for (QPlainTextEdit *note : {txtAdditionalData1, txtAdditionalData2}) {
        note->setFixedSize(scale.toScreen(QSize(510, 89)));
        note->setTabChangesFocus(true);
    }
    // A label's mnemonic moves the focus to its buddy field.
    Label3->setBuddy(cxDBTextEdit1);
    Label1->setBuddy(txtAdditionalData1);
    Label2->setBuddy(txtAdditionalData2);
    auto *fields = new QVBoxLayout(Panel2);
    fields->setContentsMargins(scale.toScreen(QMargins(8, 8, 8, 8)));
    // From top to bottom: the name, then the first note, then the second note, each under its
    // label.
    for (QWidget *widget : std::initializer_list<QWidget *>{Label3, cxDBTextEdit1, Label1, txtAdditionalData1,
                                                            Label2, txtAdditionalData2})
        fields->addWidget(widget);

    Button1 = new QPushButton;
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(scale.toScreen(QSize(75, 25)));
    // As the default button, it is pressed by Enter in the single-line name field and closes the
    // window; in the notes, Enter adds a line instead.
    Button1->setDefault(true);
    Panel1 = createButtonBar(this, 41, 185, {Button1}, &Panel3, scale);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(Panel2);
    outer->addWidget(Panel1);
    outer->setSizeConstraint(QLayout::SetFixedSize); // sized to its contents

    // The chain goes name, first note, second note, button.
    setTabOrder(cxDBTextEdit1, txtAdditionalData1);
    setTabOrder(txtAdditionalData1, txtAdditionalData2);
    setTabOrder(txtAdditionalData2, Button1);

    // Each editor shows and edits its column in the data set's current row.
    new FieldBinding(cxDBTextEdit1, store->ADOMeasurementDataSetProbename);
    new FieldBinding(txtAdditionalData1, store->ADOMeasurementDataSetZusatzdaten1);
    new FieldBinding(txtAdditionalData2, store->ADOMeasurementDataSetZusatzdaten2);
    connect(Button1, &QPushButton::clicked, this, &TAdditionalData::Button1Click);

    // Only its captions are translated: it has no string table.
    siLangLinked_AdditionalData = createDialogLanguageLink(this, QStringLiteral("AdditionalData"),
                                                           QStringLiteral("siLangLinked_AdditionalData"),
                                                           {Label3, Label1, Label2, Button1}, false);
}

void TAdditionalData::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Top left corner of the screen.
    move(screen() ? screen()->availableGeometry().topLeft() : QPoint(0, 0));
    // The first note gets the focus and the cursor moves to its end, so new typing is added after
    // any text already there.
    txtAdditionalData1->setFocus();
    QTextCursor cursor = txtAdditionalData1->textCursor();
    cursor.movePosition(QTextCursor::End);
    txtAdditionalData1->setTextCursor(cursor);
}

void TAdditionalData::Button1Click() {
    close();
}
