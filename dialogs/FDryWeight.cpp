/*
 * Turns the weighing window into the dry-weight window, linked to the language under the section
 * "DryWeight". Save first requires a wet weight on the current measurement; without one it shows
 * an error and closes. Otherwise it lets the store save the weight and acts on the outcome: a
 * finished measurement reloads the active list, an implausible one shows its problems, and both
 * close the window. Nothing weighed in, or a weight equal to the empty weight, keeps the window
 * open; a save that was not confirmed closes it.
 */
#include "dialogs/FDryWeight.h"

#include "dialogs/DialogParts.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "i18n/dmlanguage.h"
#include "store/Plausibility.h"
#include "store/dmMeasurement.h"
#include "support/MessageService.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QString TDryWeight::strWET_WEIGHT_NOT_SET;
QString TDryWeight::strPARSE_ERROR;
QString TDryWeight::strBARCODE_LABEL;
QString TDryWeight::strLABEL_CAPTION;
QString TDryWeight::strWINDOW_TITLE;

TDryWeight::TDryWeight(TMeasurementDataModule *store, QWidget *parent)
    : TWeighingDialog(store, parent) {
    setObjectName(QStringLiteral("DryWeight"));
    const DesignScale scale = designScale();
    txtValue->setFixedWidth(scale.toScreenX(260));
    Panel1->setFixedHeight(scale.toScreenY(45));
    setIllustration(QStringLiteral("dry"), QSize(300, 264));
    // Only resized, so unlike the empty-weight window its size is not fixed.
    resize(scale.toScreen(QSize(571, 300)));

    siLangLinked_DryWeight =
        linkLanguage(QStringLiteral("DryWeight"), QStringLiteral("siLangLinked_DryWeight"));
    UpdateStrings(); // FormCreate
}

void TDryWeight::UpdateStrings() {
    fillStringTable(*siLangLinked_DryWeight, {{"strWET_WEIGHT_NOT_SET", &strWET_WEIGHT_NOT_SET},
                                              {"strPARSE_ERROR", &strPARSE_ERROR},
                                              {"strBARCODE_LABEL", &strBARCODE_LABEL},
                                              {"strLABEL_CAPTION", &strLABEL_CAPTION},
                                              {"strWINDOW_TITLE", &strWINDOW_TITLE}});
}

void TDryWeight::applyTexts() {
    setWindowTitle(strWINDOW_TITLE);
    Label1->setText(strLABEL_CAPTION);
    txtValue->setFocus();
}

void TDryWeight::btnSaveClick() {
    // An empty display text counts as no wet weight yet; the window still closes with accept after
    // the error, so the caller sees OK.
    if (_store->ADOMeasurementDataSetNassgewicht->DisplayText().isEmpty()) {
        messageService().showError(strWET_WEIGHT_NOT_SET);
        accept();
        return;
    }
    const double weight = weightToSave(strPARSE_ERROR);
    const TDryWeightSave save = _store->SaveDryWeight(weight);
    // Each outcome except the two that return at once ends in the accept below.
    switch (save.outcome) {
    case TDryWeightSave::Finished:
        // The finished measurement leaves the active list.
        _store->ADOMeasurementDataSet->Close();
        _store->ADOMeasurementDataSet->Open();
        break;
    case TDryWeightSave::Implausible:
        messageService().showInformation(
            plausibilityMessage(save.problems, TMeasurementDataModule::plausibilityTexts));
        break;
    case TDryWeightSave::NothingWeighedIn:
    case TDryWeightSave::EqualToEmptyWeight:
        // Told already; the window stays open for another weighing.
        return;
    case TDryWeightSave::NotConfirmed:
        // Unconfirmed: nothing more is done here, and the window closes with OK without reloading
        // the list.
        break;
    }
    accept();
}
