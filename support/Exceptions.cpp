#include "support/Exceptions.h"

Exception::Exception(QString message)
    : _message(std::move(message))
    , _utf8(_message.toUtf8()) {}

EAbort::EAbort()
    : Exception(QStringLiteral("Operation aborted")) {}

ERangeError::ERangeError()
    : Exception(QStringLiteral("Range check error")) {}

namespace {

QString iniFileMessage(EIniFileException::Reason reason, const QString &path, const QString &key) {
    switch (reason) {
    case EIniFileException::Reason::Unreadable:
        return QStringLiteral("%1 kann nicht gelesen werden").arg(path);
    case EIniFileException::Reason::LineBreak:
        return QStringLiteral("In %1 kann nicht geschrieben werden: Der Wert für %2 enthält einen "
                              "Zeilenumbruch und wird nicht gespeichert.")
            .arg(path, key);
    case EIniFileException::Reason::Unwritable:
        break;
    }
    return QStringLiteral("In %1 kann nicht geschrieben werden").arg(path);
}

} // namespace

EIniFileException::EIniFileException(Reason reason, const QString &path, const QString &key)
    : Exception(iniFileMessage(reason, path, key))
    , _reason(reason)
    , _path(path)
    , _key(key) {}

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
