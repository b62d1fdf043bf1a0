// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/EntryDialog.h"

#include <memory>
#include <optional>

class QLabel;
class QTimer;
class QColor;
class QLineEdit;
class BalanceLink;
class LinkedTextContainer;
class MeasurementStore;
struct BalanceReading;
struct WeightOrigin;

// What the three weighing windows share: a link to the balance whose typed readings the window
// shows in valueEdit (a stable one as it is, a moving one greyed, anything else as a label), a
// red error label, a save that starts by itself once a stable reading has arrived (the 100 ms
// timer takes up a save that a condition held back), and the reading of a typed weight under the
// user's regional settings. A weight from the balance is saved as the balance's number; the field
// only displays it.
//
// What they decide alike: a weight typed by hand stays until the field is emptied (the balance's
// readings no longer replace it, and only Enter or "Speichern" saves it); a weight below the
// window's minimum (an empty balance, a dish without its sample) is never saved by itself, the
// window says so and waits for a real load, and saving it by hand asks first; Esc cancels; the
// header names the dish, its sample and the step in large letters.
class WeighingDialog : public EntryDialog {
    Q_OBJECT

public:
    // valueEdit's mark while it shows a balance value that still moves (greyed, never saved).
    static constexpr const char *kUnstableProperty = "Unstable";

    WeighingDialog(MeasurementStore *store, QWidget *parent);
    // Stops the reader and waits for it before the window's controls go.
    ~WeighingDialog() override;

    // A closed window stops reading at once and frees the balance's port: the next weighing may
    // open before this window's exec() has returned (a scan that arrives while it shows its
    // results), and two readers on one port would share its lines.
    void done(int result) override;

    QLabel *errorLabel;
    QTimer *saveTimer;
    // The header above the weight: which dish (and sample), and which step.
    QLabel *dishLabel;
    QLabel *stepLabel;

    // True once the user has typed into the weight, until the field is emptied again.
    bool weightTypedByHand() const { return _typedByHand; }
    // Whether a balance reading may replace the weight field now.
    bool takesBalanceValues() const { return !_typedByHand && !_closing; }

    // The link to the balance, while the window is shown (for tests and diagnostics).
    BalanceLink *balanceLink() const { return _balance.get(); }
    // A balance text ("strBALANCE_UNSTABLE") in the window's language, from the section the
    // weighing windows share; an older language file that keeps it in the window's own section
    // still counts.
    QString balanceText(const QString &key) const;

protected:
    // The showing steps of a weighing window: base texts, the link to the balance, then the
    // window's own texts and focus (applyTexts), then the link starts.
    void firstShow() override;
    virtual void applyTexts() = 0;
    // At a stable reading and every tick: a fresh balance weight is saved unless a save is under
    // way or it lies below the window's minimum.
    virtual void saveTimerTick();

public:
    // While the program is locked for a sign-in, a stable reading is shown but not saved; the
    // save follows once someone has signed in again.
    static void holdBalanceSaves(bool hold);
    static bool balanceSavesHeld();

protected:
    // Why `weight` is too little to be what the technician means (an empty text: it is not), as
    // the label says it while the window waits, and as the question asks before a save by hand.
    struct BelowMinimum {
        QString label;
        QString question;
        // Not even by hand: the weight cannot be right (a sample that would weigh nothing).
        bool refused = false;
    };
    virtual BelowMinimum belowMinimum(double weight) const = 0;
    // Less than config.ini's minimum empty weight: no dish on the balance. Empty where it is not.
    BelowMinimum belowEmptyDishMinimum(double weight) const;
    // A fresh balance weight below the minimum: the label says so (and the first such refusal of
    // the window is reported), the value counts as handled and the window waits. True if it was.
    bool refusedBelowMinimum();
    // A save by hand of a weight below the minimum asks first (or, where it cannot be right, says
    // so); No ends the save silently with the weight selected for another try.
    void confirmBelowMinimum(double weight);
    // The store keeps a weight that is recorded already (AlreadyRecorded): the window asks the
    // technician whether to replace it, and saves again only after Yes.
    static bool confirmReplaceRecorded();
    // Where the weight to save came from, with the balance's serial number.
    WeightOrigin weightOrigin() const;

    // The header's texts: the dish (with its sample when it has one) and the step.
    void showHeader(const QString &dishText, const QString &stepText);
    // The dish as the header names it, from the window's "Schale %1" and "Schale %1 · Probe %2".
    QString dishText(const QString &dishFormat, const QString &dishSampleFormat) const;
    // A weight as the windows show it, "#0.000" with the regional decimal separator.
    static QString weightText(double grams);

    // The window stays for `ms` milliseconds to show what it did, then closes with OK; a key
    // pressed meanwhile closes it at once and goes on to the main window (the next scan).
    void closeAfterMoment(int ms);

    void keyPressEvent(QKeyEvent *event) override;

    // Runs the save inside the error guard with the save flag set, so that no timer tick starts a
    // second save while this one, or one of its message boxes, is open.
    void saveRequested() override;

    // A stable balance reading is shown that no save has handled yet.
    bool weightIsFresh() const;
    // True while valueEdit shows a moving balance value.
    bool weightIsUnstable() const;
    // valueEdit read as a number under the user's regional settings (no thousands separators, so
    // "12.345" in German is no weight of twelve kilograms); nothing if it is not a finite number.
    std::optional<double> enteredWeight() const;
    // The weight to save: the balance's number while valueEdit shows its stable reading, otherwise
    // valueEdit as a weight a balance can give, and not a moving balance value (the window then
    // says the balance has not settled). Otherwise the window says why (`notANumberText`, or that
    // the weight is beyond any balance), puts the focus back on the weight and the save ends
    // silently.
    double weightToSave(const QString &notANumberText);

    // Set while a save of the window runs, including its message boxes and questions.
    bool _saving = false;
    // The weight text of the last save that left the window open; it does not count as fresh.
    QString _handledWeight;
    // A value below the minimum has been reported (once per window).
    bool _belowMinimumReported = false;
    bool _typedByHand = false;
    // The window shows what it did and closes shortly: it takes no more readings.
    bool _closing = false;

    MeasurementStore *_store;

private:
    void showBalanceReading(const BalanceReading &reading);
    void showBalanceFailure(const QString &port);
    void showReadingLabel(const QString &text);
    // The weight valueEdit shows: the balance's number while it shows its stable reading,
    // otherwise the text read as a number.
    std::optional<double> shownWeight() const;

    LinkedTextContainer *_balanceTexts;
    std::unique_ptr<BalanceLink> _balance;
    // The stable reading valueEdit shows: the balance's number and the text it is shown as.
    std::optional<double> _balanceWeight;
    // The last stable readings, newest last (see showBalanceReading).
    QList<double> _recentStableWeights;
    QString _balanceText;
    bool _labelShowsReading = false; // errorLabel tells why the last line gave no weight
};

// Sets a flag for the lifetime of the guard.
class FlagGuard {
public:
    explicit FlagGuard(bool &flag)
        : _flag(flag) {
        _flag = true;
    }
    ~FlagGuard() { _flag = false; }
    FlagGuard(const FlagGuard &) = delete;
    FlagGuard &operator=(const FlagGuard &) = delete;

private:
    bool &_flag;
};

// The text colour of a value that still moves: halfway from the field's own colour to its
// background, so it is plainly fainter than a stable value in the field's (grey) text.
QColor unstableTextColor(const QColor &own, const QColor &background);

// Marks a weight field's value as still moving (kUnstableProperty, in unstableTextColor, so no
// save takes it) or as stable again (the field's own text colour back).
void markUnstable(QLineEdit *edit, bool unstable);
