// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/UsersWindow.h"

#include "support/Exceptions.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order of the role combo's entries; each entry's data is the role's integer value.
const UserRole kRoles[] = {UserRole::Technician, UserRole::Supervisor, UserRole::Administrator};

} // namespace

UsersWindow::UsersWindow(UserDirectory directory, Texts texts, QWidget *parent)
    : QDialog(parent)
    , _directory(std::move(directory))
    , _texts(std::move(texts)) {
    setObjectName(QStringLiteral("Users"));
    setWindowTitle(_texts(QStringLiteral("strUSERS_TITLE")));

    // Four columns, filled by `showUsers`: name, role, state and the time of the last change. The
    // header labels come from a single text split at '|'.
    table = new QTableWidget(0, 4, this);
    table->setHorizontalHeaderLabels(_texts(QStringLiteral("strUSERS_COLUMNS")).split(QLatin1Char('|')));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    // Choosing a row copies its name and role into the fields below.
    connect(table, &QTableWidget::itemSelectionChanged, this, &UsersWindow::rowChosen);

    nameEdit = new QLineEdit(this);
    // The field refuses names longer than the directory accepts, so an invalid name refusal is
    // left mostly for other faults.
    nameEdit->setMaxLength(UserDirectory::kMaxNameLength);
    roleCombo = new QComboBox(this);
    for (UserRole role : kRoles)
        roleCombo->addItem(roleText(role), int(role));
    passwordEdit = new QLineEdit(this);
    passwordEdit->setEchoMode(QLineEdit::Password);
    repeatEdit = new QLineEdit(this);
    repeatEdit->setEchoMode(QLineEdit::Password);
    auto *fields = new QFormLayout;
    fields->addRow(_texts(QStringLiteral("strSIGN_IN_NAME")), nameEdit);
    fields->addRow(_texts(QStringLiteral("strUSERS_ROLE")), roleCombo);
    fields->addRow(_texts(QStringLiteral("strSIGN_IN_PASSWORD")), passwordEdit);
    fields->addRow(_texts(QStringLiteral("strUSERS_REPEAT")), repeatEdit);

    addButton = new QPushButton(_texts(QStringLiteral("strUSERS_ADD")), this);
    passwordButton = new QPushButton(_texts(QStringLiteral("strUSERS_SET_PASSWORD")), this);
    roleButton = new QPushButton(_texts(QStringLiteral("strUSERS_SET_ROLE")), this);
    disableButton = new QPushButton(_texts(QStringLiteral("strUSERS_DISABLE")), this);
    connect(addButton, &QPushButton::clicked, this, &UsersWindow::addUser);
    connect(passwordButton, &QPushButton::clicked, this, &UsersWindow::setPassword);
    connect(roleButton, &QPushButton::clicked, this, &UsersWindow::setRole);
    connect(disableButton, &QPushButton::clicked, this, &UsersWindow::toggleDisabled);
    auto *actions = new QHBoxLayout;
    for (QPushButton *button : {addButton, passwordButton, roleButton, disableButton}) {
        // Turning auto default off keeps Enter in a field from pressing one of these buttons as
        // the dialog's default.
        button->setAutoDefault(false);
        actions->addWidget(button);
    }

    messageLabel = new QLabel(this);
    messageLabel->setObjectName(QStringLiteral("usersMessage"));
    messageLabel->setWordWrap(true);

    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(_texts(QStringLiteral("strUSERS_CLOSE")));
    // Closing only rejects the dialog; every change has already gone to the directory.
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(table, 1);
    layout->addLayout(fields);
    layout->addLayout(actions);
    layout->addWidget(messageLabel);
    layout->addWidget(close);
    // The window opens about 90 average characters wide and 30 text lines high, so it scales with
    // the font.
    resize(fontMetrics().averageCharWidth() * 90, fontMetrics().height() * 30);
    // An empty step with an empty message only clears the message and fills the table, through the
    // second half of `change`.
    change([] {}, QString());
}

QString UsersWindow::roleText(UserRole role) const {
    // The role's integer value indexes the '|'-separated list. When the list has too few entries,
    // `value` falls back to `userRoleName`.
    return _texts(QStringLiteral("strUSERS_ROLES"))
        .split(QLatin1Char('|'))
        .value(int(role), userRoleName(role));
}

void UsersWindow::showUsers() {
    // `_shown` keeps the accounts in the table's row order. `rowChosen` reads it by row, and
    // `toggleDisabled` reads it by name.
    _shown = _directory.list();
    table->setRowCount(int(_shown.size()));
    for (int row = 0; row < _shown.size(); ++row) {
        const UserAccount &account = _shown[row];
        const QStringList cells{account.name, roleText(account.role),
                                _texts(account.disabled ? QStringLiteral("strUSERS_DISABLED")
                                                        : QStringLiteral("strUSERS_ENABLED")),
                                account.changedAt};
        for (int column = 0; column < cells.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    table->resizeColumnsToContents();
}

void UsersWindow::rowChosen() {
    const int row = table->currentRow();
    // `currentRow` is -1 when nothing is chosen. This check also guards against a row past the
    // list.
    if (row < 0 || row >= _shown.size())
        return;
    const UserAccount &account = _shown[row];
    nameEdit->setText(account.name);
    // If the role is not among the combo's items, `findData` gives -1 and the combo shows no role.
    roleCombo->setCurrentIndex(roleCombo->findData(int(account.role)));
    disableButton->setText(
        _texts(account.disabled ? QStringLiteral("strUSERS_ENABLE") : QStringLiteral("strUSERS_DISABLE")));
}

std::optional<QString> UsersWindow::typedPassword() {
    const QString password = passwordEdit->text();
    const bool same = password == repeatEdit->text();
    // Both fields are cleared whether or not they match, so no typed password stays in the window.
    passwordEdit->clear();
    repeatEdit->clear();
    if (!same) {
        messageLabel->setText(_texts(QStringLiteral("strUSERS_PASSWORDS_DIFFER")));
        return std::nullopt;
    }
    // An empty password passes here; the directory refuses it with an empty password error.
    return password;
}

// The `done` message is shown only when the step returns without throwing; otherwise the refusal
// or failure replaces it.
void UsersWindow::change(const std::function<void()> &step, const QString &done) {
    try {
        step();
        messageLabel->setText(done);
    } catch (const UserDirectoryError &refused) {
        switch (refused.reason()) {
        case UserDirectoryError::Reason::InvalidName:
            messageLabel->setText(
                _texts(QStringLiteral("strUSERS_INVALID_NAME")).arg(UserDirectory::kMaxNameLength));
            break;
        case UserDirectoryError::Reason::NameTaken:
            messageLabel->setText(_texts(QStringLiteral("strUSERS_NAME_TAKEN")).arg(refused.name()));
            break;
        case UserDirectoryError::Reason::UnknownUser:
            messageLabel->setText(_texts(QStringLiteral("strUSERS_UNKNOWN")).arg(refused.name()));
            break;
        case UserDirectoryError::Reason::EmptyPassword:
            messageLabel->setText(_texts(QStringLiteral("strUSERS_EMPTY_PASSWORD")));
            break;
        }
    } catch (const Exception &failed) {
        messageLabel->setText(failed.message());
    }
    // The list is read again even after a refusal, so the table always shows what the directory
    // holds.
    try {
        // The name is read before `showUsers`, because `selectRow` triggers `rowChosen`, which
        // overwrites the name and role fields with the stored row.
        const QString chosen = nameEdit->text();
        showUsers();
        // If no row has the typed name, for example after a refused add, nothing is selected.
        for (int row = 0; row < _shown.size(); ++row)
            if (_shown[row].name == chosen)
                table->selectRow(row);
    } catch (const Exception &failed) {
        // A failure to read the list is shown in place of the step's message.
        messageLabel->setText(failed.message());
    }
}

void UsersWindow::addUser() {
    // On a mismatch, `addUser` returns before the directory is touched; the message was already
    // set by `typedPassword`.
    const std::optional<QString> password = typedPassword();
    if (!password)
        return;
    const QString name = nameEdit->text();
    const auto role = static_cast<UserRole>(roleCombo->currentData().toInt());
    // The lambda captures locals by reference, which holds because `change` calls it before
    // returning.
    change([&] { _directory.add(name, role, *password); },
           _texts(QStringLiteral("strUSERS_ADDED")).arg(name));
}

void UsersWindow::setPassword() {
    const std::optional<QString> password = typedPassword();
    if (!password)
        return;
    const QString name = nameEdit->text();
    // The password fields were already cleared, so a refused password must be typed again.
    change([&] { _directory.setPassword(name, *password); },
           _texts(QStringLiteral("strUSERS_PASSWORD_SET")).arg(name));
}

void UsersWindow::setRole() {
    const QString name = nameEdit->text();
    // Only the role is sent; the password and disabled state stay as stored.
    const auto role = static_cast<UserRole>(roleCombo->currentData().toInt());
    change([&] { _directory.setRole(name, role); }, _texts(QStringLiteral("strUSERS_ROLE_SET")).arg(name));
}

void UsersWindow::toggleDisabled() {
    const QString name = nameEdit->text();
    // A name not in the shown list is treated as enabled, so the step tries to disable it and the
    // directory decides whether the user exists.
    bool disable = true;
    for (const UserAccount &account : std::as_const(_shown))
        if (account.name == name)
            disable = !account.disabled;
    // The success text follows the direction chosen above, so it says disabled or enabled.
    change(
        [&] { _directory.setDisabled(name, disable); },
        _texts(disable ? QStringLiteral("strUSERS_DISABLED_DONE") : QStringLiteral("strUSERS_ENABLED_DONE"))
            .arg(name));
}
