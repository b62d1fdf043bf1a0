// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/WetWeightDialog.h"

#include "dialogs/DialogParts.h"
#include "i18n/LanguageModule.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "store/MeasurementFields.h"
#include "store/MeasurementStore.h"
#include "store/StoreExceptions.h"
#include "support/Exceptions.h"
#include "support/GeneralError.h"
#include "support/MessageService.h"

#include <QComboBox>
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
    resize(scale.toScreen(QSize(642, 360)));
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
    methodLabel = new QLabel(this);
    methodLabel->setObjectName(QStringLiteral("LabelMethod"));
    methodLabel->setFont(entryLabelFont(scale));
    methodCombo = new QComboBox(this);
    methodCombo->setObjectName(QStringLiteral("cbMethod"));
    methodCombo->setFixedWidth(scale.toScreenX(350));
    methodLabel->setBuddy(methodCombo);
    contentLayout()->insertWidget(nameRow + 2, methodLabel);
    contentLayout()->insertWidget(nameRow + 3, methodCombo);
    contentLayout()->insertSpacing(nameRow + 4, scale.toScreenY(12));
    connect(methodCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!_fillingMethods)
            _methodChosenByHand = true;
    });
    connect(sampleNameEdit, &QLineEdit::editingFinished, this, &WetWeightDialog::followSampleName);
    sampleNameEdit->installEventFilter(this);
    methodCombo->installEventFilter(this);
    setIllustration(QStringLiteral("wet"), QSize(300, 264));

    // Tab from the name goes to the weight, as it always did: the shown weight is saved once the
    // name is left, and a method list in between would hold it back. The list comes after the
    // buttons, and Alt+M (its label's mnemonic) reaches it at once.
    setTabOrder(sampleNameEdit, valueEdit);
    setTabOrder(valueEdit, saveButton);
    setTabOrder(saveButton, cancelButton);
    setTabOrder(cancelButton, methodCombo);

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
    methodLabel->setText(languageText(QStringLiteral("strMETHOD_CAPTION")));
    fillMethods();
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

void WetWeightDialog::fillMethods() {
    try {
        _store->refreshMethods();
    } catch (const DatabaseError &) {
        // The list read before stays; the save says what is wrong with the database.
    }
    _fillingMethods = true;
    methodCombo->clear();
    methodCombo->addItem(languageText(QStringLiteral("strNO_METHOD")), QString());
    for (const DryingMethod &method : _store->methods())
        methodCombo->addItem(method.name(), method.name());
    // A database without a method list (an Access file used as it is) has no choice to offer.
    bool keepsMethods = true;
    try {
        keepsMethods = _store->databaseKeepsMethods();
    } catch (const DatabaseError &) {
        // As above: the save says what is wrong with the database.
    }
    methodCombo->setEnabled(keepsMethods);
    _fillingMethods = false;
    _methodChosenByHand = false;
    const IConfigPtr config = MeasurementStore::configFile();
    // Weighed again, the measurement keeps its method unless another is chosen.
    chooseMethod(_redo ? _store->activeValue(MeasurementFieldId::Method).asString()
                       : (config ? config->getDefaultMethod() : QString()));
}

void WetWeightDialog::chooseMethod(const QString &name) {
    const int at = methodCombo->findData(name);
    _fillingMethods = true;
    methodCombo->setCurrentIndex(at < 0 ? 0 : at);
    _fillingMethods = false;
}

void WetWeightDialog::followSampleName() {
    if (_methodChosenByHand)
        return;
    QString last;
    try {
        last = _store->lastMethodOfSample(sampleNameEdit->text());
    } catch (const DatabaseError &) {
        // Only a suggestion: the save says what is wrong with the database.
        return;
    }
    if (!last.isEmpty() && methodCombo->findData(last) >= 0)
        chooseMethod(last);
}

QString WetWeightDialog::chosenMethod() const {
    return methodCombo->currentData().toString();
}

std::optional<DryingMethod> WetWeightDialog::chosenMethodRules() const {
    return _store->method(chosenMethod());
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
    // The method's minimum sample mass, where it has one, stands for config.ini's.
    const std::optional<DryingMethod> rules = chosenMethodRules();
    const std::optional<double> methodMinimum =
        rules ? rules->number(MethodField::MinSampleMass) : std::optional<double>();
    const double minimum =
        methodMinimum ? *methodMinimum
                      : (config ? config->getMinimumSampleMass() : IConfig::kDefaultMinimumSampleMass);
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
        focusWidget() == methodCombo || refusedBelowMinimum())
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
    const QString method = chosenMethod();
    if (_redo)
        _store->redoWetWeight(weight, sampleName, method, weightOrigin());
    else if (_store->saveWetWeight(weight, sampleName, method, weightOrigin()) ==
                 WeightSaveOutcome::AlreadyRecorded &&
             confirmReplaceRecorded())
        _store->saveWetWeight(weight, sampleName, method, weightOrigin(), RecordedWeight::Replace);
    accept();
}

bool WetWeightDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched == sampleNameEdit && event->type() == QEvent::KeyRelease)
        txtProbenameKeyUp(static_cast<QKeyEvent *>(event)->key());
    // Enter in the list takes the method chosen and goes on to the weight.
    if (watched == methodCombo && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            valueEdit->setFocus();
            return true;
        }
    }
    return WeighingDialog::eventFilter(watched, event);
}

void WetWeightDialog::txtProbenameKeyUp(int key) {
    // On to the weight, past the method list: the scanner's Enter never stops there.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !sampleNameEdit->text().isEmpty()) {
        valueEdit->setFocus();
    }
}
