// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/WeighingDialog.h"

#include "balance/BalanceReader.h"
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
    if (edit->property(WeighingDialog::kUnstableProperty).toBool() == unstable)
        return;
    QPalette palette = edit->palette();
    if (unstable) {
        const QColor own = palette.color(QPalette::Text);
        edit->setProperty(kOwnTextColorProperty, own);
        palette.setColor(QPalette::Text, unstableTextColor(own, palette.color(QPalette::Base)));
    } else {
        palette.setColor(QPalette::Text, edit->property(kOwnTextColorProperty).value<QColor>());
    }
    edit->setProperty(WeighingDialog::kUnstableProperty, unstable);
    edit->setPalette(palette);
}

struct WeighingDialog::Adapters {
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

WeighingDialog::WeighingDialog(MeasurementStore *store, QWidget *parent)
    : EntryDialog(parent)
    , _store(store)
    , _adapters(std::make_unique<Adapters>()) {
    valueEdit->setProperty("Tag", 0);
    errorLabel = new QLabel(buttonBar);
    errorLabel->setObjectName(QStringLiteral("lblError"));
    QPalette palette = errorLabel->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    errorLabel->setPalette(palette);
    auto *buttons = qobject_cast<QHBoxLayout *>(buttonBar->layout());
    buttons->insertWidget(0, errorLabel, 1);

    _adapters->weightField.edit = valueEdit;
    // What the user types is the user's own value, no longer the balance's moving one.
    connect(valueEdit, &QLineEdit::textEdited, this, [this] { markUnstable(valueEdit, false); });
    _adapters->errorLabel.label = errorLabel;

    // The weight field comes first in the weighing windows.
    setTabOrder(valueEdit, saveButton);
    setTabOrder(saveButton, cancelButton);

    saveTimer = new QTimer(this);
    saveTimer->setObjectName(QStringLiteral("Timer1"));
    saveTimer->setInterval(100);
    connect(saveTimer, &QTimer::timeout, this, [this] { runGuarded([this] { saveTimerTick(); }); });
    saveTimer->start();
}

WeighingDialog::~WeighingDialog() {
    saveTimer->stop();
    _dataThread.reset();
}

void WeighingDialog::firstShow() {
    EntryDialog::firstShow();
    _dataThread = std::make_unique<BalanceReader>(programFilePath(BalanceReader::comPortFileName),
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
    _dataThread->start();
}

void WeighingDialog::saveRequested() {
    if (_saving)
        return;
    FlagGuard saving(_saving);
    runGuarded([this] { saveClicked(); });
    // A save that left the window open (refused, failed or not possible with this value) has been
    // reported; the same balance value must not start it again with the next tick.
    if (isVisible() && result() == 0) {
        _handledWeight = valueEdit->text();
        valueEdit->setProperty("Tag", 0);
    }
}

bool WeighingDialog::weightIsFresh() const {
    return valueEdit->property("Tag").toInt() == kFreshWeightTag && valueEdit->text() != _handledWeight;
}

std::optional<double> WeighingDialog::enteredWeight() const {
    return parseRegionalFloat(valueEdit->text().trimmed(), decimalSeparatorOf(QLocale()));
}

bool WeighingDialog::weightIsUnstable() const {
    return valueEdit->property(kUnstableProperty).toBool();
}

double WeighingDialog::weightToSave(const QString &notANumberText) {
    if (weightIsUnstable()) {
        // The balance has not settled: its moving value is never a weight to keep.
        messageService().showError(languageText(QStringLiteral("strBALANCE_UNSTABLE")));
        valueEdit->setFocus();
        valueEdit->selectAll();
        throw SilentAbort();
    }
    const auto weight = enteredWeight();
    if (weight && isWeighable(*weight))
        return *weight;
    messageService().showError(weight ? languageText(QStringLiteral("strWEIGHT_OUT_OF_RANGE"))
                                      : notANumberText);
    valueEdit->setFocus();
    valueEdit->selectAll();
    throw SilentAbort();
}

void WeighingDialog::saveTimerTick() {
    if (weightIsFresh() && !_saving)
        saveRequested();
}
