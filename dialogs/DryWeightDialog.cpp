// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/DryWeightDialog.h"

#include "dialogs/DialogParts.h"
#include "i18n/LanguageModule.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "store/MeasurementStore.h"
#include "store/Plausibility.h"
#include "support/MessageService.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QString DryWeightDialog::strWET_WEIGHT_NOT_SET;
QString DryWeightDialog::strPARSE_ERROR;
QString DryWeightDialog::strBARCODE_LABEL;
QString DryWeightDialog::strLABEL_CAPTION;
QString DryWeightDialog::strWINDOW_TITLE;

DryWeightDialog::DryWeightDialog(MeasurementStore *store, QWidget *parent)
    : WeighingDialog(store, parent) {
    setObjectName(QStringLiteral("DryWeight"));
    const DesignScale scale = designScale();
    valueEdit->setFixedWidth(scale.toScreenX(260));
    buttonBar->setFixedHeight(scale.toScreenY(45));
    setIllustration(QStringLiteral("dry"), QSize(300, 264));
    resize(scale.toScreen(QSize(571, 300)));

    languageLink = linkLanguage(QStringLiteral("DryWeight"), QStringLiteral("siLangLinked_DryWeight"));
    updateStrings(); // createWindow
}

void DryWeightDialog::updateStrings() {
    fillStringTable(*languageLink, {{"strWET_WEIGHT_NOT_SET", &strWET_WEIGHT_NOT_SET},
                                    {"strPARSE_ERROR", &strPARSE_ERROR},
                                    {"strBARCODE_LABEL", &strBARCODE_LABEL},
                                    {"strLABEL_CAPTION", &strLABEL_CAPTION},
                                    {"strWINDOW_TITLE", &strWINDOW_TITLE}});
}

void DryWeightDialog::applyTexts() {
    setWindowTitle(strWINDOW_TITLE);
    promptLabel->setText(strLABEL_CAPTION);
    valueEdit->setFocus();
}

void DryWeightDialog::saveClicked() {
    if (_store->activeWetWeight->displayText().isEmpty()) {
        messageService().showError(strWET_WEIGHT_NOT_SET);
        accept();
        return;
    }
    const double weight = weightToSave(strPARSE_ERROR);
    const DryWeightSaveResult save = _store->saveDryWeight(weight);
    switch (save.outcome) {
    case DryWeightSaveResult::Finished:
        // The finished measurement leaves the active list.
        _store->activeDataSet->close();
        _store->activeDataSet->open();
        break;
    case DryWeightSaveResult::Implausible:
        messageService().showInformation(
            plausibilityMessage(save.problems, MeasurementStore::plausibilityTexts));
        break;
    case DryWeightSaveResult::NothingWeighedIn:
    case DryWeightSaveResult::EqualToEmptyWeight:
        // Told already; the window stays open for another weighing.
        return;
    case DryWeightSaveResult::NotConfirmed:
        break;
    }
    accept();
}
