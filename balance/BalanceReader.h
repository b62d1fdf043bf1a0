// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "balance/SerialSettings.h"

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>

class QThread;

// The balance reader of a weighing dialog.
//
// It reads the balance's lines on a thread of its own, takes the number out of each line and puts
// it, formatted "#0.000", into the dialog's weight field, marking the field fresh. It reaches the
// dialog only through the two small interfaces below, always on the user-interface thread, so it
// needs no widgets and is tested without dialogs.
//
// How a weighing dialog uses it:
//
//     // firstShow, after the base firstShow:
//     _dataThread = std::make_unique<BalanceReader>(programFilePath(BalanceReader::comPortFileName),
//                                                 &_weightField, &_errorLabel, this);
//     ... set the captions, put the focus ...
//     _dataThread->Start();
//
//     // saveTimerTick, every 100 ms:
//     if (valueEdit->property("Tag").toInt() == 99 && !_saving) save();
//
//     // the destructor, before the dialog's controls go:
//     _dataThread.reset(); // stops the reader and waits for it; no update comes afterwards
//
// Updates arrive whenever the user-interface thread handles events, modal message boxes included.
//
// where _weightField implements IWeightField over valueEdit and _errorLabel implements IErrorLabel
// over errorLabel, for instance:
//
//     struct WeightField : IWeightField {
//         QLineEdit *edit;
//         void setText(const QString &text) override { edit->setText(text); }
//         void setTag(int tag) override { edit->setProperty("Tag", tag); }
//     };

// The dialog's weight field (valueEdit): a one-line text that carries an integer mark, `Tag`. The
// reader calls these only on the user-interface thread, and only while it exists.
class IWeightField {
public:
    virtual ~IWeightField() = default;
    // Replaces the field's text with a weight formatted "#0.000" (regional decimal separator).
    virtual void setText(const QString &text) = 0;
    // 99 (kFreshWeightTag): the text was just set from a valid balance line; 0: the last line gave no
    // value, or the balance cannot be read. Every update first sets 0; a valid line then sets the
    // text and 99.
    virtual void setTag(int tag) = 0;
    // True while the text is a value that still moves (a stability-aware protocol): the field shows
    // it greyed and the dialog must not save it. Set false again with the next stable value.
    virtual void setUnstable(bool unstable) { (void)unstable; }
};

// The dialog's error label (errorLabel). Set only when the balance cannot be read: the port does not
// open, the settings cannot be loaded, or a read fails (for instance the cable was pulled).
class IErrorLabel {
public:
    virtual ~IErrorLabel() = default;
    virtual void setText(const QString &text) = 0;
};

class BalanceReader : public QObject {
    Q_OBJECT

public:
    // The settings file the weighing dialogs look for in the program directory.
    static const QString comPortFileName;
    // What the error label shows when the balance cannot be read (followed by the port) and when
    // a line carries a number that is no weight; the window gives them in its language.
    static const QString readingErrorText;
    static const QString outOfRangeText;

    // What the error label says about a reading that gives no weight, in the window's language.
    struct ReadingTexts {
        QString unstable;
        QString overload;
        QString underload;
        QString balanceError;
        QString unitRefused;
        QString unreadable;
        QString noAnswer;
    };
    // The built-in German texts.
    static const ReadingTexts builtInReadingTexts;
    // The text for a reading of `status`; empty for a stable one.
    static QString readingText(const ReadingTexts &texts, ReadingStatus status);

    // Builds a suspended reader bound to one dialog: loads the serial settings of `comPortPath`
    // (a missing file keeps the start values). `editField` and `errorLabel` are not owned; they must
    // outlive the reader, or `dialog`, when given, must be the object that owns them: once it is
    // gone no update touches them. Create, start and destroy the reader on the user-interface
    // thread; numbers follow `locale`, by default the user's regional settings.
    BalanceReader(const QString &comPortPath, IWeightField *editField, IErrorLabel *errorLabel,
                  QObject *dialog = nullptr, const QLocale &locale = QLocale());
    // Terminates the reader and waits for it (a few milliseconds); an update still pending is dropped.
    ~BalanceReader() override;

    BalanceReader(const BalanceReader &) = delete;
    BalanceReader &operator=(const BalanceReader &) = delete;

    // The error label's texts in the window's language; before Start.
    void setLabelTexts(const QString &readingError, const QString &outOfRange);
    void setReadingTexts(const ReadingTexts &texts);

    // Opens the port on the reader's thread and begins reading. A reader is started at most once.
    void start();
    // Tells the reader to stop; returns at once. From now on it updates nothing.
    void terminate();
    bool terminated() const;
    // Terminates the reader if necessary and waits until its thread has ended.
    void waitFor();

    // The settings the reader opens the port with.
    const SerialSettings &settings() const { return _settings; }
    // True while the reader waits for the user-interface thread to show a line (diagnostics).
    bool handOffPending() const;

private:
    void run();                                                        // reader thread
    bool handOff(const BalanceReading &reading, bool readingError);    // reader thread: hand off, wait
    void showWeight(const BalanceReading &reading, bool readingError); // user-interface thread
    void showLabel(const QString &text);

    SerialSettings _settings;
    bool _settingsLoaded = false;
    QChar _decimalSeparator;
    IWeightField *_weightField;
    IErrorLabel *_errorLabel;
    QPointer<QObject> _dialog;
    QString _readingErrorText = readingErrorText;
    QString _outOfRangeText = outOfRangeText;
    ReadingTexts _readingTexts = builtInReadingTexts;
    bool _labelShowsReading = false; // the label tells why the last line gave no weight
    bool _boundToDialog;
    std::unique_ptr<QThread> _thread;

    // The hand-off: the reader posts showWeight to this object's thread and waits until it has run
    // or the reader is told to terminate. Terminating wakes the reader, so the user-interface thread
    // never waits for a reader that waits for it.
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    bool _terminated = false;
    bool _pending = false;
    quint64 _handOffSerial = 0;
};
