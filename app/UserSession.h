// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/UserDirectory.h"

#include <QObject>
#include <QString>

class IdleWatch;

// What a command needs the role to allow.
enum class Permission {
    // New, wet, dry, weighing again, additional data of an active measurement.
    Weigh,
    // Changing and deleting finished measurements in the archive.
    EditArchive,
    // Recording in the audit trail that its rows were reviewed.
    ReviewAuditTrail,
    // The users window, the balance setup and the print layout designer: what every workstation
    // of the laboratory shares.
    ChangeSettings,
};

// Each role may do what the role below it may, and more.
bool roleMay(UserRole role, Permission permission);

// Who works at the program: without a user list the computer's user as administrator; with one
// the person signed in, and nobody while the window is locked. It watches for the idle time.
class UserSession : public QObject {
    Q_OBJECT

public:
    explicit UserSession(QObject *parent = nullptr);

    // config.ini's choice; the idle time in minutes (0 never locks).
    void configure(bool userListOn, double idleMinutes);
    bool userListOn() const { return _userListOn; }

    // Without a user list: the operating system's user, as administrator.
    void useOperatingSystemUser();
    // With one: `name` is signed in; the window is unlocked and the idle time counts afresh.
    void signIn(const QString &name, UserRole role);
    // The window locks until the next sign-in.
    void lock();

    bool locked() const { return _locked; }
    const QString &userName() const { return _userName; }
    UserRole role() const { return _role; }
    // Whether the one working now may; nobody may do anything while locked.
    bool may(Permission permission) const { return !_locked && roleMay(_role, permission); }

    IdleWatch *idleWatch() const { return _idleWatch; }

signals:
    // Signed in, locked, or the user changed.
    void changed();

private:
    IdleWatch *_idleWatch;
    bool _userListOn = false;
    bool _locked = false;
    QString _userName;
    UserRole _role = UserRole::Administrator;
};
