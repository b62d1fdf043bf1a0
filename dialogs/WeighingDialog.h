// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/EntryDialog.h"

#include <memory>
#include <optional>

class QLabel;
class QTimer;
class QColor;
class QLineEdit;
class BalanceReader;
class MeasurementStore;

// What the three weighing windows share: a balance reader writing fresh weights into valueEdit
// (marking it with Tag 99), a red error label, a 100 ms timer that saves by itself once a fresh
// weight has arrived, and the reading of the weight under the user's regional settings.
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

    // The reader, while the window is shown (for tests and diagnostics).
    BalanceReader *dataThread() const { return _dataThread.get(); }

protected:
    // The showing steps of a weighing window: base texts, the reader on valueEdit and errorLabel,
    // then the window's own texts and focus (applyTexts), then the reader starts.
    void firstShow() override;
    virtual void applyTexts() = 0;
    // Every tick: a fresh balance weight is saved unless a save is under way.
    virtual void saveTimerTick();

    // Runs the save inside the error guard with the save flag set, so that no timer tick starts a
    // second save while this one, or one of its message boxes, is open.
    void saveRequested() override;

    bool weightIsFresh() const;
    // True while valueEdit shows a moving balance value.
    bool weightIsUnstable() const;
    // valueEdit read as a number under the user's regional settings (no thousands separators, so
    // "12.345" in German is no weight of twelve kilograms); nothing if it is not a finite number.
    std::optional<double> enteredWeight() const;
    // The weight to save: valueEdit as a weight a balance can give, and not a moving balance value
    // (the window then says the balance has not settled). Otherwise the window says why
    // (`notANumberText`, or that the weight is beyond any balance), puts the focus back on the
    // weight and the save ends silently.
    double weightToSave(const QString &notANumberText);

    // Set while a save of the window runs, including its message boxes and questions.
    bool _saving = false;
    // The weight text of the last save that left the window open; it does not count as fresh.
    QString _handledWeight;

    MeasurementStore *_store;

private:
    struct Adapters;
    std::unique_ptr<Adapters> _adapters;
    std::unique_ptr<BalanceReader> _dataThread;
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
