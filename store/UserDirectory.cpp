// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/UserDirectory.h"

#include "store/Schema.h"
#include "store/SchemaScript.h"
#include "store/StoreExceptions.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// 16 random salt bytes. 32 hash bytes, the full length of a SHA-256 output.
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

const QString kWhat = QStringLiteral("Benutzerliste: Änderung nicht möglich");

QString utcNow() {
    // A fixed-width UTC time, so CreatedAt and ChangedAt sort as text in time order.
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QByteArray randomSalt() {
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // Fills kSaltBytes / 4 = 4 words of 32 bits, so kSaltBytes has to stay a multiple of 4.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), kSaltBytes / 4);
    return salt;
}

// Compares in a time that does not depend on where the first difference is.
bool sameBytes(const QByteArray &a, const QByteArray &b) {
    // A length difference returns at once; only the content comparison runs in a fixed time.
    if (a.size() != b.size())
        return false;
    // Every byte pair is visited and the differences are collected with OR, so the loop never
    // stops early.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

QString userRoleName(UserRole role) {
    switch (role) {
    case UserRole::Technician:
        return QStringLiteral("technician");
    case UserRole::Supervisor:
        return QStringLiteral("supervisor");
    case UserRole::Administrator:
        // Administrator falls out of the switch to the final return, so every path returns a name.
        break;
    }
    return QStringLiteral("administrator");
}

std::optional<UserRole> userRoleFromName(const QString &name) {
    // The match is exact and case-sensitive; a stored role that is not one of these gives nullopt.
    for (UserRole role : {UserRole::Technician, UserRole::Supervisor, UserRole::Administrator})
        if (userRoleName(role) == name)
            return role;
    return std::nullopt;
}

UserDirectoryError::UserDirectoryError(Reason reason, const QString &name)
    : Exception(
          QStringLiteral("Benutzerliste: \"%1\" abgelehnt").arg(name.left(UserDirectory::kMaxNameLength)))
    , _reason(reason)
    , _name(name) {}

QByteArray passwordHash(const QString &password, const QByteArray &salt, int iterations) {
    // PBKDF2 with SHA-256 over the password's UTF-8 bytes. The same password, salt and iteration
    // count always give the same 32 bytes.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              kHashBytes);
}

bool UserDirectory::keptIn(const QSqlDatabase &db) {
    return hasSchemaFor(db.driverName()) || tableExists(db, QLatin1String("Users"));
}

UserDirectory::UserDirectory(QSqlDatabase db, AuditContext actor)
    : _db(std::move(db))
    , _actor(std::move(actor)) {}

bool UserDirectory::validName(const QString &name) {
    // name.trimmed() != name refuses leading or trailing white space, so " x" is refused while "x
    // y" is accepted.
    if (name.isEmpty() || name.size() > kMaxNameLength || name.trimmed() != name)
        return false;
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            return false;
    return true;
}

std::optional<UserDirectory::StoredUser> UserDirectory::find(const QString &name) const {
    QSqlQuery query(_db);
    query.prepare(QStringLiteral("SELECT ID, Role, Disabled FROM Users WHERE Name = ?"));
    query.addBindValue(name);
    if (!query.exec())
        throw DatabaseError(QStringLiteral("Benutzerliste kann nicht gelesen werden"), query.lastError());
    if (!query.next())
        return std::nullopt;
    StoredUser user;
    user.id = query.value(0).toLongLong();
    // An unknown stored role is read as Technician here. check() instead refuses a login with such
    // a role.
    user.role = userRoleFromName(query.value(1).toString()).value_or(UserRole::Technician);
    user.disabled = query.value(2).toInt() != 0;
    return user;
}

void UserDirectory::changeAudited(const std::function<void()> &change, const QString &action,
                                  const QString &name, const QString &oldValue, const QString &newValue) {
    runAuditedChange(_db, _actor, kWhat, change, action, name, oldValue, newValue);
}

void UserDirectory::update(qint64 id, const QString &assignments, const QVariantList &values) {
    QSqlQuery query(_db);
    // The assignments are spliced into the SQL text while the values are bound, so callers pass
    // only fixed column lists. Values bind in order, then ChangedAt, then ID.
    query.prepare(QStringLiteral("UPDATE Users SET %1, ChangedAt = ? WHERE ID = ?").arg(assignments));
    for (const QVariant &value : values)
        query.addBindValue(value);
    query.addBindValue(utcNow());
    query.addBindValue(id);
    if (!query.exec())
        throw DatabaseError(kWhat, query.lastError());
    // A row deleted between find and this update affects no row and is reported as Changed.
    if (query.numRowsAffected() != 1)
        throw DatabaseError(kWhat, DatabaseFault::Changed);
}

void UserDirectory::add(const QString &name, UserRole role, const QString &password) {
    if (!validName(name))
        throw UserDirectoryError(UserDirectoryError::Reason::InvalidName, name);
    if (password.isEmpty())
        throw UserDirectoryError(UserDirectoryError::Reason::EmptyPassword, name);
    if (find(name))
        throw UserDirectoryError(UserDirectoryError::Reason::NameTaken, name);
    // The costly hash is computed before the transaction starts, so the transaction is not held
    // open while it runs.
    const QByteArray salt = randomSalt();
    const QByteArray hash = passwordHash(password, salt, _iterations);
    try {
        changeAudited(
            [&] {
                QSqlQuery query(_db);
                query.prepare(
                    QStringLiteral("INSERT INTO Users (Name, Role, PasswordHash, Salt, Iterations, "
                                   "Disabled, CreatedAt, ChangedAt) VALUES (?, ?, ?, ?, ?, 0, ?, ?)"));
                const QString now = utcNow();
                query.addBindValue(name);
                query.addBindValue(userRoleName(role));
                query.addBindValue(QString::fromLatin1(hash.toHex()));
                query.addBindValue(QString::fromLatin1(salt.toHex()));
                query.addBindValue(_iterations);
                query.addBindValue(now);
                query.addBindValue(now);
                if (!query.exec())
                    throw DatabaseError(kWhat, query.lastError());
            },
            QStringLiteral("user-add"), name, QString(), userRoleName(role));
    } catch (const DatabaseError &error) {
        // Another workstation added the same name meanwhile.
        if (error.fault() == DatabaseFault::Duplicate)
            throw UserDirectoryError(UserDirectoryError::Reason::NameTaken, name);
        throw;
    }
}

void UserDirectory::setDisabled(const QString &name, bool disabled) {
    const std::optional<StoredUser> user = find(name);
    if (!user)
        throw UserDirectoryError(UserDirectoryError::Reason::UnknownUser, name);
    // No change is made and no audit row is written when the account is already in the wanted
    // state; setRole does the same for an unchanged role.
    if (user->disabled == disabled)
        return;
    changeAudited([&] { update(user->id, QStringLiteral("Disabled = ?"), {disabled ? 1 : 0}); },
                  disabled ? QStringLiteral("user-disable") : QStringLiteral("user-enable"), name, QString(),
                  QString());
}

void UserDirectory::setPassword(const QString &name, const QString &password) {
    if (password.isEmpty())
        throw UserDirectoryError(UserDirectoryError::Reason::EmptyPassword, name);
    const std::optional<StoredUser> user = find(name);
    if (!user)
        throw UserDirectoryError(UserDirectoryError::Reason::UnknownUser, name);
    // Each new password gets a fresh salt and the directory's current iteration count, and the row
    // stores both.
    const QByteArray salt = randomSalt();
    const QByteArray hash = passwordHash(password, salt, _iterations);
    changeAudited(
        [&] {
            update(user->id, QStringLiteral("PasswordHash = ?, Salt = ?, Iterations = ?"),
                   {QString::fromLatin1(hash.toHex()), QString::fromLatin1(salt.toHex()), _iterations});
        },
        QStringLiteral("user-password"), name, QString(), QString());
}

void UserDirectory::setRole(const QString &name, UserRole role) {
    const std::optional<StoredUser> user = find(name);
    if (!user)
        throw UserDirectoryError(UserDirectoryError::Reason::UnknownUser, name);
    if (user->role == role)
        return;
    changeAudited([&] { update(user->id, QStringLiteral("Role = ?"), {userRoleName(role)}); },
                  QStringLiteral("user-role"), name, userRoleName(user->role), userRoleName(role));
}

QVector<UserAccount> UserDirectory::list() const {
    QSqlQuery query(_db);
    // Ordered by Name, so the listing does not depend on the order of insertion.
    if (!query.exec(
            QStringLiteral("SELECT Name, Role, Disabled, CreatedAt, ChangedAt FROM Users ORDER BY Name")))
        throw DatabaseError(QStringLiteral("Benutzerliste kann nicht gelesen werden"), query.lastError());
    QVector<UserAccount> accounts;
    while (query.next()) {
        UserAccount account;
        account.name = query.value(0).toString();
        account.role = userRoleFromName(query.value(1).toString()).value_or(UserRole::Technician);
        account.disabled = query.value(2).toInt() != 0;
        account.createdAt = query.value(3).toString();
        account.changedAt = query.value(4).toString();
        accounts << account;
    }
    return accounts;
}

bool UserDirectory::empty() const {
    QSqlQuery query(_db);
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM Users")) || !query.next())
        throw DatabaseError(QStringLiteral("Benutzerliste kann nicht gelesen werden"), query.lastError());
    // Throws rather than answering true when the count cannot be read.
    return query.value(0).toLongLong() == 0;
}

std::optional<UserRole> UserDirectory::check(const QString &name, const QString &password) const {
    QSqlQuery query(_db);
    query.prepare(
        QStringLiteral("SELECT Role, Disabled, PasswordHash, Salt, Iterations FROM Users WHERE Name = ?"));
    query.addBindValue(name);
    if (!query.exec())
        throw DatabaseError(QStringLiteral("Benutzerliste kann nicht gelesen werden"), query.lastError());
    if (!query.next()) {
        // An unknown name takes as long as a wrong password, so the time does not tell names apart.
        passwordHash(password, QByteArray(kSaltBytes, '\0'), _iterations);
        return std::nullopt;
    }
    const std::optional<UserRole> role = userRoleFromName(query.value(0).toString());
    const bool disabled = query.value(1).toInt() != 0;
    const QByteArray stored = QByteArray::fromHex(query.value(2).toString().toLatin1());
    const QByteArray salt = QByteArray::fromHex(query.value(3).toString().toLatin1());
    const int iterations = query.value(4).toInt();
    // A stored count of zero or below is refused before any hashing.
    if (iterations <= 0)
        return std::nullopt;
    // The hash is compared before the disabled flag and the role are looked at, so a disabled
    // account takes as long to refuse as a wrong password. Any of the three refuses the login with
    // nullopt, without saying which.
    const bool matches = sameBytes(passwordHash(password, salt, iterations), stored);
    if (!matches || disabled || !role)
        return std::nullopt;
    return role;
}
