#include "FDryWeight.h"

#include "DialogParts.h"
#include "LinkedTextContainer.h"
#include "MessageService.h"
#include "Plausibility.h"
#include "WindowTexts.h"
#include "dmlanguage.h"
#include "store/dmMeasurement.h"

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
    setWindowTitle(QStringLiteral("Trockengewicht"));
    Label1->setText(QStringLiteral("Trockengewicht:"));
    txtValue->setFixedWidth(260);
    Panel1->setFixedHeight(45);
    setIllustration(QStringLiteral("dry"), QSize(300, 264));
    resize(571, 300);

    siLangLinked_DryWeight =
        createDialogLanguageLink(this, QStringLiteral("DryWeight"), QStringLiteral("siLangLinked_DryWeight"),
                                 {Label1, btnSave, btnCancel});
    connect(siLangLinked_DryWeight, &LinkedTextContainer::OnChangeLanguage, this,
            &TDryWeight::siLangLinked_DryWeightChangeLanguage);
    setLanguageLink(siLangLinked_DryWeight);
    UpdateStrings(); // FormCreate
}

void TDryWeight::UpdateStrings() {
    fillStringTable(*siLangLinked_DryWeight, {{"strWET_WEIGHT_NOT_SET", &strWET_WEIGHT_NOT_SET},
                                              {"strPARSE_ERROR", &strPARSE_ERROR},
                                              {"strBARCODE_LABEL", &strBARCODE_LABEL},
                                              {"strLABEL_CAPTION", &strLABEL_CAPTION},
                                              {"strWINDOW_TITLE", &strWINDOW_TITLE}});
}

void TDryWeight::siLangLinked_DryWeightChangeLanguage() {
    UpdateStrings();
}

void TDryWeight::applyTexts() {
    setWindowTitle(strWINDOW_TITLE);
    Label1->setText(strLABEL_CAPTION);
    txtValue->setFocus();
}

void TDryWeight::Timer1Timer() {
    if (weightIsFresh() && !_saving)
        saveRequested();
}

void TDryWeight::restoreStatus(int status) {
    TDataSet *dataSet = _store->ADOMeasurementDataSet;
    dataSet->Edit();
    _store->ADOMeasurementDataSetStatus->setAsInteger(status);
    dataSet->Post();
}

void TDryWeight::btnSaveClick() {
    if (_store->ADOMeasurementDataSetNassgewicht->DisplayText().isEmpty()) {
        messageService().showError(strWET_WEIGHT_NOT_SET);
        accept();
        return;
    }
    const double weight = weightToSave(strPARSE_ERROR);
    if (_store->AskForOverrideValue(_store->ADOMeasurementDataSetTrockengewicht)) {
        const int previousStatus = _store->ADOMeasurementDataSetStatus->AsInteger();
        _store->SetDryWeight(weight);
        double waterContent = 0;
        double dampness = 0;
        double dryMatter = 0;
        try {
            waterContent = _store->calcWaterContentInPercent();
            dampness = _store->calcDampnessInPercent();
            dryMatter = _store->calcDryMatterInPercent();
        } catch (...) {
            // Results that could not all be computed must not leave the measurement finished:
            // it goes back to the status it had, and the failure is shown as usual.
            restoreStatus(previousStatus);
            throw;
        }
        const QStringList problems = plausibilityProblems(waterContent, dampness, dryMatter);
        if (problems.isEmpty()) {
            _store->ADOMeasurementDataSet->Close();
            _store->ADOMeasurementDataSet->Open();
        } else {
            restoreStatus(previousStatus);
            messageService().showInformation(plausibilityMessage(problems));
        }
    }
    accept();
}
