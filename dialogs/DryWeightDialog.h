// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/WeighingDialog.h"

class LinkedTextContainer;

// Takes the dry weight of the current measurement from the balance, has the store compute the
// three results and judges them: plausible results finish the measurement; implausible ones are
// listed and the measurement goes back to the status it had.
class DryWeightDialog : public WeighingDialog {
    Q_OBJECT

public:
    DryWeightDialog(MeasurementStore *store, QWidget *parent = nullptr);

    LinkedTextContainer *languageLink;

    void updateStrings() override;
    void saveClicked() override;

    static QString strWET_WEIGHT_NOT_SET;
    static QString strPARSE_ERROR;
    static QString strBARCODE_LABEL;
    static QString strLABEL_CAPTION;
    static QString strWINDOW_TITLE;

protected:
    void applyTexts() override;
};
