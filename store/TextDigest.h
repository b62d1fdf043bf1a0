// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringView>

// The check "has another workstation changed this row since it was read?" compares each cell
// with what was read. A long text (a note another program wrote) is compared by a digest that the
// database computes from the stored text, so a post carries 32 characters for it instead of the
// text itself. The digest is MD5 of the text's UTF-8 bytes: a fingerprint, not a secret.

// Texts longer than this are compared by their digest.
constexpr qsizetype kTextDigestFromCharacters = 4096;

// The digest of `text` as the database computes it: 32 lower-case hexadecimal digits.
QString textDigest(QStringView text);

// Teaches an open SQLite connection the digest function (quarvel_text_digest). False where the
// connection's library is not the one this program links; its texts are then compared whole.
bool installTextDigest(const QSqlDatabase &db);

// The SQL expression of the digest of `column` on `driverName` ("QPSQL", "QSQLITE"); empty where
// the database cannot compute it (SQLite without installTextDigest, other drivers).
QString textDigestExpression(const QString &driverName, bool sqliteDigestInstalled, const QString &column);
