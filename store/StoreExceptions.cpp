// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/StoreExceptions.h"

#include "store/StoreTexts.h"

#include <QRegularExpression>
#include <QSqlError>

namespace {

// Prefers the database's own text and falls back to the driver's, so the message is never empty.
QString describe(const QSqlError &error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("unbekannter Datenbankfehler");
    return text;
}

// A refused login has no SQLSTATE in Qt's driver (the connection never started), only the
// server's or libpq's text: in English, or in the server's German or Italian.
bool isRefusedLogin(const QString &text) {
    // Compiled once. Used only for connection errors that carry no native code, and matched only
    // against the database text.
    static const QRegularExpression refused(
        QStringLiteral("authentication failed|no password supplied|role \\S+ does not exist|"
                       "Authentifizierung .*fehlgeschlagen|Rolle \\S+ existiert nicht|"
                       "autenticazione .*fallita|il ruolo \\S+ non esiste"),
        QRegularExpression::CaseInsensitiveOption);
    return refused.match(text).hasMatch();
}

// One slot per DatabaseFault, indexed by its enum value, so kDatabaseFaultCount must cover every
// enumerator. The slots stay empty until the store fills them, and an empty slot leaves the detail
// alone.
std::array<QString, kDatabaseFaultCount> &faultTexts() {
    static std::array<QString, kDatabaseFaultCount> texts;
    return texts;
}

// SQLite's primary result codes (the low byte of an extended code).
enum SqliteCode {
    SqliteBusy = 5,
    SqliteLocked = 6,
    SqliteReadOnly = 8,
    SqliteIoErr = 10,
    SqliteCorrupt = 11,
    SqliteFull = 13,
    SqliteCantOpen = 14,
    SqliteConstraint = 19,
    SqliteNotADb = 26,
};
// Checked as whole extended codes before masking: 2067 & 0xff and 1555 & 0xff both give 19, the
// constraint code, which the switch leaves as Other. Only these two become Duplicate, and any
// other constraint failure stays Other.
constexpr int kSqliteConstraintUnique = 2067;
constexpr int kSqliteConstraintPrimaryKey = 1555;

DatabaseFault classifySqlite(int code) {
    if (code == kSqliteConstraintUnique || code == kSqliteConstraintPrimaryKey)
        return DatabaseFault::Duplicate;
    // Extended codes fall back to their primary code here, so 261 (256 + 5) is Busy and becomes
    // Locked.
    switch (code & 0xff) {
    case SqliteFull:
        return DatabaseFault::DiskFull;
    case SqliteReadOnly:
        return DatabaseFault::ReadOnly;
    case SqliteIoErr:
    case SqliteCorrupt:
    case SqliteCantOpen:
    case SqliteNotADb:
        return DatabaseFault::IoError;
    case SqliteBusy:
    case SqliteLocked:
        return DatabaseFault::Locked;
    default:
        return DatabaseFault::Other;
    }
}

// Exact codes are compared first, then the classes "XX", "08" and "57P" by prefix, so an exact
// match decides before a prefix does.
DatabaseFault classifyPostgres(const QString &state) {
    if (state == QLatin1String("23505"))
        return DatabaseFault::Duplicate;
    if (state == QLatin1String("53100"))
        return DatabaseFault::DiskFull;
    if (state == QLatin1String("25006"))
        return DatabaseFault::ReadOnly;
    if (state == QLatin1String("58030") || state.startsWith(QLatin1String("XX")))
        return DatabaseFault::IoError;
    if (state == QLatin1String("55P03") || state == QLatin1String("40P01") || state == QLatin1String("40001"))
        return DatabaseFault::Locked;
    if (state == QLatin1String("28P01") || state == QLatin1String("28000"))
        return DatabaseFault::LoginRefused;
    if (state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P")))
        return DatabaseFault::ConnectionLost;
    return DatabaseFault::Other;
}

// With context "C", fault text "P" and detail "D" the message is "C: P\n(D)". With no fault text
// it is "C: D", and with no context the "C: " part is left out. A Duplicate that has a text gives
// only "P", without context or detail.
QString composeMessage(const QString &context, DatabaseFault fault, const QString &detail) {
    const QString plain = DatabaseError::faultText(fault);
    // The refused barcode says all there is to say.
    if (fault == DatabaseFault::Duplicate && !plain.isEmpty())
        return plain;
    QString text = plain.isEmpty() ? detail : plain + QStringLiteral("\n(") + detail + QLatin1Char(')');
    return context.isEmpty() ? text : context + QStringLiteral(": ") + text;
}

} // namespace

// "2067" has four characters and is numeric, so it is read as SQLite's. "23505" has five, so it is
// read as a SQLSTATE. An empty code is neither and falls through to the error type.
DatabaseFault classifyDatabaseError(const QSqlError &error) {
    const QString code = error.nativeErrorCode().trimmed();
    // SQLite's codes are numbers of at most four digits; a SQLSTATE always has five characters.
    if (code.size() == 5)
        return classifyPostgres(code);
    bool numeric = false;
    const int value = code.toInt(&numeric);
    if (numeric)
        return classifySqlite(value);
    // Only a connection error without a native code is sorted by its text; every other error
    // without a code is Other.
    if (error.type() == QSqlError::ConnectionError)
        return isRefusedLogin(error.databaseText()) ? DatabaseFault::LoginRefused
                                                    : DatabaseFault::ConnectionLost;
    return DatabaseFault::Other;
}

// Filled once, on first call, from the built-in text. It is returned by reference so the store can
// overwrite it with the active language.
QString &DatabaseError::saveFailedText() {
    static QString text = storeText("strMSG_SAVE_FAILED");
    return text;
}

QString DatabaseError::detailOf(const QSqlError &error) {
    return describe(error);
}

QString &DatabaseError::faultText(DatabaseFault fault) {
    return faultTexts()[static_cast<size_t>(fault)];
}

DatabaseError::DatabaseError(const QString &message, DatabaseFault fault)
    : Exception(message)
    , _fault(fault) {}

// The error is classified twice, once for the message and once for the stored fault; both calls
// give the same kind.
DatabaseError::DatabaseError(const QString &context, const QSqlError &error)
    : Exception(composeMessage(context, classifyDatabaseError(error), describe(error)))
    , _fault(classifyDatabaseError(error)) {}

DivisionByZeroError::DivisionByZeroError()
    : Exception(QStringLiteral("Gleitkommadivision durch Null")) {}
