// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/WeighingDialog.h"

#include "balance/BalanceLink.h"
#include "balance/LineParsers.h"
#include "i18n/LanguageModule.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"
#include "store/MeasurementStore.h"
#include "support/Exceptions.h"
#include "support/FaultNotices.h"
#include "support/FloatText.h"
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

WeighingDialog::WeighingDialog(MeasurementStore *store, QWidget *parent)
    : EntryDialog(parent)
    , _store(store) {
    errorLabel = new QLabel(buttonBar);
    errorLabel->setObjectName(QStringLiteral("lblError"));
    // Two lines in the bar rather than a message cut off at the buttons.
    errorLabel->setWordWrap(true);
    QPalette palette = errorLabel->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    errorLabel->setPalette(palette);
    auto *buttons = qobject_cast<QHBoxLayout *>(buttonBar->layout());
    buttons->insertWidget(0, errorLabel, 1);

    // What the user types is the user's own value, no longer the balance's, and the balance does
    // not replace it until the field is emptied.
    connect(valueEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        markUnstable(valueEdit, false);
        _balanceWeight.reset();
        _typedByHand = !text.isEmpty();
    });

    // The balance texts, written once for the three weighing windows.
    _balanceTexts = new LinkedTextContainer(kBalanceTextsSection, this);
    _balanceTexts->setObjectName(QStringLiteral("siLangLinked_Balance"));
    registerStringTable(*_balanceTexts);
    linkToLanguageModule(_balanceTexts);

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
    _balance.reset();
}

void WeighingDialog::done(int result) {
    // A save a stable reading queued before the window closed must not run after it: it would
    // save the same weight again, or onto whichever dish is active by then.
    _closing = true;
    saveTimer->stop();
    _balance.reset();
    EntryDialog::done(result);
}

void WeighingDialog::firstShow() {
    EntryDialog::firstShow();
    _balance = std::make_unique<BalanceLink>(programFilePath(BalanceLink::comPortFileName));
    connect(_balance.get(), &BalanceLink::readingArrived, this,
            [this](const BalanceReading &reading) { runGuarded([&] { showBalanceReading(reading); }); });
    connect(_balance.get(), &BalanceLink::portFailed, this,
            [this](const QString &port) { showBalanceFailure(port); });
    applyTexts();
    _balance->start();
}

QString WeighingDialog::balanceText(const QString &key) const {
    return sharedText(*_balanceTexts, windowLanguageLink(), key);
}

namespace {

// What errorLabel says about a reading that gives no weight to save.
const char *labelKeyOf(ReadingStatus status) {
    switch (status) {
    case ReadingStatus::Stable:
        return nullptr;
    case ReadingStatus::Unstable:
        return "strBALANCE_UNSTABLE";
    case ReadingStatus::Overload:
        return "strBALANCE_OVERLOAD";
    case ReadingStatus::Underload:
        return "strBALANCE_UNDERLOAD";
    case ReadingStatus::BalanceError:
        return "strBALANCE_ERROR";
    case ReadingStatus::UnitRefused:
        return "strBALANCE_UNIT_REFUSED";
    case ReadingStatus::OutOfRange:
        return "strBALANCE_OUT_OF_RANGE";
    case ReadingStatus::NotWeight:
        return "strBALANCE_NOT_WEIGHT";
    case ReadingStatus::Unreadable:
        return "strBALANCE_UNREADABLE";
    case ReadingStatus::NoAnswer:
        return "strBALANCE_NO_ANSWER";
    }
    return nullptr;
}

} // namespace

void WeighingDialog::showBalanceReading(const BalanceReading &reading) {
    // A window that shows what it did takes nothing more from the balance.
    if (_closing)
        return;
    const QChar separator = decimalSeparatorOf(QLocale());
    switch (reading.status) {
    case ReadingStatus::Stable:
        if (!reading.grams)
            return;
        if (_labelShowsReading)
            errorLabel->clear();
        _labelShowsReading = false;
        // A weight typed by hand stays; the balance's readings do not replace it.
        if (!takesBalanceValues())
            return;
        // One line may be spliced from two (bytes lost in an overrun, a port opened mid-stream)
        // and still read as a stable weight, "ST,+00025.000" and " kg" making 25 kg: a weight is
        // taken only once it came in two of the last three stable lines (a balance that sends a
        // number of its own between its weights alternates). Until then it shows as unsettled.
        _recentStableWeights.append(*reading.grams);
        if (_recentStableWeights.size() > 3)
            _recentStableWeights.removeFirst();
        if (_recentStableWeights.count(*reading.grams) < 2) {
            _balanceWeight.reset();
            markUnstable(valueEdit, true);
            valueEdit->setText(formatWeight(*reading.grams, separator));
            return;
        }
        _balanceWeight = reading.grams;
        _balanceText = formatWeight(*reading.grams, separator);
        markUnstable(valueEdit, false);
        valueEdit->setText(_balanceText);
        // Saved at once, from the event loop rather than inside the reading's delivery; the
        // window's timer takes it up should a condition hold the save back now.
        QMetaObject::invokeMethod(
            this, [this] { runGuarded([this] { saveTimerTick(); }); }, Qt::QueuedConnection);
        return;
    case ReadingStatus::Unstable:
        // Shown so the user sees the balance settle; greyed and not fresh, it is never saved.
        _balanceWeight.reset();
        // A moving load starts the agreeing afresh; a line that may as well be an identity of
        // digits (no value shown) does not.
        if (reading.grams)
            _recentStableWeights.clear();
        if (reading.grams && takesBalanceValues()) {
            markUnstable(valueEdit, true);
            valueEdit->setText(formatWeight(*reading.grams, separator));
        }
        break;
    case ReadingStatus::NotWeight:
    case ReadingStatus::Unreadable:
        // A line that says nothing about the load leaves a stable weight as it is.
        break;
    default:
        // Over or under the range, an error, a unit or a number no weight is in, silence: the
        // weight shown is no longer the balance's. (The stable lines before it still count
        // towards agreeing: some balances send a number of their own between their weights.)
        _balanceWeight.reset();
        break;
    }
    showReadingLabel(balanceText(QLatin1String(labelKeyOf(reading.status))));
}

void WeighingDialog::showBalanceFailure(const QString &port) {
    _balanceWeight.reset();
    _recentStableWeights.clear();
    // The port is named: a technician with two balances, or a wrong port, sees which one.
    errorLabel->setText(balanceText(QStringLiteral("strBALANCE_READ_ERROR")) + QLatin1Char(' ') + port);
    _labelShowsReading = false;
}

void WeighingDialog::showReadingLabel(const QString &text) {
    errorLabel->setText(text);
    _labelShowsReading = true;
}

void WeighingDialog::saveRequested() {
    if (_saving)
        return;
    FlagGuard saving(_saving);
    runGuarded([this] { saveClicked(); });
    // A save that left the window open (refused, failed or not possible with this value) has been
    // reported; the same balance value must not start it again with the next tick.
    if (isVisible() && result() == 0)
        _handledWeight = valueEdit->text();
}

bool WeighingDialog::weightIsFresh() const {
    return _balanceWeight && valueEdit->text() == _balanceText && valueEdit->text() != _handledWeight;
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
        messageService().showError(balanceText(QStringLiteral("strBALANCE_UNSTABLE")));
        valueEdit->setFocus();
        valueEdit->selectAll();
        throw SilentAbort();
    }
    // The balance's own number, not its display rounded to three decimals.
    if (_balanceWeight && valueEdit->text() == _balanceText)
        return *_balanceWeight;
    const auto weight = enteredWeight();
    if (weight && isWeighable(*weight))
        return *weight;
    messageService().showError(weight ? balanceText(QStringLiteral("strWEIGHT_OUT_OF_RANGE"))
                                      : notANumberText);
    valueEdit->setFocus();
    valueEdit->selectAll();
    throw SilentAbort();
}

std::optional<double> WeighingDialog::shownWeight() const {
    if (_balanceWeight && valueEdit->text() == _balanceText)
        return _balanceWeight;
    return enteredWeight();
}

namespace {

bool savesHeld = false;

} // namespace

void WeighingDialog::holdBalanceSaves(bool hold) {
    savesHeld = hold;
}

bool WeighingDialog::balanceSavesHeld() {
    return savesHeld;
}

void WeighingDialog::saveTimerTick() {
    if (savesHeld || !weightIsFresh() || _saving || _closing || refusedBelowMinimum())
        return;
    saveRequested();
}

bool WeighingDialog::refusedBelowMinimum() {
    const auto weight = shownWeight();
    if (!weight)
        return false;
    const BelowMinimum below = belowMinimum(*weight);
    if (below.label.isEmpty())
        return false;
    errorLabel->setText(below.label);
    _labelShowsReading = false;
    // Told once while the balance stays below (a drifting empty pan would sound at every line).
    if (!_belowMinimumReported) {
        _belowMinimumReported = true;
        FaultNotices::instance().report(below.label);
    }
    // Handled: the same value does not come back with the next tick; the next real load does.
    _handledWeight = valueEdit->text();
    return true;
}

WeighingDialog::BelowMinimum WeighingDialog::belowEmptyDishMinimum(double weight) const {
    const IConfigPtr config = MeasurementStore::configFile();
    const double minimum = config ? config->getMinimumEmptyWeight() : IConfig::kDefaultMinimumEmptyWeight;
    if (weight >= minimum)
        return {};
    return {
        languageText(QStringLiteral("strBELOW_MINIMUM")).arg(weightText(weight), weightText(minimum)),
        languageText(QStringLiteral("strASK_BELOW_MINIMUM")).arg(weightText(weight), weightText(minimum))};
}

bool WeighingDialog::confirmReplaceRecorded() {
    return messageService().askYesNo(MeasurementStore::strMSG_OVERRIDE_EXISTING_VAL);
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

WeightOrigin WeighingDialog::weightOrigin() const {
    if (_typedByHand)
        return WeightSource::TypedByHand;
    return {WeightSource::Balance, _balance ? _balance->serialNumber() : QString()};
}

void WeighingDialog::showHeader(const QString &dishText, const QString &stepText) {
    dishLabel->setText(dishText);
    stepLabel->setText(stepText);
}

QString WeighingDialog::dishText(const QString &dishFormat, const QString &dishSampleFormat) const {
    const QString dish = _store->activeValue(MeasurementFieldId::Barcode).displayText();
    const QString sample = _store->activeValue(MeasurementFieldId::SampleName).displayText();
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
