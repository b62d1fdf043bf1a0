// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/TextDigest.h"

#include "store/SqliteHandle.h"

#include <QCryptographicHash>

#include <sqlite3.h>

namespace {

// The name under which the function is registered and which textDigestExpression writes into SQL,
// so the two must agree.
constexpr char kSqliteFunction[] = "quarvel_text_digest";

// toHex gives lower-case digits, so the 16 MD5 bytes become the 32 characters that PostgreSQL's
// md5 also returns.
QByteArray digestOf(QByteArrayView utf8) {
    return QCryptographicHash::hash(utf8, QCryptographicHash::Md5).toHex();
}

void sqliteDigest(sqlite3_context *context, int, sqlite3_value **arguments) {
    // A NULL cell yields NULL, so a NULL note compares as NULL and not as the digest of an empty
    // text.
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(arguments[0]));
    // The byte count is read after sqlite3_value_text, so it is the length of the UTF-8 form that
    // was just produced.
    const int length = sqlite3_value_bytes(arguments[0]);
    const QByteArray digest = digestOf(QByteArrayView(text, length));
    // SQLITE_TRANSIENT makes SQLite copy the result before the local QByteArray is freed.
    sqlite3_result_text(context, digest.constData(), int(digest.size()), SQLITE_TRANSIENT);
}

} // namespace

QString textDigest(QStringView text) {
    // Hashes the UTF-8 bytes, the same bytes the SQL side digests, so a value read earlier and the
    // stored value match when the text is unchanged.
    return QString::fromLatin1(digestOf(text.toUtf8()));
}

bool installTextDigest(const QSqlDatabase &db) {
    sqlite3 *handle = sqliteHandle(db);
    if (!handle)
        return false;
    // Registered as deterministic with one argument, on this connection only; any other connection
    // to the file does not know the function.
    return sqlite3_create_function_v2(handle, kSqliteFunction, 1,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                      &sqliteDigest, nullptr, nullptr, nullptr) == SQLITE_OK;
}

QString textDigestExpression(const QString &driverName, bool sqliteDigestInstalled, const QString &column) {
    // PostgreSQL's md5 of the UTF-8 bytes, whatever the database's own encoding.
    if (driverName == QLatin1String("QPSQL"))
        return QStringLiteral("md5(convert_to(%1, 'UTF8'))").arg(column);
    if (driverName == QLatin1String("QSQLITE") && sqliteDigestInstalled)
        return QStringLiteral("%1(%2)").arg(QLatin1String(kSqliteFunction), column);
    // An empty result tells the caller to compare the whole text instead.
    return {};
}
