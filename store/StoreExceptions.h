// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/Exceptions.h"

#include <array>

class QSqlError;

// What kind of failure of the database an error is, so the user is told what it is (a full disk is
// not another workstation's change) and callers can react to the kinds they can mend.
enum class DatabaseFault {
    Other,
    DiskFull,
    ReadOnly,
    IoError,
    Locked,
    // Another workstation changed or deleted the row since it was read (the optimistic check).
    Changed,
    // A unique index refused the value (an active barcode that is already in use).
    Duplicate,
    ConnectionLost,
    // The server refused the user or the password (or the user is not known to it).
    LoginRefused,
};
constexpr int kDatabaseFaultCount = 9;

// The kind of a database layer's error, from its native code: SQLite's (extended) result code or
// PostgreSQL's SQLSTATE.
DatabaseFault classifyDatabaseError(const QSqlError &error);

// A failure of the database: connecting, reading or writing rows. The message is the store's plain
// text for the fault's kind (when it has one) followed by the database's own text (never a
// password), prefixed by what the store was doing.
class DatabaseError : public Exception {
public:
    explicit DatabaseError(const QString &message, DatabaseFault fault = DatabaseFault::Other);
    DatabaseError(const QString &context, const QSqlError &error);

    DatabaseFault fault() const noexcept { return _fault; }

    // The plain texts of the kinds, in the active language; the store fills them from its string
    // table. An empty text leaves the database's own text alone.
    static QString &faultText(DatabaseFault fault);
    // What the store was doing when a write failed ("Speichern nicht möglich"), in the active
    // language.
    static QString &saveFailedText();
    // The database layer's own text of an error.
    static QString detailOf(const QSqlError &error);

private:
    DatabaseFault _fault;
};

// A weighing the store does not save because it cannot be right (a wet weight that is not above
// the empty weight); the message says why in plain words.
class WeighingRefusedError : public Exception {
public:
    using Exception::Exception;
};

// A floating-point division whose divisor is zero.
class DivisionByZeroError : public Exception {
public:
    DivisionByZeroError();
};
