// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/WeighingDialog.h"

class LinkedTextContainer;

// Takes the empty weight of the current measurement's dish from the balance and stores it. Done
// again (redo), it replaces a recorded empty weight without asking again and leaves the status.
class EmptyWeightDialog : public WeighingDialog {
    Q_OBJECT

public:
    EmptyWeightDialog(MeasurementStore *store, QWidget *parent = nullptr);

    LinkedTextContainer *languageLink;

    // Weighs the dish again: the user has confirmed replacing the recorded empty weight.
    void setRedo(bool redo) { _redo = redo; }

    void updateStrings() override;
    void saveClicked() override;

    static QString strMSG_OVERRIDE_EXISTING_VAL;
    static QString strBASIC_WEIGHT_PARSE_ERROR;
    static QString strBARCODE_NOT_FOUND_ERROR;
    static QString strBARCODE_LABEL_CAPTION;
    static QString strLABEL_CAPTION;
    static QString strWINDOW_TITLE;

protected:
    void applyTexts() override;
    BelowMinimum belowMinimum(double weight) const override;

private:
    bool _redo = false;
};
