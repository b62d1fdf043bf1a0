// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Exceptions.h"

Exception::Exception(QString message)
    : _message(std::move(message))
    , _utf8(_message.toUtf8()) {}

SilentAbort::SilentAbort()
    : Exception(QStringLiteral("Operation aborted")) {}

RangeError::RangeError()
    : Exception(QStringLiteral("Range check error")) {}

namespace {

// Unreadable names the path, LineBreak the path and key; Unwritable falls through to the text with
// the system's cause, or without it when cause is empty.
QString iniFileMessage(IniFileError::Reason reason, const QString &path, const QString &key,
                       const QString &cause) {
    switch (reason) {
    case IniFileError::Reason::Unreadable:
        return QStringLiteral("%1 kann nicht gelesen werden").arg(path);
    case IniFileError::Reason::LineBreak:
        return QStringLiteral("In %1 kann nicht geschrieben werden: Der Wert für %2 enthält einen "
                              "Zeilenumbruch und wird nicht gespeichert.")
            .arg(path, key);
    case IniFileError::Reason::Unwritable:
        break;
    }
    if (!cause.isEmpty())
        return QStringLiteral("In %1 kann nicht geschrieben werden: %2").arg(path, cause);
    return QStringLiteral("In %1 kann nicht geschrieben werden").arg(path);
}

} // namespace

// The parts are kept beside the built German text so the window layer can word the message in the
// user's language.
IniFileError::IniFileError(Reason reason, const QString &path, const QString &key, const QString &cause)
    : Exception(iniFileMessage(reason, path, key, cause))
    , _reason(reason)
    , _path(path)
    , _key(key)
    , _cause(cause) {}

ConfigMissingError::ConfigMissingError(const QString &path)
    : FileOpenError(QStringLiteral("Error: Config-path does not exist. [Path: %1]").arg(path))
    , _path(path) {}

ConfigMissingError::ConfigMissingError(const QString &path, const QString &message)
    : FileOpenError(message)
    , _path(path) {}

ConfigValueError::ConfigValueError(const QString &path, const QString &key, const QString &value)
    : ConvertError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert (%2 in %3)").arg(value, key, path))
    , _path(path)
    , _key(key)
    , _value(value) {}
