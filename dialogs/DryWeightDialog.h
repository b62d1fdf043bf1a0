// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/WeighingDialog.h"

struct DryWeightSaveResult;

class LinkedTextContainer;

// Takes the dry weight of the current measurement from the balance, has the store compute the
// three results and judges them: plausible results finish the measurement; implausible ones are
// listed and the measurement goes back to the status it had. With a method that dries to constant
// mass, a weighing whose series has not reached it says so and when to weigh again (and, after
// many, that the sample does not reach it); one before the interval has passed is refused before
// the window opens.
class DryWeightDialog : public WeighingDialog {
    Q_OBJECT

public:
    DryWeightDialog(MeasurementStore *store, QWidget *parent = nullptr);

    LinkedTextContainer *languageLink;
    // The three results and their judgement, shown after a save before the window closes.
    QLabel *resultLabel;

    // How long a finished measurement's results stay on screen before the window closes.
    static constexpr int kResultMomentMs = 1500;

    // Whether the current measurement can be weighed dry: one without a wet weight, or dried to
    // constant mass and weighed too soon after its last dry weighing, is refused (the window says
    // so) before the balance is read.
    bool canWeigh();

    void updateStrings() override;
    void saveClicked() override;

    static QString strWET_WEIGHT_NOT_SET;
    static QString strPARSE_ERROR;
    static QString strBARCODE_LABEL;
    static QString strLABEL_CAPTION;
    static QString strWINDOW_TITLE;

protected:
    void applyTexts() override;
    BelowMinimum belowMinimum(double weight) const override;

private:
    void showResults(const DryWeightSaveResult &save);
    // A weighing of a series that has not reached constant mass.
    void showAwaitingConstantMass(const DryWeightSaveResult &save, double weight);
    // The line that names the series' weighings and change ("Massekonstanz nach ..."); empty
    // outside a series.
    QString constantMassLine(const DryWeightSaveResult &save) const;
    // What the dish's method says of its sample's replicates; empty without such a rule.
    QString replicatesLine(const DryWeightSaveResult &save) const;
    void showResultText(const QString &text, const QColor &colour);
};
