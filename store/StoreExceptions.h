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
};
constexpr int kDatabaseFaultCount = 8;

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

private:
    DatabaseFault _fault;
};

// A floating-point division whose divisor is zero.
class DivisionByZeroError : public Exception {
public:
    DivisionByZeroError();
};
