// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/WeighingDialog.h"
#include "store/DryingMethod.h"

#include <optional>

class LinkedTextContainer;
class QComboBox;

// Takes the wet weight of the current measurement from the balance together with the sample name.
// It saves by itself only once the technician has left the sample-name field, and a save started
// by hand switches the automatic save off for the rest of the window's life. Done again (redo), it
// starts with the recorded sample name and replaces weight and name without asking again.
// The drying method is chosen in a list below the name: it starts with the default method of
// config.ini, follows the method last used for the sample name once the name is entered, and is
// reached with Tab or Alt+M; Enter in the name goes on to the weight, so a scanner never stops at
// the list.
class WetWeightDialog : public WeighingDialog {
    Q_OBJECT

public:
    WetWeightDialog(MeasurementStore *store, QWidget *parent = nullptr);

    QLabel *sampleNameLabel;
    QLineEdit *sampleNameEdit;
    QLabel *methodLabel;
    QComboBox *methodCombo;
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
    // The method chosen in the list (empty: none).
    QString chosenMethod() const;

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
    // Fills the list with the database's methods and chooses the one the measurement starts with.
    void fillMethods();
    void chooseMethod(const QString &name);
    // The method last used for the sample name typed, unless one was chosen by hand.
    void followSampleName();
    // The method of the current measurement, the minimum sample mass of which applies.
    std::optional<DryingMethod> chosenMethodRules() const;

    bool _saveFlag = false;
    bool _redo = false;
    bool _methodChosenByHand = false;
    bool _fillingMethods = false;
};
