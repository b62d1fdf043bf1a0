#include "Exceptions.h"

Exception::Exception(QString message)
    : _message(std::move(message))
    , _utf8(_message.toUtf8()) {}

EAbort::EAbort()
    : Exception(QStringLiteral("Operation aborted")) {}

ERangeError::ERangeError()
    : Exception(QStringLiteral("Range check error")) {}
