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

// What the three weighing windows share: a link to the balance whose typed readings the window
// shows in valueEdit (a stable one as it is, a moving one greyed, anything else as a label), a
// red error label, a save that starts by itself once a stable reading has arrived (the 100 ms
// timer takes up a save that a condition held back), and the reading of a typed weight under the
// user's regional settings. A weight from the balance is saved as the balance's number; the field
// only displays it.
class WeighingDialog : public EntryDialog {
    Q_OBJECT

public:
    // valueEdit's mark while it shows a balance value that still moves (greyed, never saved).
    static constexpr const char *kUnstableProperty = "Unstable";

    WeighingDialog(MeasurementStore *store, QWidget *parent);
    // Stops the reader and waits for it before the window's controls go.
    ~WeighingDialog() override;

    QLabel *errorLabel;
    QTimer *saveTimer;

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
    // way.
    virtual void saveTimerTick();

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

    MeasurementStore *_store;

private:
    void showBalanceReading(const BalanceReading &reading);
    void showBalanceFailure(const QString &port);
    void showReadingLabel(const QString &text);

    LinkedTextContainer *_balanceTexts;
    std::unique_ptr<BalanceLink> _balance;
    // The stable reading valueEdit shows: the balance's number and the text it is shown as.
    std::optional<double> _balanceWeight;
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
