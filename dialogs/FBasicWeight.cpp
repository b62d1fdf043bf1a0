/*
 * Turns the weighing window into the empty-weight window: it sizes the value field, the bar and
 * the illustration, fixes the window size, and links captions and string table under the section
 * "BasicWeight". UpdateStrings fills the shared static texts, and the applyTexts override puts the
 * title and the prompt on screen. Save hands the weight from weightToSave to the store as the
 * empty weight, then accepts.
 */
#include "dialogs/FBasicWeight.h"

#include "dialogs/DialogParts.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "i18n/dmlanguage.h"
#include "store/dmMeasurement.h"
#include "support/MessageService.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// All of these statics are shared by every instance and refilled from the string table on each
// language change.
QString TBasicWeight::strMSG_OVERRIDE_EXISTING_VAL;
QString TBasicWeight::strBASIC_WEIGHT_PARSE_ERROR;
QString TBasicWeight::strBARCODE_NOT_FOUND_ERROR;
QString TBasicWeight::strBARCODE_LABEL_CAPTION;
QString TBasicWeight::strLABEL_CAPTION;
QString TBasicWeight::strWINDOW_TITLE;

TBasicWeight::TBasicWeight(TMeasurementDataModule *store, QWidget *parent)
    : TWeighingDialog(store, parent) {
    setObjectName(QStringLiteral("BasicWeight"));
    const DesignScale scale = designScale();
    txtValue->setFixedWidth(scale.toScreenX(286));
    Panel1->setFixedHeight(scale.toScreenY(45));
    setIllustration(QStringLiteral("empty"), QSize(300, 264));
    // The size is fixed, so this window cannot be resized, unlike the dry-weight window, which is
    // only resized.
    setFixedSize(scale.toScreen(QSize(614, 323)));

    siLangLinked_BasicWeight =
        linkLanguage(QStringLiteral("BasicWeight"), QStringLiteral("siLangLinked_BasicWeight"));
    UpdateStrings(); // FormCreate
}

void TBasicWeight::UpdateStrings() {
    fillStringTable(*siLangLinked_BasicWeight,
                    {{"strMSG_OVERRIDE_EXISTING_VAL", &strMSG_OVERRIDE_EXISTING_VAL},
                     {"strBASIC_WEIGHT_PARSE_ERROR", &strBASIC_WEIGHT_PARSE_ERROR},
                     {"strBARCODE_NOT_FOUND_ERROR", &strBARCODE_NOT_FOUND_ERROR},
                     {"strBARCODE_LABEL_CAPTION", &strBARCODE_LABEL_CAPTION},
                     {"strLABEL_CAPTION", &strLABEL_CAPTION},
                     {"strWINDOW_TITLE", &strWINDOW_TITLE}});
}

void TBasicWeight::applyTexts() {
    setWindowTitle(strWINDOW_TITLE);
    Label1->setText(strLABEL_CAPTION);
    // Focusing the value field sends the next input there.
    txtValue->setFocus();
}

void TBasicWeight::btnSaveClick() {
    // weightToSave gets this window's parse-error text; the weight it returns goes to the store
    // unchanged.
    const double weight = weightToSave(strBASIC_WEIGHT_PARSE_ERROR);
    _store->SaveEmptyWeight(weight);
    // Closes with OK only after the store call has returned.
    accept();
}
