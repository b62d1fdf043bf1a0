// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/SerialDeviceAccess.h"

#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#endif

// A name that begins with '/' is already a path and is returned unchanged; any other name, such as
// "ttyUSB0", is taken as a file directly under /dev.
QString serialDevicePath(const QString &portName) {
    if (portName.startsWith(QLatin1Char('/')))
        return portName;
    return QStringLiteral("/dev/") + portName;
}

std::optional<SerialDeviceRefusal> serialDeviceRefusal(const QString &portName) {
#ifdef Q_OS_WIN
    Q_UNUSED(portName);
    return std::nullopt;
#else
    // A blank or whitespace-only name gives nothing before any path is built, so an unset port is
    // never reported as refused.
    if (portName.trimmed().isEmpty())
        return std::nullopt;
    const QString device = serialDevicePath(portName.trimmed());
    const QByteArray native = QFile::encodeName(device);
    // A device file that is not there is not a refusal.
    if (::access(native.constData(), F_OK) != 0)
        return std::nullopt;
    // Only a failure with EACCES counts as a refusal. Granted access, or a failure for any other
    // errno, gives nothing.
    if (::access(native.constData(), R_OK | W_OK) == 0 || errno != EACCES)
        return std::nullopt;
    SerialDeviceRefusal refusal;
    refusal.device = device;
    refusal.group = QFileInfo(device).group();
    // getpwuid gives null when the uid has no passwd entry; the numeric uid then stands as the
    // user.
    if (const passwd *entry = ::getpwuid(::getuid()))
        refusal.user = QString::fromLocal8Bit(entry->pw_name);
    else
        refusal.user = QString::number(::getuid());
    return refusal;
#endif
}
