// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <exception>

// Every failure of the program is an Exception carrying the text shown to the user. The event
// loop's guard shows it as the general error message; SilentAbort is the one kind it shows silently.
class Exception : public std::exception {
public:
    explicit Exception(QString message);

    const QString &message() const noexcept { return _message; }
    const char *what() const noexcept override { return _utf8.constData(); }

private:
    QString _message;
    QByteArray _utf8;
};

// Ends the current user command without a message; raised after a message box has already told
// the user what went wrong.
class SilentAbort : public Exception {
public:
    SilentAbort();
};

// A text that does not convert to a number.
class ConvertError : public Exception {
public:
    using Exception::Exception;
};

// An ini file that cannot be read or written, or a value it cannot hold. The message is the
// built-in German one; the window layer words it in the user's language from the parts. `cause`
// is the system's reason for a failed write ("No space left on device"), when it gave one.
class IniFileError : public Exception {
public:
    enum class Reason { Unreadable, Unwritable, LineBreak };
    IniFileError(Reason reason, const QString &path, const QString &key = QString(),
                 const QString &cause = QString());
    Reason reason() const { return _reason; }
    const QString &path() const { return _path; }
    const QString &key() const { return _key; }
    const QString &cause() const { return _cause; }

private:
    Reason _reason;
    QString _path;
    QString _key;
    QString _cause;
};

// An index outside a list.
class ListError : public Exception {
public:
    using Exception::Exception;
};

// A number outside its allowed range, such as a language number other than 1 to 3.
class RangeError : public Exception {
public:
    RangeError();
    using Exception::Exception;
};

// A file that cannot be opened or read; the message names the file.
class FileOpenError : public Exception {
public:
    using Exception::Exception;
};

// config.ini is not there. The window layer words the message in the user's language.
class ConfigMissingError : public FileOpenError {
public:
    explicit ConfigMissingError(const QString &path);
    // The same failure with the message worded for the user.
    ConfigMissingError(const QString &path, const QString &message);
    const QString &path() const { return _path; }

private:
    QString _path;
};

// A value of config.ini that does not read as a number: which file, which key, what text.
class ConfigValueError : public ConvertError {
public:
    ConfigValueError(const QString &path, const QString &key, const QString &value);
    const QString &path() const { return _path; }
    const QString &key() const { return _key; }
    const QString &value() const { return _value; }

private:
    QString _path;
    QString _key;
    QString _value;
};
