// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/EmptyWeightDialog.h"

#include "dialogs/DialogParts.h"
#include "i18n/LanguageModule.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "store/MeasurementStore.h"
#include "support/MessageService.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Shared by every instance and refilled by updateStrings on each language change.
QString EmptyWeightDialog::strMSG_OVERRIDE_EXISTING_VAL;
QString EmptyWeightDialog::strBASIC_WEIGHT_PARSE_ERROR;
QString EmptyWeightDialog::strBARCODE_NOT_FOUND_ERROR;
QString EmptyWeightDialog::strBARCODE_LABEL_CAPTION;
QString EmptyWeightDialog::strLABEL_CAPTION;
QString EmptyWeightDialog::strWINDOW_TITLE;

// The window has a fixed size; unlike the dry-weight window, it never grows to show results.
EmptyWeightDialog::EmptyWeightDialog(MeasurementStore *store, QWidget *parent)
    : WeighingDialog(store, parent) {
    setObjectName(QStringLiteral("BasicWeight"));
    const DesignScale scale = designScale();
    valueEdit->setFixedWidth(scale.toScreenX(286));
    buttonBar->setFixedHeight(scale.toScreenY(45));
    setIllustration(QStringLiteral("empty"), QSize(300, 264));
    setFixedSize(scale.toScreen(QSize(614, 323)));

    // updateStrings is called once now; later language changes reach it through the link's
    // connection.
    languageLink = linkLanguage(QStringLiteral("BasicWeight"), QStringLiteral("siLangLinked_BasicWeight"));
    updateStrings(); // createWindow
}

void EmptyWeightDialog::updateStrings() {
    fillStringTable(*languageLink, {{"strMSG_OVERRIDE_EXISTING_VAL", &strMSG_OVERRIDE_EXISTING_VAL},
                                    {"strBASIC_WEIGHT_PARSE_ERROR", &strBASIC_WEIGHT_PARSE_ERROR},
                                    {"strBARCODE_NOT_FOUND_ERROR", &strBARCODE_NOT_FOUND_ERROR},
                                    {"strBARCODE_LABEL_CAPTION", &strBARCODE_LABEL_CAPTION},
                                    {"strLABEL_CAPTION", &strLABEL_CAPTION},
                                    {"strWINDOW_TITLE", &strWINDOW_TITLE}});
}

void EmptyWeightDialog::applyTexts() {
    setWindowTitle(strWINDOW_TITLE);
    promptLabel->setText(strLABEL_CAPTION);
    showHeader(
        dishText(languageText(QStringLiteral("strDISH")), languageText(QStringLiteral("strDISH_SAMPLE"))),
        languageText(_redo ? QStringLiteral("strSTEP_REDO") : QStringLiteral("strSTEP")));
    valueEdit->setFocus();
}

// The sample check runs only when a wet weight is already recorded; the sample is the wet weight
// minus this empty weight. For example, a wet weight of 25.0 with an empty weight of 24.8 leaves
// 0.2. If that is below the configured minimum, it is reported, and a sample of zero or less also
// sets the third field to true.
WeighingDialog::BelowMinimum EmptyWeightDialog::belowMinimum(double weight) const {
    const BelowMinimum noDish = belowEmptyDishMinimum(weight);
    if (!noDish.label.isEmpty())
        return noDish;
    const IConfigPtr config = MeasurementStore::configFile();
    // Weighed again under a wet sample that is recorded already: the sample must still weigh
    // something.
    if (!_store->activeValue(MeasurementFieldId::WetWeight).isNull()) {
        const double sampleMinimum =
            config ? config->getMinimumSampleMass() : IConfig::kDefaultMinimumSampleMass;
        const double sample = _store->activeValue(MeasurementFieldId::WetWeight).asFloat() - weight;
        // The sample <= 0 test also holds when the configured minimum is zero or negative, so a
        // dish heavier than the wet sample is still caught.
        if (sample < sampleMinimum || sample <= 0) {
            return {languageText(QStringLiteral("strSAMPLE_BELOW_MINIMUM"))
                        .arg(weightText(sample), weightText(sampleMinimum)),
                    languageText(QStringLiteral("strASK_SAMPLE_BELOW_MINIMUM"))
                        .arg(weightText(sample), weightText(sampleMinimum)),
                    sample <= 0};
        }
    }
    return {};
}

// A redo goes straight to redoEmptyWeight with no replace question. A first save that finds a
// recorded weight is repeated with Replace only after confirmation. The window closes through
// accept in every case.
void EmptyWeightDialog::saveClicked() {
    const double weight = weightToSave(strBASIC_WEIGHT_PARSE_ERROR);
    confirmBelowMinimum(weight);
    if (_redo)
        _store->redoEmptyWeight(weight, weightOrigin());
    else if (_store->saveEmptyWeight(weight, weightOrigin()) == WeightSaveOutcome::AlreadyRecorded &&
             confirmReplaceRecorded())
        _store->saveEmptyWeight(weight, weightOrigin(), RecordedWeight::Replace);
    accept();
}
