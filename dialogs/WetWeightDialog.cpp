// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/WetWeightDialog.h"

#include "dialogs/DialogParts.h"
#include "i18n/LanguageModule.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "store/MeasurementFields.h"
#include "store/MeasurementStore.h"
#include "support/Exceptions.h"
#include "support/GeneralError.h"
#include "support/MessageService.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QString WetWeightDialog::strMSG_EMTY_PROBENAME;
QString WetWeightDialog::strMSG_EMPTY_WEIGHT_IS_NOT_SET;
QString WetWeightDialog::strPARSE_ERROR;
QString WetWeightDialog::strPROBE_CAPTION;
QString WetWeightDialog::strBARCODE_CAPTION;
QString WetWeightDialog::strLABEL_CAPTION;
QString WetWeightDialog::strWINDOW_TITLE;

WetWeightDialog::WetWeightDialog(MeasurementStore *store, QWidget *parent)
    : WeighingDialog(store, parent) {
    setObjectName(QStringLiteral("WetWeight"));
    setEscapeCancels(true);
    const DesignScale scale = designScale();
    resize(scale.toScreen(QSize(642, 302)));
    valueEdit->setFixedWidth(scale.toScreenX(350));

    sampleNameLabel = new QLabel(this);
    sampleNameLabel->setObjectName(QStringLiteral("Label3"));
    sampleNameLabel->setFont(entryLabelFont(scale));
    sampleNameEdit = new QLineEdit(this);
    sampleNameEdit->setObjectName(QStringLiteral("txtProbename"));
    limitToCharacters(sampleNameEdit, measurementField(MeasurementFieldId::SampleName).size, [this] {
        // Said beside the buttons, not in a message box: a box would take the focus from the
        // name and let the balance's next value save the shortened name at once.
        errorLabel->setText(languageText(QStringLiteral("strPROBENAME_TOO_LONG")));
    });
    styleEntryField(sampleNameEdit, 21, 350, 32, scale);
    sampleNameLabel->setBuddy(sampleNameEdit);
    // Below the header, above the weight.
    const int nameRow = contentLayout()->indexOf(promptLabel);
    contentLayout()->insertWidget(nameRow, sampleNameLabel);
    contentLayout()->insertWidget(nameRow + 1, sampleNameEdit);
    contentLayout()->insertSpacing(nameRow + 2, scale.toScreenY(12));
    sampleNameEdit->installEventFilter(this);
    setIllustration(QStringLiteral("wet"), QSize(300, 264));

    // The tab order is the order on the screen: the name above the weight.
    setTabOrder(sampleNameEdit, valueEdit);
    setTabOrder(valueEdit, saveButton);
    setTabOrder(saveButton, cancelButton);

    languageLink = linkLanguage(QStringLiteral("WetWeight"), QStringLiteral("siLangLinked_WetWeight"),
                                {sampleNameLabel});
    updateStrings(); // createWindow
}

void WetWeightDialog::updateStrings() {
    fillStringTable(*languageLink, {{"strMSG_EMTY_PROBENAME", &strMSG_EMTY_PROBENAME},
                                    {"strMSG_EMPTY_WEIGHT_IS_NOT_SET", &strMSG_EMPTY_WEIGHT_IS_NOT_SET},
                                    {"strPARSE_ERROR", &strPARSE_ERROR},
                                    {"strPROBE_CAPTION", &strPROBE_CAPTION},
                                    {"strBARCODE_CAPTION", &strBARCODE_CAPTION},
                                    {"strLABEL_CAPTION", &strLABEL_CAPTION},
                                    {"strWINDOW_TITLE", &strWINDOW_TITLE}});
}

void WetWeightDialog::applyTexts() {
    setWindowTitle(strWINDOW_TITLE);
    promptLabel->setText(strLABEL_CAPTION);
    sampleNameLabel->setText(strPROBE_CAPTION);
    showHeader(
        dishText(languageText(QStringLiteral("strDISH")), languageText(QStringLiteral("strDISH_SAMPLE"))),
        languageText(_redo ? QStringLiteral("strSTEP_REDO") : QStringLiteral("strSTEP")));
    if (_redo) {
        sampleNameEdit->setText(_store->activeValue(MeasurementFieldId::SampleName).displayText());
        sampleNameEdit->selectAll();
    }
    _saveFlag = false;
    sampleNameEdit->setFocus();
}

bool WetWeightDialog::canWeigh() {
    if (!_store->activeValue(MeasurementFieldId::EmptyWeight).displayText().isEmpty())
        return true;
    messageService().showError(strMSG_EMPTY_WEIGHT_IS_NOT_SET);
    return false;
}

WeighingDialog::BelowMinimum WetWeightDialog::belowMinimum(double weight) const {
    // Without an empty weight the save refuses anyway.
    if (_store->activeValue(MeasurementFieldId::EmptyWeight).isNull())
        return {};
    const IConfigPtr config = MeasurementStore::configFile();
    const double minimum = config ? config->getMinimumSampleMass() : IConfig::kDefaultMinimumSampleMass;
    const double sample = weight - _store->activeValue(MeasurementFieldId::EmptyWeight).asFloat();
    if (sample >= minimum && sample > 0)
        return {};
    return {
        languageText(QStringLiteral("strSAMPLE_BELOW_MINIMUM")).arg(weightText(sample), weightText(minimum)),
        languageText(QStringLiteral("strASK_SAMPLE_BELOW_MINIMUM"))
            .arg(weightText(sample), weightText(minimum)),
        sample <= 0};
}

void WetWeightDialog::saveTimerTick() {
    // The name field is the window's own focus even while the system has not made the window the
    // active one (hasFocus would say no then, and the weight would go with a name half typed).
    if (balanceSavesHeld() || !weightIsFresh() || _saveFlag || focusWidget() == sampleNameEdit ||
        refusedBelowMinimum())
        return;
    _saveFlag = true;
    // A save that ends in an error or a silent abort leaves the flag set.
    if (runGuarded([this] { save(false); }))
        _saveFlag = false;
}

void WetWeightDialog::saveRequested() {
    runGuarded([this] { save(true); });
}

void WetWeightDialog::save(bool byButton) {
    if (byButton)
        _saveFlag = true;
    const double weight = weightToSave(strPARSE_ERROR);
    if (sampleNameEdit->text().isEmpty())
        messageService().showWarning(strMSG_EMTY_PROBENAME);
    if (_store->activeValue(MeasurementFieldId::EmptyWeight).displayText().isEmpty()) {
        messageService().showError(strMSG_EMPTY_WEIGHT_IS_NOT_SET);
        accept();
        return;
    }
    confirmBelowMinimum(weight);
    const QString sampleName = sampleNameEdit->text();
    if (_redo)
        _store->redoWetWeight(weight, sampleName, weightOrigin());
    else if (_store->saveWetWeight(weight, sampleName, weightOrigin()) ==
                 WeightSaveOutcome::AlreadyRecorded &&
             confirmReplaceRecorded())
        _store->saveWetWeight(weight, sampleName, weightOrigin(), RecordedWeight::Replace);
    accept();
}

bool WetWeightDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched == sampleNameEdit && event->type() == QEvent::KeyRelease)
        txtProbenameKeyUp(static_cast<QKeyEvent *>(event)->key());
    return WeighingDialog::eventFilter(watched, event);
}

void WetWeightDialog::txtProbenameKeyUp(int key) {
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !sampleNameEdit->text().isEmpty())
        focusNextChild();
}
