// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/UserSession.h"

#include "app/IdleWatch.h"
#include "store/AuditTrail.h"

#include <cmath>

// Everyone may weigh, supervisors and administrators may also edit the archive and review the
// audit trail, and only administrators may change settings.
bool roleMay(UserRole role, Permission permission) {
    switch (permission) {
    case Permission::Weigh:
        return true;
    case Permission::EditArchive:
    case Permission::ReviewAuditTrail:
        return role == UserRole::Supervisor || role == UserRole::Administrator;
    case Permission::ChangeSettings:
        break;
    }
    return role == UserRole::Administrator;
}

UserSession::UserSession(QObject *parent)
    : QObject(parent)
    , _idleWatch(new IdleWatch(this)) {
    // When the idle time runs out, the session locks.
    connect(_idleWatch, &IdleWatch::idle, this, &UserSession::lock);
    useOperatingSystemUser();
}

void UserSession::configure(bool userListOn, double idleMinutes) {
    _userListOn = userListOn;
    // Minutes become milliseconds, so 2.5 minutes is 150000. Without a user list the idle time is
    // 0, so the session never locks.
    _idleWatch->setIdleTime(userListOn ? std::llround(idleMinutes * 60000.0) : 0);
}

// Unlocks as administrator and stops the idle watch, since nobody can sign in again after a lock
// without a user list.
void UserSession::useOperatingSystemUser() {
    _userName = currentUserContext().user;
    _role = UserRole::Administrator;
    _locked = false;
    _idleWatch->stop();
    emit changed();
}

void UserSession::signIn(const QString &name, UserRole role) {
    _userName = name;
    _role = role;
    _locked = false;
    _idleWatch->start();
    emit changed();
}

void UserSession::lock() {
    // A second lock emits nothing, so listeners see each lock once.
    if (_locked)
        return;
    _locked = true;
    _idleWatch->stop();
    emit changed();
}
