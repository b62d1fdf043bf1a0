#include "Exceptions.h"

Exception::Exception(QString message)
    : _message(std::move(message))
    , _utf8(_message.toUtf8()) {}

EAbort::EAbort()
    : Exception(QStringLiteral("Operation aborted")) {}

ERangeError::ERangeError()
    : Exception(QStringLiteral("Range check error")) {}

EConfigMissing::EConfigMissing(const QString &path)
    : EFOpenError(QStringLiteral("Error: Config-path does not exist. [Path: %1]").arg(path))
    , _path(path) {}

EConfigMissing::EConfigMissing(const QString &path, const QString &message)
    : EFOpenError(message)
    , _path(path) {}

EConfigValueError::EConfigValueError(const QString &path, const QString &key, const QString &value)
    : EConvertError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert (%2 in %3)").arg(value, key, path))
    , _path(path)
    , _key(key)
    , _value(value) {}
