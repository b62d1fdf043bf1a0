// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/BarcodeDialog.h"

#include "dialogs/ChangedRowQuestion.h"
#include "dialogs/DialogParts.h"
#include "dialogs/EntryDialog.h"
#include "i18n/LanguageModule.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "store/MeasurementStore.h"
#include "support/GeneralError.h"
#include "support/MessageService.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Filled by updateStrings and read by saveClicked when no measurement matches the barcode.
QString BarcodeDialog::strBARCODE_NOT_FOUND_ERROR;

BarcodeDialog::BarcodeDialog(MeasurementStore *store, QWidget *parent)
    : QDialog(parent)
    , _store(store) {
    setObjectName(QStringLiteral("BarCode"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    const DesignScale scale = DesignScale::of(this);
    // This is only a starting size. Unlike AdditionalDataDialog, the layout sets no fixed-size
    // constraint here.
    resize(scale.toScreen(QSize(675, 299)));

    contentPanel = new QWidget(this);
    contentPanel->setObjectName(QStringLiteral("Panel2"));
    illustration = new QLabel(contentPanel);
    illustration->setObjectName(QStringLiteral("Image1"));
    const QSize imageSize = scale.toScreen(QSize(278, 251));
    // The SVG is rendered at the scaled size, so the picture stays sharp at any display scale.
    illustration->setPixmap(QIcon(QStringLiteral(":/dialogs/illustrations/barcode.svg")).pixmap(imageSize));
    illustration->setFixedSize(imageSize);
    promptLabel = new QLabel(contentPanel);
    promptLabel->setObjectName(QStringLiteral("Label1"));
    promptLabel->setFont(entryLabelFont(scale));
    barcodeEdit = new QLineEdit(contentPanel);
    barcodeEdit->setObjectName(QStringLiteral("txtBarcode"));
    styleEntryField(barcodeEdit, 19, 341, 27, scale);
    promptLabel->setBuddy(barcodeEdit);
    auto *fields = new QVBoxLayout;
    fields->setContentsMargins(scale.toScreen(QMargins(12, 24, 12, 0)));
    fields->addWidget(promptLabel);
    fields->addWidget(barcodeEdit);
    // The stretch keeps the prompt and field at the top when the dialog grows taller.
    fields->addStretch();
    auto *body = new QHBoxLayout(contentPanel);
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(illustration, 0, Qt::AlignTop);
    // Stretch factor 1 gives all extra width to the field column, while the illustration keeps its
    // fixed size.
    body->addLayout(fields, 1);

    saveButton = new QPushButton;
    saveButton->setObjectName(QStringLiteral("btnSave"));
    saveButton->setFixedSize(scale.toScreen(QSize(80, 31)));
    saveButton->setDefault(true);
    cancelButton = new QPushButton;
    cancelButton->setObjectName(QStringLiteral("btnCancel"));
    cancelButton->setFixedSize(scale.toScreen(QSize(77, 31)));
    cancelButton->setAutoDefault(false);
    // With auto-default off, focusing a button does not take over Enter. Enter in the barcode
    // field therefore always presses Save, which stays the default button.
    saveButton->setAutoDefault(false);
    buttonBar = createButtonBar(this, 41, 215, {saveButton, cancelButton}, &buttonBarRight, scale);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(contentPanel, 1);
    outer->addWidget(buttonBar);

    // Esc is the cancel button's key: QDialog rejects on Esc.
    connect(saveButton, &QPushButton::clicked, this, [this] { runGuarded([this] { saveClicked(); }); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancelClicked(); });

    languageLink =
        createDialogLanguageLink(this, QStringLiteral("BarCode"), QStringLiteral("siLangLinked_BarCode"),
                                 {promptLabel, saveButton, cancelButton});
    connect(languageLink, &LinkedTextContainer::languageChanged, this, &BarcodeDialog::onLanguageChanged);
    updateStrings(); // createWindow
}

void BarcodeDialog::updateStrings() {
    fillStringTable(*languageLink, {{"strBARCODE_NOT_FOUND_ERROR", &strBARCODE_NOT_FOUND_ERROR}});
}

void BarcodeDialog::onLanguageChanged() {
    updateStrings();
}

void BarcodeDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    activateWindow(); // the scan goes here even when the system activated no window
    barcodeEdit->setFocus();
}

// A barcode that barcodeFits turns down leaves the dialog open for another try. barcodeFits
// receives a lookup for its message texts in the current language.
void BarcodeDialog::saveClicked() {
    if (!barcodeFits(barcodeEdit, [this](const QString &key) { return languageLink->textOrDefault(key); }))
        return;
    // Pending changes in the active list are settled before selectMeasurement moves the active row
    // to a new measurement.
    askAboutChangedRow(*_store, _store->refreshActiveList());
    if (_store->selectMeasurement(barcodeEdit->text())) {
        accept();
        return;
    }
    // A barcode that fits but matches no measurement shows the error and then closes the dialog as
    // rejected, so each fitting barcode closes the dialog either way.
    messageService().showError(strBARCODE_NOT_FOUND_ERROR);
    reject();
}

void BarcodeDialog::cancelClicked() {
    reject();
}
