/*
 * Barcode prompt for a new dish, built on TNewEntry. The constructor links the window to its
 * language container and fills the class's static string table. FormShow runs the base class's
 * FormShow, then puts those strings on the window and focuses txtValue. The save button accepts
 * the dialog only when barcodeFits approves the typed text.
 */
#include "dialogs/frealnewentry.h"

#include "dialogs/DialogParts.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "i18n/dmlanguage.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QString TNewEntry1::strLABEL_CAPTION;
QString TNewEntry1::strCANCEL_TITLE;
QString TNewEntry1::strSAVE_TITLE;
QString TNewEntry1::strWINDOW_TITLE;

TNewEntry1::TNewEntry1(QWidget *parent)
    : TNewEntry(parent) {
    setObjectName(QStringLiteral("NewEntry1"));
    siLanglinked1 = linkLanguage(QStringLiteral("NewEntry1"), QStringLiteral("siLanglinked1"));
    UpdateStrings(); // FormCreate
}

void TNewEntry1::UpdateStrings() {
    fillStringTable(*siLanglinked1, {{"strLABEL_CAPTION", &strLABEL_CAPTION},
                                     {"strCANCEL_TITLE", &strCANCEL_TITLE},
                                     {"strSAVE_TITLE", &strSAVE_TITLE},
                                     {"strWINDOW_TITLE", &strWINDOW_TITLE}});
}

void TNewEntry1::FormShow() {
    TNewEntry::FormShow();
    setWindowTitle(strWINDOW_TITLE);
    btnCancel->setText(strCANCEL_TITLE);
    btnSave->setText(strSAVE_TITLE);
    Label1->setText(strLABEL_CAPTION);
    txtValue->setFocus();
}

void TNewEntry1::btnSaveClick() {
    // When barcodeFits refuses the text, the dialog stays open with the text as typed.
    if (barcodeFits(txtValue, languageText(QStringLiteral("strBARCODE_TOO_LONG"))))
        accept();
}
