// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/WeighingDialog.h"

class LinkedTextContainer;

// Takes the wet weight of the current measurement from the balance together with the sample name.
// It saves by itself only once the technician has left the sample-name field, and a save started
// by hand switches the automatic save off for the rest of the window's life. Done again (redo), it
// starts with the recorded sample name and replaces weight and name without asking again.
class WetWeightDialog : public WeighingDialog {
    Q_OBJECT

public:
    WetWeightDialog(MeasurementStore *store, QWidget *parent = nullptr);

    QLabel *sampleNameLabel;
    QLineEdit *sampleNameEdit;
    LinkedTextContainer *languageLink;

    // Weighs the wet sample again: the user has confirmed replacing the recorded wet weight.
    void setRedo(bool redo) { _redo = redo; }
    // Whether the current measurement can be weighed wet: a dish still waiting for its empty
    // weight is refused (the window says so) before anything is typed.
    bool canWeigh();

    void updateStrings() override;
    // The save; `byButton` for the button and Enter, false for the timer.
    void save(bool byButton);
    void saveClicked() override { save(true); }

    bool saveFlag() const { return _saveFlag; }

    static QString strMSG_EMTY_PROBENAME;
    static QString strMSG_EMPTY_WEIGHT_IS_NOT_SET;
    static QString strPARSE_ERROR;
    static QString strPROBE_CAPTION;
    static QString strBARCODE_CAPTION;
    static QString strLABEL_CAPTION;
    static QString strWINDOW_TITLE;

protected:
    void applyTexts() override;
    void saveTimerTick() override;
    void saveRequested() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    BelowMinimum belowMinimum(double weight) const override;

private:
    void txtProbenameKeyUp(int key);

    bool _saveFlag = false;
    bool _redo = false;
};
