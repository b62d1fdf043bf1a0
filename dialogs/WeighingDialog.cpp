#include "dialogs/WeighingDialog.h"

#include "balance/DataThread.h"
#include "balance/LineParsers.h"
#include "support/Exceptions.h"
#include "support/GeneralError.h"
#include "support/MessageService.h"
#include "support/ProgramFolders.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>

namespace {

// The field's own text colour while a moving value greys it.
constexpr const char *kOwnTextColorProperty = "OwnTextColor";

} // namespace

QColor unstableTextColor(const QColor &own, const QColor &background) {
    // Halfway to the background: plainly fainter than the field's own (already grey) text.
    return QColor((own.red() + background.red()) / 2, (own.green() + background.green()) / 2,
                  (own.blue() + background.blue()) / 2);
}

void markUnstable(QLineEdit *edit, bool unstable) {
    if (edit->property(TWeighingDialog::kUnstableProperty).toBool() == unstable)
        return;
    QPalette palette = edit->palette();
    if (unstable) {
        const QColor own = palette.color(QPalette::Text);
        edit->setProperty(kOwnTextColorProperty, own);
        palette.setColor(QPalette::Text, unstableTextColor(own, palette.color(QPalette::Base)));
    } else {
        palette.setColor(QPalette::Text, edit->property(kOwnTextColorProperty).value<QColor>());
    }
    edit->setProperty(TWeighingDialog::kUnstableProperty, unstable);
    edit->setPalette(palette);
}

struct TWeighingDialog::Adapters {
    struct WeightField final : IWeightField {
        QLineEdit *edit = nullptr;
        void setText(const QString &text) override { edit->setText(text); }
        void setTag(int tag) override { edit->setProperty("Tag", tag); }
        void setUnstable(bool unstable) override { markUnstable(edit, unstable); }
    };
    struct ErrorLabel final : IErrorLabel {
        QLabel *label = nullptr;
        void setText(const QString &text) override { label->setText(text); }
    };
    WeightField weightField;
    ErrorLabel errorLabel;
};

TWeighingDialog::TWeighingDialog(TMeasurementDataModule *store, QWidget *parent)
    : TNewEntry(parent)
    , _store(store)
    , _adapters(std::make_unique<Adapters>()) {
    txtValue->setProperty("Tag", 0);
    lblError = new QLabel(Panel1);
    lblError->setObjectName(QStringLiteral("lblError"));
    QPalette palette = lblError->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    lblError->setPalette(palette);
    auto *buttons = qobject_cast<QHBoxLayout *>(Panel1->layout());
    buttons->insertWidget(0, lblError, 1);

    _adapters->weightField.edit = txtValue;
    // What the user types is the user's own value, no longer the balance's moving one.
    connect(txtValue, &QLineEdit::textEdited, this, [this] { markUnstable(txtValue, false); });
    _adapters->errorLabel.label = lblError;

    // The weight field comes first in the weighing windows.
    setTabOrder(txtValue, btnSave);
    setTabOrder(btnSave, btnCancel);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { runGuarded([this] { Timer1Timer(); }); });
    Timer1->start();
}

TWeighingDialog::~TWeighingDialog() {
    Timer1->stop();
    _dataThread.reset();
}

void TWeighingDialog::FormShow() {
    TNewEntry::FormShow();
    _dataThread = std::make_unique<TDataThread>(programFilePath(TDataThread::comPortFileName),
                                                &_adapters->weightField, &_adapters->errorLabel, this);
    _dataThread->setLabelTexts(languageText(QStringLiteral("strBALANCE_READ_ERROR")),
                               languageText(QStringLiteral("strBALANCE_OUT_OF_RANGE")));
    _dataThread->setReadingTexts({languageText(QStringLiteral("strBALANCE_UNSTABLE")),
                                  languageText(QStringLiteral("strBALANCE_OVERLOAD")),
                                  languageText(QStringLiteral("strBALANCE_UNDERLOAD")),
                                  languageText(QStringLiteral("strBALANCE_ERROR")),
                                  languageText(QStringLiteral("strBALANCE_UNIT_REFUSED")),
                                  languageText(QStringLiteral("strBALANCE_UNREADABLE")),
                                  languageText(QStringLiteral("strBALANCE_NO_ANSWER"))});
    applyTexts();
    _dataThread->Start();
}

void TWeighingDialog::saveRequested() {
    if (_saving)
        return;
    FlagGuard saving(_saving);
    runGuarded([this] { btnSaveClick(); });
    // A save that left the window open (refused, failed or not possible with this value) has been
    // reported; the same balance value must not start it again with the next tick.
    if (isVisible() && result() == 0) {
        _handledWeight = txtValue->text();
        txtValue->setProperty("Tag", 0);
    }
}

bool TWeighingDialog::weightIsFresh() const {
    return txtValue->property("Tag").toInt() == kFreshWeightTag && txtValue->text() != _handledWeight;
}

std::optional<double> TWeighingDialog::enteredWeight() const {
    return parseRegionalFloat(txtValue->text().trimmed(), decimalSeparatorOf(QLocale()));
}

bool TWeighingDialog::weightIsUnstable() const {
    return txtValue->property(kUnstableProperty).toBool();
}

double TWeighingDialog::weightToSave(const QString &notANumberText) {
    if (weightIsUnstable()) {
        // The balance has not settled: its moving value is never a weight to keep.
        messageService().showError(languageText(QStringLiteral("strBALANCE_UNSTABLE")));
        txtValue->setFocus();
        txtValue->selectAll();
        throw EAbort();
    }
    const auto weight = enteredWeight();
    if (weight && isWeighable(*weight))
        return *weight;
    messageService().showError(weight ? languageText(QStringLiteral("strWEIGHT_OUT_OF_RANGE"))
                                      : notANumberText);
    txtValue->setFocus();
    txtValue->selectAll();
    throw EAbort();
}

void TWeighingDialog::Timer1Timer() {
    if (weightIsFresh() && !_saving)
        saveRequested();
}
