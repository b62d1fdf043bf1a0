// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/UserDirectory.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// How long the sign-in window takes no password after `failures` wrong ones in a row: 1 s, 2 s,
// 4 s, ... up to 30 s, so that guessing by hand gets slow while a typing slip costs a second.
int signInPauseMilliseconds(int failures);

// The sign-in window: name and password of the user list. A wrong password (or an unknown or
// disabled name, which it does not tell apart) is said in the window, recorded through
// `recordFailure` and followed by a pause before the next try. It closes only by a sign-in
// (accepted) or by "Beenden" (rejected); Esc does not close it.
class SignInDialog : public QDialog {
    Q_OBJECT

public:
    using Check = std::function<std::optional<UserRole>(const QString &name, const QString &password)>;
    using RecordFailure = std::function<void(const QString &name)>;
    // Starts the pause after a failure; calls `resume` when it is over. Tests answer at once.
    using Pause = std::function<void(int milliseconds, std::function<void()> resume)>;
    using Texts = std::function<QString(const QString &key)>;

    SignInDialog(Check check, RecordFailure recordFailure, Texts texts, QWidget *parent = nullptr);

    void setPause(Pause pause) { _pause = std::move(pause); }
    // Said above the fields, e.g. that the window was locked after the idle time.
    void setNotice(const QString &notice);

    QLineEdit *nameEdit = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QLabel *noticeLabel = nullptr;
    QLabel *messageLabel = nullptr;
    QPushButton *signInButton = nullptr;
    QPushButton *quitButton = nullptr;

    // After an accepted sign-in: who, with which role.
    const QString &userName() const { return _userName; }
    UserRole role() const { return _role; }
    int failures() const { return _failures; }

    // Checks what is typed, as a click on "Anmelden" does.
    void trySignIn();

public slots:
    void reject() override;

private:
    void setWaiting(bool waiting);

    Check _check;
    RecordFailure _recordFailure;
    Texts _texts;
    Pause _pause;
    QString _userName;
    UserRole _role = UserRole::Technician;
    int _failures = 0;
    bool _waiting = false;
};
