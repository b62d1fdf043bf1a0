#include "FAdditionalData.h"

#include "FieldBinding.h"
#include "LinkedTextContainer.h"
#include "dmlanguage.h"
#include "store/dmMeasurement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TAdditionalData::TAdditionalData(TMeasurementDataModule *store, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("AdditionalData"));
    setWindowTitle(QStringLiteral("Zusatzdaten"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Label3 = new QLabel(QStringLiteral("Probename"), Panel2);
    Label3->setObjectName(QStringLiteral("Label3"));
    cxDBTextEdit1 = new QLineEdit(Panel2);
    cxDBTextEdit1->setObjectName(QStringLiteral("cxDBTextEdit1"));
    cxDBTextEdit1->setFixedWidth(510);
    Label1 = new QLabel(QStringLiteral("Zusatzdaten #1"), Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    txtAdditionalData1 = new QPlainTextEdit(Panel2);
    txtAdditionalData1->setObjectName(QStringLiteral("txtAdditionalData1"));
    Label2 = new QLabel(QStringLiteral("Zusatzdaten #2"), Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    txtAdditionalData2 = new QPlainTextEdit(Panel2);
    txtAdditionalData2->setObjectName(QStringLiteral("txtAdditionalData2"));
    for (QPlainTextEdit *note : {txtAdditionalData1, txtAdditionalData2}) {
        note->setFixedSize(510, 89);
        note->setTabChangesFocus(true);
    }
    Label3->setBuddy(cxDBTextEdit1);
    Label1->setBuddy(txtAdditionalData1);
    Label2->setBuddy(txtAdditionalData2);
    auto *fields = new QVBoxLayout(Panel2);
    fields->setContentsMargins(8, 8, 8, 8);
    for (QWidget *widget : std::initializer_list<QWidget *>{Label3, cxDBTextEdit1, Label1, txtAdditionalData1,
                                                            Label2, txtAdditionalData2})
        fields->addWidget(widget);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(41);
    Panel3 = new QWidget(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedWidth(185);
    Button1 = new QPushButton(QStringLiteral("Schließen"), Panel3);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(75, 25);
    Button1->setDefault(true);
    auto *buttons = new QHBoxLayout(Panel3);
    buttons->setContentsMargins(0, 0, 8, 0);
    buttons->addStretch();
    buttons->addWidget(Button1);
    auto *bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addStretch();
    bar->addWidget(Panel3);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(Panel2);
    outer->addWidget(Panel1);
    outer->setSizeConstraint(QLayout::SetFixedSize); // sized to its contents

    setTabOrder(cxDBTextEdit1, txtAdditionalData1);
    setTabOrder(txtAdditionalData1, txtAdditionalData2);
    setTabOrder(txtAdditionalData2, Button1);

    new FieldBinding(cxDBTextEdit1, store->ADOMeasurementDataSetProbename);
    new FieldBinding(txtAdditionalData1, store->ADOMeasurementDataSetZusatzdaten1);
    new FieldBinding(txtAdditionalData2, store->ADOMeasurementDataSetZusatzdaten2);
    connect(Button1, &QPushButton::clicked, this, &TAdditionalData::Button1Click);

    siLangLinked_AdditionalData = new LinkedTextContainer(QStringLiteral("AdditionalData"), this);
    siLangLinked_AdditionalData->setObjectName(QStringLiteral("siLangLinked_AdditionalData"));
    siLangLinked_AdditionalData->addProperty(this, "windowTitle", QStringLiteral("Caption"));
    siLangLinked_AdditionalData->addProperty(Label3, "text", QStringLiteral("Caption"));
    siLangLinked_AdditionalData->addProperty(Label1, "text", QStringLiteral("Caption"));
    siLangLinked_AdditionalData->addProperty(Label2, "text", QStringLiteral("Caption"));
    siLangLinked_AdditionalData->addProperty(Button1, "text", QStringLiteral("Caption"));
    linkToLanguageModule(siLangLinked_AdditionalData);
}

void TAdditionalData::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Top left corner of the screen.
    move(screen() ? screen()->availableGeometry().topLeft() : QPoint(0, 0));
    txtAdditionalData1->setFocus();
    QTextCursor cursor = txtAdditionalData1->textCursor();
    cursor.movePosition(QTextCursor::End);
    txtAdditionalData1->setTextCursor(cursor);
}

void TAdditionalData::Button1Click() {
    close();
}
