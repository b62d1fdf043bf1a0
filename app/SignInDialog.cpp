// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SignInDialog.h"

#include "support/Exceptions.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// Doubles from 1 s per further failure and stops at 30 s. For example, 1 failure gives 1000, 3
// give 4000, 5 give 16000, and 6 or more give 32000, which is cut to 30000.
int signInPauseMilliseconds(int failures) {
    constexpr int kFirst = 1000;
    constexpr int kLongest = 30000;
    if (failures <= 0)
        return 0;
    // Doubling stops well before the shift could overflow.
    const int doublings = std::min(failures - 1, 5);
    return std::min(kFirst << doublings, kLongest);
}

SignInDialog::SignInDialog(Check check, RecordFailure recordFailure, Texts texts, QWidget *parent)
    : QDialog(parent)
    , _check(std::move(check))
    , _recordFailure(std::move(recordFailure))
    , _texts(std::move(texts))
    , _pause([this](int milliseconds, std::function<void()> resume) {
        // With the dialog as context object, the timer drops `resume` if the dialog is destroyed
        // before the pause ends.
        QTimer::singleShot(milliseconds, this, std::move(resume));
    }) {
    setObjectName(QStringLiteral("SignIn"));
    setWindowTitle(_texts(QStringLiteral("strSIGN_IN_TITLE")));
    setModal(true);

    noticeLabel = new QLabel(this);
    noticeLabel->setWordWrap(true);
    noticeLabel->hide();
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("signInName"));
    // A name longer than the user list allows cannot be typed.
    nameEdit->setMaxLength(UserDirectory::kMaxNameLength);
    passwordEdit = new QLineEdit(this);
    passwordEdit->setObjectName(QStringLiteral("signInPassword"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    messageLabel = new QLabel(this);
    messageLabel->setObjectName(QStringLiteral("signInMessage"));
    messageLabel->setWordWrap(true);
    messageLabel->setStyleSheet(QStringLiteral("QLabel { color: #A01010; }"));

    auto *fields = new QFormLayout;
    fields->addRow(_texts(QStringLiteral("strSIGN_IN_NAME")), nameEdit);
    fields->addRow(_texts(QStringLiteral("strSIGN_IN_PASSWORD")), passwordEdit);

    auto *buttons = new QDialogButtonBox(this);
    signInButton =
        buttons->addButton(_texts(QStringLiteral("strSIGN_IN_BUTTON")), QDialogButtonBox::AcceptRole);
    signInButton->setDefault(true);
    quitButton = buttons->addButton(_texts(QStringLiteral("strSIGN_IN_QUIT")), QDialogButtonBox::RejectRole);
    connect(signInButton, &QPushButton::clicked, this, &SignInDialog::trySignIn);
    // Calls the base reject directly, past the empty override, so this button is the only way to
    // reject.
    connect(quitButton, &QPushButton::clicked, this, [this] { QDialog::reject(); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(noticeLabel);
    layout->addLayout(fields);
    layout->addWidget(messageLabel);
    layout->addWidget(buttons);
    setMinimumWidth(fontMetrics().averageCharWidth() * 55);
    nameEdit->setFocus();
}

void SignInDialog::setNotice(const QString &notice) {
    noticeLabel->setText(notice);
    // An empty notice hides the label, so it takes no room above the fields.
    noticeLabel->setVisible(!notice.isEmpty());
}

// Esc reaches this slot; doing nothing keeps the window open.
void SignInDialog::reject() {
    // Esc (a scanner's stray key) must not end the program or leave the window unlocked.
}

// The quit button stays enabled, so the program can be left during a pause.
void SignInDialog::setWaiting(bool waiting) {
    _waiting = waiting;
    nameEdit->setEnabled(!waiting);
    passwordEdit->setEnabled(!waiting);
    signInButton->setEnabled(!waiting);
}

void SignInDialog::trySignIn() {
    // trySignIn is public and can be called while the button is disabled, so the pause is also
    // enforced here.
    if (_waiting)
        return;
    const QString name = nameEdit->text();
    const QString password = passwordEdit->text();
    // Enter after the name goes on to the password; no password is no attempt.
    if (password.isEmpty()) {
        passwordEdit->setFocus();
        return;
    }
    // The password leaves the field at once, whatever the outcome.
    passwordEdit->clear();
    std::optional<UserRole> role;
    try {
        // A check that throws counts no failure and starts no pause.
        role = _check(name, password);
    } catch (const Exception &error) {
        // The database cannot be asked: said here, and the window stays for another try.
        messageLabel->setText(error.message());
        return;
    }
    // On success the failure count is left as it is; the window closes with accept().
    if (role) {
        _userName = name;
        _role = *role;
        messageLabel->clear();
        accept();
        return;
    }
    ++_failures;
    const int pause = signInPauseMilliseconds(_failures);
    // The pause is shown in whole seconds, rounded up: 1000 ms shows 1 and 30000 ms shows 30.
    messageLabel->setText(_texts(QStringLiteral("strSIGN_IN_REFUSED")).arg((pause + 999) / 1000));
    try {
        // If the failure cannot be recorded, its error is added under the refusal and the pause
        // still follows.
        _recordFailure(name);
    } catch (const Exception &error) {
        messageLabel->setText(messageLabel->text() + QLatin1Char('\n') + error.message());
    }
    setWaiting(true);
    // Once the pause ends, the fields take input again and the cursor waits in the password field.
    _pause(pause, [this] {
        setWaiting(false);
        passwordEdit->setFocus();
    });
}
