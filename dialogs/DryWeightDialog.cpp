// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/DryWeightDialog.h"

#include "dialogs/DialogParts.h"
#include "i18n/LanguageModule.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "store/ConstantMass.h"
#include "store/MeasurementCalculations.h"
#include "store/MeasurementStore.h"
#include "store/Plausibility.h"
#include "support/FaultNotices.h"
#include "support/MessageService.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

// Shared by every instance and filled from the language link by updateStrings, so all dry-weight
// windows show the latest language.
QString DryWeightDialog::strWET_WEIGHT_NOT_SET;
QString DryWeightDialog::strPARSE_ERROR;
QString DryWeightDialog::strBARCODE_LABEL;
QString DryWeightDialog::strLABEL_CAPTION;
QString DryWeightDialog::strWINDOW_TITLE;

// Unlike the empty-weight window, this one is resized rather than fixed in size, so showResultText
// can grow it to fit the results.
DryWeightDialog::DryWeightDialog(MeasurementStore *store, QWidget *parent)
    : WeighingDialog(store, parent) {
    setObjectName(QStringLiteral("DryWeight"));
    const DesignScale scale = designScale();
    valueEdit->setFixedWidth(scale.toScreenX(260));
    buttonBar->setFixedHeight(scale.toScreenY(45));
    setIllustration(QStringLiteral("dry"), QSize(300, 264));
    resize(scale.toScreen(QSize(571, 300)));
    resultLabel = new QLabel(this);
    resultLabel->setObjectName(QStringLiteral("lblResult"));
    resultLabel->setFont(entryFieldFont(16, scale));
    resultLabel->setTextFormat(Qt::PlainText);
    // A constant-mass note is a sentence or two: wrapped, not a window as wide as the screen.
    resultLabel->setWordWrap(true);
    // Stays hidden until a save has something to show.
    resultLabel->hide();
    // Placed directly after the value edit in the content column.
    contentLayout()->insertWidget(contentLayout()->indexOf(valueEdit) + 1, resultLabel);

    // updateStrings runs once here and again on each languageChanged, through the connection
    // linkLanguage makes.
    languageLink = linkLanguage(QStringLiteral("DryWeight"), QStringLiteral("siLangLinked_DryWeight"));
    updateStrings(); // createWindow
}

void DryWeightDialog::updateStrings() {
    // Each pair binds a string-table key to the static it fills.
    fillStringTable(*languageLink, {{"strWET_WEIGHT_NOT_SET", &strWET_WEIGHT_NOT_SET},
                                    {"strPARSE_ERROR", &strPARSE_ERROR},
                                    {"strBARCODE_LABEL", &strBARCODE_LABEL},
                                    {"strLABEL_CAPTION", &strLABEL_CAPTION},
                                    {"strWINDOW_TITLE", &strWINDOW_TITLE}});
}

void DryWeightDialog::applyTexts() {
    setWindowTitle(strWINDOW_TITLE);
    promptLabel->setText(strLABEL_CAPTION);
    showHeader(
        dishText(languageText(QStringLiteral("strDISH")), languageText(QStringLiteral("strDISH_SAMPLE"))),
        languageText(QStringLiteral("strSTEP")));
    valueEdit->setFocus();
}

// The wet-weight check comes first, so a missing wet weight is reported even when the store would
// also refuse on timing. An empty refusal text from the store means weighing may proceed.
bool DryWeightDialog::canWeigh() {
    if (_store->activeValue(MeasurementFieldId::WetWeight).displayText().isEmpty()) {
        messageService().showError(strWET_WEIGHT_NOT_SET);
        return false;
    }
    const QString tooEarly = _store->dryWeighingRefusal();
    if (tooEarly.isEmpty())
        return true;
    messageService().showError(tooEarly);
    return false;
}

WeighingDialog::BelowMinimum DryWeightDialog::belowMinimum(double weight) const {
    // The dried sample lies in its dish: less than an empty dish weighs is no dish on the balance.
    const BelowMinimum noDish = belowEmptyDishMinimum(weight);
    // A non-empty label marks a finding; an empty BelowMinimum means the weight passes this check.
    if (!noDish.label.isEmpty())
        return noDish;
    // A dish that lost (almost) nothing against its wet weight is most likely the wet sample still
    // on the balance, drifting a few milligrams (a barcode scanned twice right after the wet
    // weighing would otherwise finish the measurement with no water at all). A heavier one is
    // judged implausible and stays active.
    if (!_store->activeValue(MeasurementFieldId::WetWeight).isNull()) {
        // Read only when a wet weight is recorded, so asFloat sees a stored value.
        const double wet = _store->activeValue(MeasurementFieldId::WetWeight).asFloat();
        const IConfigPtr config = MeasurementStore::configFile();
        // Without a config file the built-in default minimum loss applies.
        const double minimumLoss =
            config ? config->getMinimumDryingLoss() : IConfig::kDefaultMinimumDryingLoss;
        if (hardlyDried(wet, weight, minimumLoss)) {
            // Both texts take the same three arguments in order: dry weight, wet weight and
            // minimum loss.
            const QString loss = weightText(minimumLoss);
            return {
                languageText(QStringLiteral("strNOT_DRIED")).arg(weightText(weight), weightText(wet), loss),
                languageText(QStringLiteral("strASK_NOT_DRIED"))
                    .arg(weightText(weight), weightText(wet), loss)};
        }
    }
    return {};
}

// Percentages use the default locale with two decimals; 12.5 prints as "12,50" under a German
// locale.
void DryWeightDialog::showResults(const DryWeightSaveResult &save) {
    const QLocale locale;
    const auto percent = [&locale](double value) {
        return locale.toString(value, 'f', 2);
    };
    const bool plausible = save.outcome == DryWeightSaveResult::Finished;
    QStringList lines;
    // The constant-mass line, when there is one, heads the list.
    if (const QString series = constantMassLine(save); !series.isEmpty())
        lines << series;
    lines << languageText(QStringLiteral("strRESULT_WATER")).arg(percent(save.waterContent))
          << languageText(QStringLiteral("strRESULT_DAMPNESS")).arg(percent(save.dampness))
          << languageText(QStringLiteral("strRESULT_DRY_MATTER")).arg(percent(save.dryMatter))
          << languageText(plausible ? QStringLiteral("strRESULT_PLAUSIBLE")
                                    : QStringLiteral("strRESULT_IMPLAUSIBLE"));
    if (const QString replicates = replicatesLine(save); !replicates.isEmpty())
        lines << replicates;
    // The text is green only when the save finished and any replicates are not outside their
    // limit. An implausible result or failing replicates turn it red.
    const bool replicatesAgree =
        !save.replicates || save.replicates->verdict != ReplicateVerdict::OutsideLimit;
    showResultText(lines.join(QLatin1Char('\n')),
                   plausible && replicatesAgree ? QColor(0x23, 0x70, 0x3C) : QColor(0xB0, 0x20, 0x20));
}

// The points helper prints a missing value as 0.00 in the locale's format. Under WithinLimit a
// missing limit or spread falls back to the shorter complete text, but under OutsideLimit it
// prints as zero.
QString DryWeightDialog::replicatesLine(const DryWeightSaveResult &save) const {
    if (!save.replicates)
        return QString();
    const QLocale locale;
    const auto points = [&locale](const std::optional<double> &value) {
        return locale.toString(value.value_or(0.0), 'f', 2);
    };
    const SampleLine &sample = save.replicates->sample;
    const ReplicateRule &rule = save.replicates->rule;
    const QString dishes = QString::number(sample.dishes);
    switch (save.replicates->verdict) {
    case ReplicateVerdict::NoRule:
        return QString();
    case ReplicateVerdict::Incomplete:
        return languageText(QStringLiteral("strREPLICATES_INCOMPLETE"))
            .arg(sample.sampleName, dishes, QString::number(rule.replicates));
    case ReplicateVerdict::WithinLimit:
        if (!rule.limit || !sample.spread)
            return languageText(QStringLiteral("strREPLICATES_COMPLETE")).arg(sample.sampleName, dishes);
        return languageText(QStringLiteral("strREPLICATES_WITHIN"))
            .arg(sample.sampleName, dishes, points(sample.spread), points(rule.limit));
    case ReplicateVerdict::OutsideLimit:
        return languageText(QStringLiteral("strREPLICATES_OUTSIDE"))
            .arg(sample.sampleName, dishes, sample.barcodes, points(sample.spread), points(rule.limit));
    }
    // Reached only by a verdict outside the listed cases.
    return QString();
}

// Needs at least two dry weighings and a recorded change. fabs drops the sign, so a loss and a
// gain of the same size print alike.
QString DryWeightDialog::constantMassLine(const DryWeightSaveResult &save) const {
    if (save.dryWeighings < 2 || !save.change)
        return QString();
    return languageText(QStringLiteral("strCONSTANT_MASS_REACHED"))
        .arg(QString::number(save.dryWeighings), milligramText(std::fabs(*save.change)),
             milligramText(save.allowedChange));
}

// From the second weighing on, a change exists and the pending text names the count, this weight,
// the change, the allowed change and when the next weighing is due. The first weighing of a series
// names only the weight and the due time.
void DryWeightDialog::showAwaitingConstantMass(const DryWeightSaveResult &save, double weight) {
    const QString due = dueText(save.nextDue, save.weighedAt);
    const QString text =
        save.change ? languageText(QStringLiteral("strCONSTANT_MASS_PENDING"))
                          .arg(QString::number(save.dryWeighings), weightText(weight),
                               milligramText(std::fabs(*save.change)), milligramText(save.allowedChange), due)
                    : languageText(QStringLiteral("strCONSTANT_MASS_FIRST")).arg(weightText(weight), due);
    // Blue as the step: nothing is wrong, the dish goes back into the oven.
    showResultText(text, QColor(0x1F, 0x5F, 0xA8));
}

// The colour goes on the palette's WindowText role, which a QLabel uses for its text.
void DryWeightDialog::showResultText(const QString &text, const QColor &colour) {
    resultLabel->setText(text);
    QPalette palette = resultLabel->palette();
    palette.setColor(QPalette::WindowText, colour);
    resultLabel->setPalette(palette);
    resultLabel->show();
    // The window grows downwards until every line shows.
    if (QLayout *content = layout()) {
        content->activate();
        // Word wrap gives the layout a height-for-width, so the height is asked for at the current
        // width; otherwise the size hint's height is used. The window only ever grows here, never
        // shrinks.
        const int needed = content->hasHeightForWidth() ? content->totalHeightForWidth(width())
                                                        : content->totalSizeHint().height();
        if (needed > height())
            resize(width(), needed);
    }
}

// With no wet weight, the error is shown and the window still closes through accept.
void DryWeightDialog::saveClicked() {
    if (_store->activeValue(MeasurementFieldId::WetWeight).displayText().isEmpty()) {
        messageService().showError(strWET_WEIGHT_NOT_SET);
        accept();
        return;
    }
    const double weight = weightToSave(strPARSE_ERROR);
    confirmBelowMinimum(weight);
    // A first save that finds a dry weight already recorded is repeated with Replace only after
    // the user confirms. If the user declines, the outcome stays AlreadyRecorded and the window
    // simply closes.
    DryWeightSaveResult save = _store->saveDryWeight(weight, weightOrigin());
    if (save.outcome == DryWeightSaveResult::AlreadyRecorded && confirmReplaceRecorded())
        save = _store->saveDryWeight(weight, weightOrigin(), RecordedWeight::Replace);
    switch (save.outcome) {
    case DryWeightSaveResult::Finished:
        // The finished measurement leaves the active list; the window shows its results a moment.
        _store->rereadActiveList();
        showResults(save);
        // Failing replicates skip the timed close: after the information box, the break leads to
        // accept.
        if (save.replicates && save.replicates->verdict == ReplicateVerdict::OutsideLimit) {
            // Shown as an implausible result is: the dishes are saved, but the sample must be
            // done again, which nobody should miss.
            const QString failure = replicatesLine(save);
            FaultNotices::instance().report(failure);
            messageService().showInformation(failure);
            break;
        }
        // Finished, with agreeing replicates or none: the window closes by itself after
        // kResultMomentMs, 1500 ms.
        closeAfterMoment(kResultMomentMs);
        return;
    // Implausible results stay visible until the information box is dismissed; then the window
    // closes through accept.
    case DryWeightSaveResult::Implausible: {
        showResults(save);
        const QString problems = plausibilityMessage(save.problems, MeasurementStore::plausibilityTexts);
        // A refusal to finish: listed with the faults, though the box keeps its information icon.
        FaultNotices::instance().report(problems);
        messageService().showInformation(problems);
        break;
    }
    case DryWeightSaveResult::AwaitingConstantMass:
        showAwaitingConstantMass(save, weight);
        // After too many weighings without constant mass, the warning replaces the timed close. A
        // missing change prints as zero.
        if (save.notReachingConstantMass) {
            const QString warning = languageText(QStringLiteral("strNO_CONSTANT_MASS"))
                                        .arg(QString::number(save.dryWeighings),
                                             milligramText(std::fabs(save.change.value_or(0))),
                                             milligramText(save.allowedChange));
            FaultNotices::instance().report(warning);
            messageService().showWarning(warning);
            break;
        }
        // The dish goes back into the oven; the window shows when to weigh it again a moment.
        closeAfterMoment(kResultMomentMs);
        return;
    case DryWeightSaveResult::NothingWeighedIn:
    case DryWeightSaveResult::EqualToEmptyWeight:
        // Told already; the window stays open for another weighing.
        return;
    // Replacement declined: nothing more is shown and the window closes.
    case DryWeightSaveResult::AlreadyRecorded:
        break;
    }
    accept();
}
