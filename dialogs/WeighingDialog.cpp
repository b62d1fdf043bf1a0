#include "WeighingDialog.h"

#include "DataThread.h"
#include "Exceptions.h"
#include "GeneralError.h"
#include "LineParsers.h"
#include "MessageService.h"
#include "ProgramFolders.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>

struct TWeighingDialog::Adapters {
    struct WeightField final : IWeightField {
        QLineEdit *edit = nullptr;
        void setText(const QString &text) override { edit->setText(text); }
        void setTag(int tag) override { edit->setProperty("Tag", tag); }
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
    return parseWeight(txtValue->text().trimmed(), decimalSeparatorOf(QLocale()));
}

double TWeighingDialog::weightToSave(const QString &notANumberText) {
    const auto weight = enteredWeight();
    if (weight && isWeighable(*weight))
        return *weight;
    messageService().showError(weight ? languageText(QStringLiteral("strWEIGHT_OUT_OF_RANGE"))
                                      : notANumberText);
    txtValue->setFocus();
    txtValue->selectAll();
    throw EAbort();
}
