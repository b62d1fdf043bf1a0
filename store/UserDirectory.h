// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/AuditTrail.h"
#include "support/Exceptions.h"

#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

// What a signed-in user may do. Each role may do all that the ones before it may.
enum class UserRole {
    // Weighs, edits the notes of active measurements.
    Technician,
    // Also edits and deletes finished measurements in the archive.
    Supervisor,
    // Also manages users and changes the settings.
    Administrator,
};

// The role's name as stored and typed ("technician", "supervisor", "administrator").
QString userRoleName(UserRole role);
std::optional<UserRole> userRoleFromName(const QString &name);

// One row of the user list, without anything of its password.
struct UserAccount {
    QString name;
    UserRole role = UserRole::Technician;
    bool disabled = false;
    // UTC, as "2026-12-14T10:00:00.000Z".
    QString createdAt;
    QString changedAt;
};

// A change of the user list the directory refuses; the caller words it in the user's language.
class UserDirectoryError : public Exception {
public:
    enum class Reason {
        // Empty, longer than kMaxNameLength, a control character, blanks at either end.
        InvalidName,
        NameTaken,
        UnknownUser,
        EmptyPassword,
    };
    UserDirectoryError(Reason reason, const QString &name);
    Reason reason() const noexcept { return _reason; }
    const QString &name() const noexcept { return _name; }

private:
    Reason _reason;
    QString _name;
};

// The user list of table Users: who may sign in, with which password and role. Passwords are
// kept only as a salted PBKDF2-SHA256 hash with the row's own iteration count; they are never
// read back, logged or put into a message. Every change writes an audit row (actions "user-add",
// "user-disable", "user-enable", "user-password", "user-role"; the field names the user) in the
// change's own transaction, made by `actor`.
class UserDirectory {
public:
    static constexpr int kMaxNameLength = 64;
    // Slow enough that guessing is expensive, quick enough for a sign-in (about a tenth of a
    // second on a laboratory PC).
    static constexpr int kDefaultIterations = 100000;

    explicit UserDirectory(QSqlDatabase db, AuditContext actor = currentUserContext());

    // Whether `db` has a user list: every database of Quarvel's schema does; an Access file used
    // as it is only where someone made table Users there.
    static bool keptIn(const QSqlDatabase &db);

    // Fewer iterations for new hashes (tests); stored hashes keep their own.
    void setIterations(int iterations) { _iterations = iterations; }

    // Raise UserDirectoryError for what the list refuses and DatabaseError when the database
    // fails; nothing is changed then.
    void add(const QString &name, UserRole role, const QString &password);
    void setDisabled(const QString &name, bool disabled);
    void setPassword(const QString &name, const QString &password);
    void setRole(const QString &name, UserRole role);

    // Ordered by name. Raises DatabaseError.
    QVector<UserAccount> list() const;
    // Whether the list holds anyone (a user list switched on with nobody in it cannot be used).
    bool empty() const;

    // The role of an enabled user whose password is `password`; nothing otherwise (an unknown
    // name, a disabled user and a wrong password are told apart by nobody). Raises DatabaseError.
    std::optional<UserRole> check(const QString &name, const QString &password) const;

    // Whether `name` is one the list accepts.
    static bool validName(const QString &name);

private:
    struct StoredUser {
        qint64 id = 0;
        UserRole role = UserRole::Technician;
        bool disabled = false;
    };
    std::optional<StoredUser> find(const QString &name) const;
    // Runs `change` and the audit row it leaves in one transaction.
    void changeAudited(const std::function<void()> &change, const QString &action, const QString &name,
                       const QString &oldValue, const QString &newValue);
    void update(qint64 id, const QString &assignments, const QVariantList &values);

    QSqlDatabase _db;
    AuditContext _actor;
    int _iterations = kDefaultIterations;
};

// PBKDF2-SHA256 of `password` (UTF-8) with `salt`, 32 bytes.
QByteArray passwordHash(const QString &password, const QByteArray &salt, int iterations);
