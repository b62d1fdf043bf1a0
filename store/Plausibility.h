// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/StoreTexts.h"

#include <QString>
#include <QStringList>

// The texts of the plausibility list, German unless the language file gives others.
struct PlausibilityTexts {
    QString head = storeText("strPLAUSIBILITY_HEAD");
    QString waterNegative = storeText("strPLAUSIBILITY_WATER_NEGATIVE");
    QString waterOver100 = storeText("strPLAUSIBILITY_WATER_OVER_100");
    QString dampnessNegative = storeText("strPLAUSIBILITY_DAMPNESS_NEGATIVE");
    QString dryMatterNegative = storeText("strPLAUSIBILITY_DRY_MATTER_NEGATIVE");
    QString foot = storeText("strPLAUSIBILITY_FOOT");
};

// The problem lines of a measurement's results, in this order: a water content that is not
// greater than or equal to 0, one over 100, a dampness or a dry matter that is not greater than or
// equal to 0 (a result that is not a number counts as such). Each line is a tab and the text.
QStringList plausibilityProblems(double waterContent, double dampness, double dryMatter,
                                 const PlausibilityTexts &texts = {});

// The information text for a non-empty problem list: the head line "Fehler:" + CR, the problem
// lines, the closing line CR + "Die Bearbeitung ..."; every line followed by CR LF.
QString plausibilityMessage(const QStringList &problems, const PlausibilityTexts &texts = {});
