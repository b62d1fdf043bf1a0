// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/WeighingDialog.h"

#include "balance/BalanceReader.h"
#include "balance/LineParsers.h"
#include "store/MeasurementStore.h"
#include "support/Exceptions.h"
#include "support/FaultNotices.h"
#include "support/GeneralError.h"
#include "support/MessageService.h"
#include "support/ProgramFolders.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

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
    // A weight typed by hand, and a window that is closing, take no balance values.
    struct WeightField final : IWeightField {
        QLineEdit *edit = nullptr;
        const WeighingDialog *dialog = nullptr;
        void setText(const QString &text) override {
            if (dialog->takesBalanceValues())
                edit->setText(text);
        }
        void setTag(int tag) override {
            if (dialog->takesBalanceValues())
                edit->setProperty("Tag", tag);
        }
        void setUnstable(bool unstable) override {
            if (dialog->takesBalanceValues())
                markUnstable(edit, unstable);
        }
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
    // Two lines in the bar rather than a message cut off at the buttons.
    errorLabel->setWordWrap(true);
    QPalette palette = errorLabel->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    errorLabel->setPalette(palette);
    auto *buttons = qobject_cast<QHBoxLayout *>(buttonBar->layout());
    buttons->insertWidget(0, errorLabel, 1);

    _adapters->weightField.edit = valueEdit;
    _adapters->weightField.dialog = this;
    // What the user types is the user's own value, no longer the balance's moving one, and the
    // balance does not overwrite it until the field is emptied.
    connect(valueEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        markUnstable(valueEdit, false);
        _typedByHand = !text.isEmpty();
        valueEdit->setProperty("Tag", 0);
    });
    _adapters->errorLabel.label = errorLabel;

    // Large, above everything else: the dish on the balance and what is weighed of it.
    const DesignScale scale = designScale();
    dishLabel = new QLabel(this);
    dishLabel->setObjectName(QStringLiteral("lblDish"));
    QFont dishFont = entryFieldFont(20, scale);
    dishFont.setBold(true);
    dishLabel->setFont(dishFont);
    dishLabel->setTextFormat(Qt::PlainText);
    stepLabel = new QLabel(this);
    stepLabel->setObjectName(QStringLiteral("lblStep"));
    stepLabel->setFont(entryFieldFont(16, scale));
    stepLabel->setTextFormat(Qt::PlainText);
    QPalette stepPalette = stepLabel->palette();
    stepPalette.setColor(QPalette::WindowText, QColor(0x1F, 0x5F, 0xA8));
    stepLabel->setPalette(stepPalette);
    contentLayout()->insertWidget(0, dishLabel);
    contentLayout()->insertWidget(1, stepLabel);
    contentLayout()->insertSpacing(2, scale.toScreenY(10));
    setEscapeCancels(true);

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

void WeighingDialog::done(int result) {
    saveTimer->stop();
    _dataThread.reset();
    EntryDialog::done(result);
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
    if (!weightIsFresh() || _saving || _closing || refusedBelowMinimum())
        return;
    saveRequested();
}

bool WeighingDialog::refusedBelowMinimum() {
    const auto weight = enteredWeight();
    if (!weight)
        return false;
    const BelowMinimum below = belowMinimum(*weight);
    if (below.label.isEmpty())
        return false;
    errorLabel->setText(below.label);
    // Told once while the balance stays below (a drifting empty pan would sound at every line).
    if (!_belowMinimumReported) {
        _belowMinimumReported = true;
        FaultNotices::instance().report(below.label);
    }
    // Handled: the same value does not come back with the next tick; the next real load does.
    _handledWeight = valueEdit->text();
    valueEdit->setProperty("Tag", 0);
    return true;
}

void WeighingDialog::confirmBelowMinimum(double weight) {
    const BelowMinimum below = belowMinimum(weight);
    if (below.label.isEmpty())
        return;
    if (below.refused)
        messageService().showError(below.label);
    else if (messageService().askYesNo(below.question))
        return;
    valueEdit->setFocus();
    valueEdit->selectAll();
    throw SilentAbort();
}

WeightSource WeighingDialog::weightSource() const {
    return _typedByHand ? WeightSource::TypedByHand : WeightSource::Balance;
}

void WeighingDialog::showHeader(const QString &dishText, const QString &stepText) {
    dishLabel->setText(dishText);
    stepLabel->setText(stepText);
}

QString WeighingDialog::dishText(const QString &dishFormat, const QString &dishSampleFormat) const {
    const QString dish = _store->activeBarcode->displayText();
    const QString sample = _store->activeSampleName->displayText();
    return sample.isEmpty() ? dishFormat.arg(dish) : dishSampleFormat.arg(dish, sample);
}

QString WeighingDialog::weightText(double grams) {
    return formatWeight(grams, decimalSeparatorOf(QLocale()));
}

void WeighingDialog::closeAfterMoment(int ms) {
    _closing = true;
    saveTimer->stop();
    valueEdit->setReadOnly(true);
    saveButton->setEnabled(false);
    cancelButton->setEnabled(false);
    // The focus stays in the window (a disabled button would hand it on), so keys come here.
    setFocus();
    QTimer::singleShot(ms, this, [this] {
        if (isVisible())
            accept();
    });
}

void WeighingDialog::keyPressEvent(QKeyEvent *event) {
    if (!_closing) {
        EntryDialog::keyPressEvent(event);
        return;
    }
    // The technician goes on while the window still shows its result: the key belongs to the
    // main window, where the next scan starts.
    QPointer<QWidget> owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (isVisible())
        accept();
    if (owner) {
        // At once, so the key comes before the rest of the scan.
        QWidget *target = owner->focusWidget() ? owner->focusWidget() : owner.data();
        QKeyEvent forwarded(event->type(), event->key(), event->modifiers(), event->text(),
                            event->isAutoRepeat(), ushort(event->count()));
        QCoreApplication::sendEvent(target, &forwarded);
    }
}
