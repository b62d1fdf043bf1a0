/*
 * Turns the weighing window into the wet-weight window: it adds a sample-name field above the
 * weight and lets Esc cancel. The focus starts on the name, and Enter on a non-empty name moves
 * on. Timer1Timer saves on its own once a fresh weight arrives, the name field has lost the focus
 * and no save is running; the button saves through the same save routine. _saveFlag keeps a save
 * from starting twice, and applyTexts clears it. A save warns on an empty name and refuses, with
 * an error and a close, when the measurement has no empty weight; otherwise it stores the weight
 * and the name and accepts.
 */
#include "dialogs/FWetWeight.h"

#include "dialogs/DialogParts.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "i18n/dmlanguage.h"
#include "store/dmMeasurement.h"
#include "support/Exceptions.h"
#include "support/GeneralError.h"
#include "support/MessageService.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QString TWetWeight::strMSG_EMTY_PROBENAME;
QString TWetWeight::strMSG_EMPTY_WEIGHT_IS_NOT_SET;
QString TWetWeight::strPARSE_ERROR;
QString TWetWeight::strPROBE_CAPTION;
QString TWetWeight::strBARCODE_CAPTION;
QString TWetWeight::strLABEL_CAPTION;
QString TWetWeight::strWINDOW_TITLE;

namespace {
// The sample name's column holds at most this many characters.
constexpr int kProbenameLength = 255;
} // namespace

TWetWeight::TWetWeight(TMeasurementDataModule *store, QWidget *parent)
    : TWeighingDialog(store, parent) {
    setObjectName(QStringLiteral("WetWeight"));
    // Esc closes this window with Cancel, while the empty- and dry-weight windows keep the base's
    // default.
    setEscapeCancels(true);
    const DesignScale scale = designScale();
    resize(scale.toScreen(QSize(642, 302)));
    txtValue->setFixedWidth(scale.toScreenX(350));

    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setFont(entryLabelFont(scale));
    txtProbename = new QLineEdit(this);
    txtProbename->setObjectName(QStringLiteral("txtProbename"));
    // When the limit is hit, the callback shows the too-long text in lblError; the text is fetched
    // from the string table at that moment.
    limitToCharacters(txtProbename, kProbenameLength, [this] {
        // Said beside the buttons, not in a message box: a box would take the focus from the
        // name and let the balance's next value save the shortened name at once.
        lblError->setText(languageText(QStringLiteral("strPROBENAME_TOO_LONG")));
    });
    styleEntryField(txtProbename, 21, 350, 32, scale);
    Label3->setBuddy(txtProbename);
    // The column becomes: name label, name field, a 12-pixel gap, then the prompt and the weight
    // field.
    contentLayout()->insertWidget(0, Label3);
    contentLayout()->insertWidget(1, txtProbename);
    contentLayout()->insertSpacing(2, scale.toScreenY(12));
    // The filter lets eventFilter see key releases in the name field.
    txtProbename->installEventFilter(this);
    setIllustration(QStringLiteral("wet"), QSize(300, 264));

    // The tab order is the order on the screen: the name above the weight.
    setTabOrder(txtProbename, txtValue);
    setTabOrder(txtValue, btnSave);
    setTabOrder(btnSave, btnCancel);

    siLangLinked_WetWeight =
        linkLanguage(QStringLiteral("WetWeight"), QStringLiteral("siLangLinked_WetWeight"), {Label3});
    UpdateStrings(); // FormCreate
}

void TWetWeight::UpdateStrings() {
    fillStringTable(*siLangLinked_WetWeight,
                    {{"strMSG_EMTY_PROBENAME", &strMSG_EMTY_PROBENAME},
                     {"strMSG_EMPTY_WEIGHT_IS_NOT_SET", &strMSG_EMPTY_WEIGHT_IS_NOT_SET},
                     {"strPARSE_ERROR", &strPARSE_ERROR},
                     {"strPROBE_CAPTION", &strPROBE_CAPTION},
                     {"strBARCODE_CAPTION", &strBARCODE_CAPTION},
                     {"strLABEL_CAPTION", &strLABEL_CAPTION},
                     {"strWINDOW_TITLE", &strWINDOW_TITLE}});
}

void TWetWeight::applyTexts() {
    setWindowTitle(strWINDOW_TITLE);
    Label1->setText(strLABEL_CAPTION);
    Label3->setText(strPROBE_CAPTION);
    // Clearing the flag lets a timer save happen again.
    _saveFlag = false;
    // The name field gets the focus first, and the timer does not save while it keeps the focus.
    txtProbename->setFocus();
}

void TWetWeight::Timer1Timer() {
    // All three checks must pass: a fresh weight, no save running, and the name field not focused.
    if (!weightIsFresh() || _saveFlag || txtProbename->hasFocus())
        return;
    _saveFlag = true;
    // A save that ends in an error or a silent abort leaves the flag set.
    if (runGuarded([this] { save(false); }))
        _saveFlag = false;
}

void TWetWeight::saveRequested() {
    runGuarded([this] { save(true); });
}

void TWetWeight::save(bool byButton) {
    if (byButton)
        _saveFlag = true;
    const double weight = weightToSave(strPARSE_ERROR);
    // An empty name only warns; the save goes on with the empty name.
    if (txtProbename->text().isEmpty())
        messageService().showWarning(strMSG_EMTY_PROBENAME);
    // Without an empty weight nothing is stored, yet the window still closes with OK.
    if (_store->ADOMeasurementDataSetLeergewicht->DisplayText().isEmpty()) {
        messageService().showError(strMSG_EMPTY_WEIGHT_IS_NOT_SET);
        accept();
        return;
    }
    _store->SaveWetWeight(weight, txtProbename->text());
    accept();
}

bool TWetWeight::eventFilter(QObject *watched, QEvent *event) {
    if (watched == txtProbename && event->type() == QEvent::KeyRelease)
        txtProbenameKeyUp(static_cast<QKeyEvent *>(event)->key());
    return TWeighingDialog::eventFilter(watched, event);
}

void TWetWeight::txtProbenameKeyUp(int key) {
    // Enter on a typed name moves the focus to the weight field, which lets the timer save on the
    // next fresh weight; Enter on an empty name does nothing.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !txtProbename->text().isEmpty())
        focusNextChild();
}
