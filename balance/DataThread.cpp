/*
 * Reads weights from a balance on a worker thread and shows each one in the dialog's weight field
 * and error label. The constructor loads the port settings; Start runs Execute on the worker,
 * which opens the port and lets a line reader pass each line to Synchronize. Synchronize queues
 * ShowWeight onto this object's thread and blocks the worker until that call is done or Terminate
 * is called. _mutex guards _terminated, _pending and _handOffSerial, and _wake signals their
 * changes to the worker.
 */
#include "DataThread.h"

#include "BalanceLineReader.h"
#include "Exceptions.h"
#include "LineParsers.h"

#include <QEventLoop>
#include <QSerialPort>
#include <QThread>

const QString TDataThread::comPortFileName = QStringLiteral("comport.ini");
const QString TDataThread::readingErrorText =
    QStringLiteral("Error: Waage... Daten können nicht gelesen werden");
const QString TDataThread::outOfRangeText =
    QStringLiteral("Die Waage sendet einen Wert außerhalb des Wägebereichs; er wird nicht übernommen.");

TDataThread::TDataThread(const QString &comPortPath, IWeightField *editField, IErrorLabel *erroLabel,
                         QObject *dialog, const QLocale &locale)
    : _decimalSeparator(decimalSeparatorOf(locale))
    , _edit(editField)
    , _errorLbl(erroLabel)
    , _dialog(dialog)
    , _boundToDialog(dialog != nullptr) {
    try {
        LoadSettings(_settings, comPortPath);
        _settingsLoaded = true;
    } catch (const Exception &) {
        // Not shown as a message: the dialog still takes a weight typed by hand, and the reader
        // reports the balance as unreadable once it runs.
    }
    _thread.reset(QThread::create([this] { Execute(); }));
    _thread->setObjectName(QStringLiteral("balance reader"));
}

TDataThread::~TDataThread() {
    WaitFor();
}

void TDataThread::setLabelTexts(const QString &readingError, const QString &outOfRange) {
    _readingErrorText = readingError;
    _outOfRangeText = outOfRange;
}

void TDataThread::Start() {
    // Starts at most once: a finished thread is not restarted, and nothing starts after Terminate.
    if (!Terminated() && !_thread->isRunning() && !_thread->isFinished())
        _thread->start();
}

void TDataThread::Terminate() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _terminated = true;
    }
    // Wakes a worker blocked in Synchronize so it sees the flag and returns false to the reader.
    _wake.notify_all();
    _thread->quit();
}

bool TDataThread::Terminated() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _terminated;
}

void TDataThread::WaitFor() {
    Terminate();
    // Blocks until Execute has returned; the destructor relies on this so the worker never touches
    // destroyed members.
    _thread->wait();
}

bool TDataThread::HandOffPending() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _pending;
}

void TDataThread::Execute() {
    QSerialPort port;
    bool opened = false;
    if (_settingsLoaded) {
        applySerialSettings(port, _settings);
        opened = port.open(QIODevice::ReadOnly);
    }
    // A missing settings file or a port that will not open produces one reading-error update, then
    // the thread ends.
    if (!opened) {
        Synchronize(QString(), true);
        return;
    }
    TBalanceLineReader reader(port, _decimalSeparator, [this](const QString &data, bool readingError) {
        return Synchronize(data, readingError);
    });
    QEventLoop loop;
    connect(&reader, &TBalanceLineReader::finished, &loop, &QEventLoop::quit);
    reader.start();
    // Returns at once when Terminate came first.
    loop.exec();
}

bool TDataThread::Synchronize(const QString &data, bool readingError) {
    quint64 serial = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_terminated)
            return false;
        // Each hand-off gets a new number; a queued call carrying an older number does nothing.
        serial = ++_handOffSerial;
        _pending = true;
    }
    // Queued to this object: if the reader is destroyed before the user-interface thread gets to it,
    // the call goes with it.
    QMetaObject::invokeMethod(
        this,
        [this, data, readingError, serial] {
            {
                std::lock_guard<std::mutex> lock(_mutex);
                if (_terminated || serial != _handOffSerial || !_pending)
                    return;
            }
            // An update may lead the dialog to destroy its reader.
            const QPointer<TDataThread> alive(this);
            ShowWeight(data, readingError);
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
    // Also cleared when the wait ended through Terminate, so HandOffPending() reads false and a
    // late queued call returns early.
    _pending = false;
    return !_terminated;
}

void TDataThread::ShowWeight(const QString &data, bool readingError) {
    // A reader created with a dialog stops all updates once that dialog pointer reads null.
    if (_boundToDialog && !_dialog)
        return; // the dialog is gone
    // The tag is cleared on every update and set again only when a new value is written.
    if (_edit)
        _edit->setTag(0);
    if (readingError) {
        // The port is named: a technician with two balances, or a wrong port, sees which one.
        if (_errorLbl)
            _errorLbl->setText(_readingErrorText.endsWith(QLatin1Char(':'))
                                   ? _readingErrorText + QLatin1Char(' ') + _settings.port
                                   : _readingErrorText + QStringLiteral(" (") + _settings.port +
                                         QLatin1Char(')'));
        // A reading error is left on the label when a valid value follows, because only the
        // out-of-range text is cleared then.
        _labelShowsOutOfRange = false;
        return;
    }
    const WeightFieldUpdate update = weightFieldUpdateFor(data, _decimalSeparator);
    if (update.outOfRange) {
        if (_errorLbl)
            _errorLbl->setText(_outOfRangeText);
        _labelShowsOutOfRange = true;
        return;
    }
    // With no text in the update, the field and the label keep what they show.
    if (update.text && _edit) {
        if (_labelShowsOutOfRange && _errorLbl)
            _errorLbl->setText(QString());
        _labelShowsOutOfRange = false;
        _edit->setText(*update.text);
        _edit->setTag(update.tag);
    }
}
