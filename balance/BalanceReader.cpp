// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/BalanceReader.h"

#include "balance/BalanceLineReader.h"
#include "balance/LineParsers.h"
#include "support/Exceptions.h"

#include <QEventLoop>
#include <QSerialPort>
#include <QThread>

const QString BalanceReader::comPortFileName = QStringLiteral("comport.ini");
const QString BalanceReader::readingErrorText =
    QStringLiteral("Error: Waage... Daten können nicht gelesen werden");
const QString BalanceReader::outOfRangeText =
    QStringLiteral("Die Waage sendet einen Wert außerhalb des Wägebereichs; er wird nicht übernommen.");

const BalanceReader::ReadingTexts BalanceReader::builtInReadingTexts{
    QStringLiteral("Die Waage ist noch nicht stabil."),
    QStringLiteral("Überlast: Die Last ist zu schwer für die Waage."),
    QStringLiteral("Unterlast: Die Waage meldet zu wenig Last."),
    QStringLiteral("Die Waage meldet einen Fehler."),
    QStringLiteral("Die Waage sendet eine Einheit, die nicht in Gramm umgerechnet werden kann; der Wert wird "
                   "nicht übernommen."),
    QStringLiteral("Die Waage sendet eine Zeile, die nicht gelesen werden kann."),
    QStringLiteral("Die Waage antwortet nicht."),
};

QString BalanceReader::readingText(const ReadingTexts &texts, ReadingStatus status) {
    switch (status) {
    case ReadingStatus::Stable:
        return QString();
    case ReadingStatus::Unstable:
        return texts.unstable;
    case ReadingStatus::Overload:
        return texts.overload;
    case ReadingStatus::Underload:
        return texts.underload;
    case ReadingStatus::BalanceError:
        return texts.balanceError;
    case ReadingStatus::UnitRefused:
        return texts.unitRefused;
    case ReadingStatus::Unreadable:
        return texts.unreadable;
    case ReadingStatus::NoAnswer:
        return texts.noAnswer;
    }
    return QString();
}

BalanceReader::BalanceReader(const QString &comPortPath, IWeightField *editField, IErrorLabel *errorLabel,
                             QObject *dialog, const QLocale &locale)
    : _decimalSeparator(decimalSeparatorOf(locale))
    , _weightField(editField)
    , _errorLabel(errorLabel)
    , _dialog(dialog)
    , _boundToDialog(dialog != nullptr) {
    try {
        loadSerialSettings(_settings, comPortPath);
        _settingsLoaded = true;
    } catch (const Exception &) {
        // Not shown as a message: the dialog still takes a weight typed by hand, and the reader
        // reports the balance as unreadable once it runs.
    }
    _thread.reset(QThread::create([this] { run(); }));
    _thread->setObjectName(QStringLiteral("balance reader"));
}

BalanceReader::~BalanceReader() {
    waitFor();
}

void BalanceReader::setLabelTexts(const QString &readingError, const QString &outOfRange) {
    _readingErrorText = readingError;
    _outOfRangeText = outOfRange;
}

void BalanceReader::setReadingTexts(const ReadingTexts &texts) {
    _readingTexts = texts;
}

void BalanceReader::start() {
    if (!terminated() && !_thread->isRunning() && !_thread->isFinished())
        _thread->start();
}

void BalanceReader::terminate() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _terminated = true;
    }
    _wake.notify_all();
    _thread->quit();
}

bool BalanceReader::terminated() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _terminated;
}

void BalanceReader::waitFor() {
    terminate();
    _thread->wait();
}

bool BalanceReader::handOffPending() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _pending;
}

void BalanceReader::run() {
    QSerialPort port;
    bool opened = false;
    if (_settingsLoaded) {
        applySerialSettings(port, _settings);
        // Only request mode speaks to the balance.
        opened = port.open(_settings.requestMode() ? QIODevice::ReadWrite : QIODevice::ReadOnly);
    }
    if (!opened) {
        handOff(BalanceReading(), true);
        return;
    }
    BalanceLineReader::Request request;
    request.command = _settings.requestCommand.toLatin1();
    request.intervalMs = _settings.requestIntervalMs;
    request.timeoutMs = _settings.requestTimeoutMs;
    BalanceLineReader reader(
        port, _decimalSeparator, _settings.protocol, request,
        [this](const BalanceReading &reading, bool readingError) { return handOff(reading, readingError); });
    QEventLoop loop;
    connect(&reader, &BalanceLineReader::finished, &loop, &QEventLoop::quit);
    reader.start();
    // Returns at once when Terminate came first.
    loop.exec();
}

bool BalanceReader::handOff(const BalanceReading &reading, bool readingError) {
    quint64 serial = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_terminated)
            return false;
        serial = ++_handOffSerial;
        _pending = true;
    }
    // Queued to this object: if the reader is destroyed before the user-interface thread gets to it,
    // the call goes with it.
    QMetaObject::invokeMethod(
        this,
        [this, reading, readingError, serial] {
            {
                std::lock_guard<std::mutex> lock(_mutex);
                if (_terminated || serial != _handOffSerial || !_pending)
                    return;
            }
            // An update may lead the dialog to destroy its reader.
            const QPointer<BalanceReader> alive(this);
            showWeight(reading, readingError);
            if (!alive)
                return;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                _pending = false;
            }
            _wake.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(_mutex);
    _wake.wait(lock, [this] { return !_pending || _terminated; });
    _pending = false;
    return !_terminated;
}

void BalanceReader::showWeight(const BalanceReading &reading, bool readingError) {
    if (_boundToDialog && !_dialog)
        return; // the dialog is gone
    if (_weightField)
        _weightField->setTag(0);
    if (readingError) {
        // The port is named: a technician with two balances, or a wrong port, sees which one.
        if (_errorLabel)
            _errorLabel->setText(_readingErrorText.endsWith(QLatin1Char(':'))
                                     ? _readingErrorText + QLatin1Char(' ') + _settings.port
                                     : _readingErrorText + QStringLiteral(" (") + _settings.port +
                                           QLatin1Char(')'));
        _labelShowsReading = false;
        return;
    }
    const bool stable = reading.status == ReadingStatus::Stable;
    if (!stable && reading.status != ReadingStatus::Unstable) {
        showLabel(readingText(_readingTexts, reading.status));
        return;
    }
    const WeightFieldUpdate update = weightFieldUpdateFor(reading.numberText, _decimalSeparator);
    if (update.outOfRange) {
        showLabel(_outOfRangeText);
        return;
    }
    if (!update.text || !_weightField)
        return;
    if (!stable) {
        // Shown so the user sees the balance settle; greyed and without the fresh mark, it is never
        // saved.
        _weightField->setUnstable(true);
        _weightField->setText(*update.text);
        showLabel(_readingTexts.unstable);
        return;
    }
    if (_labelShowsReading && _errorLabel)
        _errorLabel->setText(QString());
    _labelShowsReading = false;
    _weightField->setUnstable(false);
    _weightField->setText(*update.text);
    _weightField->setTag(update.tag);
}

void BalanceReader::showLabel(const QString &text) {
    if (_errorLabel)
        _errorLabel->setText(text);
    _labelShowsReading = true;
}
