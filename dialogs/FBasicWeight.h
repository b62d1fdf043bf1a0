#pragma once

#include "dialogs/WeighingDialog.h"

class LinkedTextContainer;

// Takes the empty weight of the current measurement's dish from the balance and stores it.
class TBasicWeight : public TWeighingDialog {
    Q_OBJECT

public:
    TBasicWeight(TMeasurementDataModule *store, QWidget *parent = nullptr);

    LinkedTextContainer *siLangLinked_BasicWeight;

    void UpdateStrings() override;
    void btnSaveClick() override;

    static QString strMSG_OVERRIDE_EXISTING_VAL;
    static QString strBASIC_WEIGHT_PARSE_ERROR;
    static QString strBARCODE_NOT_FOUND_ERROR;
    static QString strBARCODE_LABEL_CAPTION;
    static QString strLABEL_CAPTION;
    static QString strWINDOW_TITLE;

protected:
    void applyTexts() override;
};
