// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/NewMeasurementDialog.h"

#include "dialogs/DialogParts.h"
#include "i18n/LanguageModule.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The four texts are class statics, so every instance shares one table; updateStrings fills it
// from languageLink and firstShow reads it.
QString NewMeasurementDialog::strLABEL_CAPTION;
QString NewMeasurementDialog::strCANCEL_TITLE;
QString NewMeasurementDialog::strSAVE_TITLE;
QString NewMeasurementDialog::strWINDOW_TITLE;

NewMeasurementDialog::NewMeasurementDialog(QWidget *parent)
    : EntryDialog(parent) {
    setObjectName(QStringLiteral("NewEntry1"));
    // The returned container is kept in languageLink so that updateStrings can read this window's
    // strings from it.
    languageLink = linkLanguage(QStringLiteral("NewEntry1"), QStringLiteral("siLanglinked1"));
    updateStrings(); // createWindow
}

void NewMeasurementDialog::updateStrings() {
    fillStringTable(*languageLink, {{"strLABEL_CAPTION", &strLABEL_CAPTION},
                                    {"strCANCEL_TITLE", &strCANCEL_TITLE},
                                    {"strSAVE_TITLE", &strSAVE_TITLE},
                                    {"strWINDOW_TITLE", &strWINDOW_TITLE}});
}

void NewMeasurementDialog::firstShow() {
    // The base showing steps run first; the texts set below then replace whatever they set.
    EntryDialog::firstShow();
    setWindowTitle(strWINDOW_TITLE);
    cancelButton->setText(strCANCEL_TITLE);
    saveButton->setText(strSAVE_TITLE);
    promptLabel->setText(strLABEL_CAPTION);
    valueEdit->setFocus();
}

void NewMeasurementDialog::saveClicked() {
    // The dialog accepts only when barcodeFits passes valueEdit's text; otherwise it stays open.
    // The lambda lets barcodeFits look up texts by key in this window's language.
    if (barcodeFits(valueEdit, [this](const QString &key) { return languageText(key); }))
        accept();
}
