/*
 * Runs the barcode prompt: an illustration beside a label and one entry field, with Save and
 * Cancel underneath. Save first checks the code's length, then asks the store to select the active
 * measurement with that code. It accepts on a match; on no match it shows the not-found text and
 * rejects, so the caller gets OK only when the current row has changed. The not-found text is a
 * static that UpdateStrings reads from the language link's string table, at creation and on every
 * language change, so every instance shares the latest table.
 */
#include "dialogs/FBarCode.h"

#include "dialogs/DialogParts.h"
#include "dialogs/FNewEntry.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "i18n/dmlanguage.h"
#include "store/dmMeasurement.h"
#include "support/GeneralError.h"
#include "support/MessageService.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Shared by all instances; it stays empty until UpdateStrings runs in the first window built.
QString TBarCode::strBARCODE_NOT_FOUND_ERROR;

TBarCode::TBarCode(TMeasurementDataModule *store, QWidget *parent)
    : QDialog(parent)
    , _store(store) {
    setObjectName(QStringLiteral("BarCode"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    // Taken after setFont, because DesignScale::of reads the window's font.
    const DesignScale scale = DesignScale::of(this);
    resize(scale.toScreen(QSize(675, 299)));

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Image1 = new QLabel(Panel2);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The pixmap and the label use the same scaled size, so the SVG is rendered at screen
    // resolution and never stretched.
    const QSize imageSize = scale.toScreen(QSize(278, 251));
    Image1->setPixmap(QIcon(QStringLiteral(":/dialogs/illustrations/barcode.svg")).pixmap(imageSize));
    Image1->setFixedSize(imageSize);
    Label1 = new QLabel(Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(entryLabelFont(scale));
    txtBarcode = new QLineEdit(Panel2);
    txtBarcode->setObjectName(QStringLiteral("txtBarcode"));
    // The field uses a 19-pixel font in a box of 341 by 27 design pixels, all scaled to this
    // screen.
    styleEntryField(txtBarcode, 19, 341, 27, scale);
    Label1->setBuddy(txtBarcode);
    auto *fields = new QVBoxLayout;
    fields->setContentsMargins(scale.toScreen(QMargins(12, 24, 12, 0)));
    fields->addWidget(Label1);
    fields->addWidget(txtBarcode);
    // The stretch keeps the label and the field at the top of the column.
    fields->addStretch();
    auto *body = new QHBoxLayout(Panel2);
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(Image1, 0, Qt::AlignTop);
    // Stretch factor 1 gives the column all the width left beside the image.
    body->addLayout(fields, 1);

    btnSave = new QPushButton;
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setFixedSize(scale.toScreen(QSize(80, 31)));
    btnSave->setDefault(true);
    btnCancel = new QPushButton;
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setFixedSize(scale.toScreen(QSize(77, 31)));
    btnCancel->setAutoDefault(false);
    // Save stays the default button, but with auto-default off on both buttons, focusing Cancel
    // does not make Enter press Cancel; Enter in the field therefore presses Save.
    btnSave->setAutoDefault(false);
    Panel1 = createButtonBar(this, 41, 215, {btnSave, btnCancel}, &Panel3, scale);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(Panel2, 1);
    outer->addWidget(Panel1);

    // Esc is the cancel button's key: QDialog rejects on Esc.
    connect(btnSave, &QPushButton::clicked, this, [this] { runGuarded([this] { btnSaveClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

    siLangLinked_BarCode =
        createDialogLanguageLink(this, QStringLiteral("BarCode"), QStringLiteral("siLangLinked_BarCode"),
                                 {Label1, btnSave, btnCancel});
    // Each language change refills the shared not-found text.
    connect(siLangLinked_BarCode, &LinkedTextContainer::OnChangeLanguage, this,
            &TBarCode::siLangLinked_BarCodeChangeLanguage);
    UpdateStrings(); // FormCreate
}

void TBarCode::UpdateStrings() {
    // Copies the table's entry for that key into the static.
    fillStringTable(*siLangLinked_BarCode, {{"strBARCODE_NOT_FOUND_ERROR", &strBARCODE_NOT_FOUND_ERROR}});
}

void TBarCode::siLangLinked_BarCodeChangeLanguage() {
    UpdateStrings();
}

void TBarCode::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    activateWindow(); // the scan goes here even when the system activated no window
    // The field takes the focus, so typed or scanned characters go into it.
    txtBarcode->setFocus();
}

void TBarCode::btnSaveClick() {
    // When barcodeFits returns false, the window stays open with the code still in the field; the
    // too-long text is looked up at this moment, not kept in a static.
    if (!barcodeFits(txtBarcode,
                     siLangLinked_BarCode->GetTextOrDefault(QStringLiteral("strBARCODE_TOO_LONG"))))
        return;
    // A match makes that measurement the store's current row, and the window closes with OK.
    if (_store->SelectMeasurementEntry(txtBarcode->text())) {
        accept();
        return;
    }
    // An unknown code also closes the window, with Cancel, after the error, so another try needs
    // the window to be opened again.
    messageService().showError(strBARCODE_NOT_FOUND_ERROR);
    reject();
}

void TBarCode::btnCancelClick() {
    reject();
}
