// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/UserDirectory.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The administrators' window of the user list: the users with role and state, and below them
// what to do with the one chosen (or a new one): add, set the password, set the role, disable
// or enable. A refusal is said in the window; the list shows what the database holds after each
// change.
class UsersWindow : public QDialog {
    Q_OBJECT

public:
    using Texts = std::function<QString(const QString &key)>;

    UsersWindow(UserDirectory directory, Texts texts, QWidget *parent = nullptr);

    QTableWidget *table = nullptr;
    QLineEdit *nameEdit = nullptr;
    QComboBox *roleCombo = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QLineEdit *repeatEdit = nullptr;
    QPushButton *addButton = nullptr;
    QPushButton *passwordButton = nullptr;
    QPushButton *roleButton = nullptr;
    QPushButton *disableButton = nullptr;
    QLabel *messageLabel = nullptr;

    void addUser();
    void setPassword();
    void setRole();
    void toggleDisabled();
    // Reads the list again.
    void showUsers();

private:
    void rowChosen();
    // The password typed twice alike, or nothing (and the window says why).
    std::optional<QString> typedPassword();
    // Runs a change; a refusal or a database failure is said in the window.
    void change(const std::function<void()> &step, const QString &done);
    QString roleText(UserRole role) const;

    UserDirectory _directory;
    Texts _texts;
    QVector<UserAccount> _shown;
};
