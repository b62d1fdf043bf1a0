#pragma once

#include "support/Exceptions.h"

class QSqlError;

// A failure of the database: connecting, reading or writing rows. The message is the database's
// own text (never a password), prefixed by what the store was doing.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
    EDatabaseError(const QString &context, const QSqlError &error);
};

// A floating-point division whose divisor is zero.
class EZeroDivide : public Exception {
public:
    EZeroDivide();
};
