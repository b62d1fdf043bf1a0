// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's users: who works (the status bar says it), what the role allows (commands it
// does not allow are disabled, not hidden), the sign-in at start and after the idle time, and
// the administrators' users window.
//
// While the window is locked its grids and ribbon give way to a plain page, so nothing of the
// measurements can be read behind the sign-in window. A weighing window that is open stays as it
// is and keeps showing the balance, but saves nothing until someone has signed in again; what it
// saves then is recorded under the one who signed in.
#include "app/FaultList.h"
#include "app/GridNavigator.h"
#include "app/GridTableView.h"
#include "app/IdleWatch.h"
#include "app/MainWindow.h"
#include "app/MethodsWindow.h"
#include "app/Ribbon.h"
#include "app/RibbonIcons.h"
#include "app/SignInDialog.h"
#include "app/UserSession.h"
#include "app/UsersWindow.h"
#include "dialogs/WeighingDialog.h"
#include "store/DataSetModel.h"
#include "store/MeasurementStore.h"
#include "support/GeneralError.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

void MainWindow::createUserCommands() {
    usersAction = makeAction("acUsers", RibbonIcons::ImageUsers);
    connect(usersAction, &QAction::triggered, this, [this] {
        runGuarded([this] { showUsersWindow(); });
        takeBackFocus();
    });
    methodsAction = makeAction("acMethods", RibbonIcons::ImageMethods);
    connect(methodsAction, &QAction::triggered, this, [this] {
        runGuarded([this] { showMethodsWindow(); });
        takeBackFocus();
    });
    session = new UserSession(this);
    connect(session, &UserSession::changed, this, &MainWindow::applySession);
}

void MainWindow::createUserPanel() {
    userPanel = new QLabel(statusBar());
    userPanel->setObjectName(QStringLiteral("userPanel"));
    // First, where it is seen at once; the faults beside it take the width that is left.
    statusBar()->insertWidget(0, userPanel);

    lockPage = new QWidget;
    lockPage->setObjectName(QStringLiteral("lockPage"));
    auto *layout = new QVBoxLayout(lockPage);
    auto *label = new QLabel(lockPage);
    label->setObjectName(QStringLiteral("lockLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    gridPages->addWidget(lockPage);
    applySession();
}

QString MainWindow::roleText(UserRole role) const {
    return languageText(QStringLiteral("strUSERS_ROLES"))
        .split(QLatin1Char('|'))
        .value(int(role), userRoleName(role));
}

void MainWindow::startSession() {
    const bool userList = _config && _config->getUserListOn();
    session->configure(userList, _config ? _config->getIdleMinutes() : IConfig::kDefaultIdleMinutes);
    if (!userList) {
        session->useOperatingSystemUser();
        return;
    }
    // Locked until the first sign-in; the window asks once it is on screen.
    session->lock();
}

void MainWindow::applySession() {
    if (!lockPage)
        return;
    const bool locked = session->locked();
    // Nothing the role does not allow, and nothing at all while locked.
    for (QAction *action : std::as_const(actionList))
        action->setEnabled(!locked);
    for (QAction *action : {balanceSetupAction, layoutAction, usersAction})
        action->setEnabled(session->may(Permission::ChangeSettings));
    methodsAction->setEnabled(session->may(Permission::EditArchive));
    exitAction->setEnabled(true);
    if (_store) {
        _store->archiveModel()->setReadOnly(!session->may(Permission::EditArchive));
        archiveNavigator->updateButtons();
    }
    WeighingDialog::holdBalanceSaves(locked);
    if (locked)
        closeWindowsBehindLock();

    if (locked && gridPages->currentWidget() != lockPage) {
        _pageBeforeLock = gridPages->currentWidget();
        gridPages->setCurrentWidget(lockPage);
        ribbon->hide();
        faultList->hide();
    } else if (!locked && gridPages->currentWidget() == lockPage) {
        gridPages->setCurrentWidget(_pageBeforeLock ? _pageBeforeLock : activeView);
        ribbon->show();
        faultList->show();
    }
    lockPage->findChild<QLabel *>(QStringLiteral("lockLabel"))
        ->setText(languageText(QStringLiteral("strLOCKED_PAGE")));
    userPanel->setText(locked ? QString()
                              : languageText(QStringLiteral("strSTATUS_USER"))
                                    .arg(session->userName(), roleText(session->role())));
    // The status bar sizes its widgets when they are added; taken out and put back, the name
    // gets the width it needs.
    statusBar()->removeWidget(userPanel);
    statusBar()->insertWidget(0, userPanel);
    userPanel->setVisible(!userPanel->text().isEmpty());
    if (locked && !_signingIn && isVisible())
        QTimer::singleShot(0, this, [this] { runGuarded([this] { signIn(); }); });
}

void MainWindow::closeWindowsBehindLock() {
    // Whatever another window shows or would change (the archive's preview, the History, the
    // balance setup, the layout designer) goes with the lock, so the next person sees it only
    // after signing in, with their own role. An open weighing stays: its saves wait for the
    // sign-in. Asked questions close as cancelled, so nothing is changed by closing them.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window == this || !window->isVisible() || qobject_cast<WeighingDialog *>(window) ||
            qobject_cast<SignInDialog *>(window))
            continue;
        if (auto *dialog = qobject_cast<QDialog *>(window))
            dialog->reject();
        else
            window->close();
    }
}

void MainWindow::signIn() {
    if (_signingIn || !session->locked())
        return;
    _signingIn = true;
    const auto done = qScopeGuard([this] { _signingIn = false; });
    const auto database = [this] {
        if (!_store)
            throw Exception(languageText(QStringLiteral("strSIGN_IN_NO_DATABASE")));
        return _store->connection().database();
    };
    SignInDialog dialog(
        [&](const QString &name, const QString &password) {
            const QSqlDatabase db = database();
            if (!UserDirectory::keptIn(db))
                throw Exception(languageText(QStringLiteral("strNO_USER_LIST")));
            const UserDirectory users(db);
            const std::optional<UserRole> role = users.check(name, password);
            if (!role && users.empty())
                throw Exception(languageText(QStringLiteral("strSIGN_IN_NO_USERS")));
            return role;
        },
        [&](const QString &name) {
            // Who sat at the workstation's account tried the name; the password stays unsaid.
            recordAuditEvent(database(), currentUserContext(), QStringLiteral("sign-in-failed"),
                             QStringLiteral("name"), QVariant(), name);
        },
        [this](const QString &key) { return languageText(key); }, this);
    if (!session->userName().isEmpty() && _everSignedIn)
        dialog.setNotice(languageText(QStringLiteral("strSIGN_IN_LOCKED"))
                             .arg(session->idleWatch()->idleTime() / 60000)
                             .arg(session->userName()));
    if (showSignIn)
        showSignIn(dialog);
    else
        dialog.exec();
    if (dialog.result() != QDialog::Accepted) {
        // "Beenden": the program ends as by its exit command.
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    AuditContext who = currentUserContext();
    who.user = dialog.userName();
    _store->connection().setAuditUser(who);
    recordAuditEvent(database(), who, QStringLiteral("sign-in"));
    _everSignedIn = true;
    session->signIn(dialog.userName(), dialog.role());
}

void MainWindow::showUsersWindow() {
    if (!_store || !session->may(Permission::ChangeSettings))
        return;
    if (!UserDirectory::keptIn(_store->connection().database()))
        throw Exception(languageText(QStringLiteral("strNO_USER_LIST")));
    AuditContext who = currentUserContext();
    who.user = session->userName();
    UsersWindow window(
        UserDirectory(_store->connection().database(), who),
        [this](const QString &key) { return languageText(key); }, this);
    if (showUsers)
        showUsers(window);
    else
        window.exec();
}

void MainWindow::showMethodsWindow() {
    if (!_store || !session->may(Permission::EditArchive))
        return;
    if (!_store->databaseKeepsMethods())
        throw Exception(languageText(QStringLiteral("strNO_METHOD_LIST")));
    AuditContext who = currentUserContext();
    who.user = session->userName();
    MethodsWindow window(
        MethodCatalog(_store->connection().database(), who),
        [this](const QString &key) { return languageText(key); },
        [this](const QString &key) { return _store->languageLink->textOrDefault(key); }, this);
    // The wet-weight window offers what was just saved.
    connect(&window, &MethodsWindow::methodsChanged, this,
            [this] { runGuarded([this] { _store->refreshMethods(); }); });
    if (showMethods)
        showMethods(window);
    else
        window.exec();
}
