// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs one function of the running test executable again as the unprivileged user "nobody", for
// checks that root would pass whatever the permissions say.

#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <grp.h>
#include <unistd.h>

constexpr uid_t kNobody = 65534;

// The first folder on the way to `path` (or the file itself) that another user may not pass, or
// the empty text when the way is open.
inline QString closedForOthers(const QString &path) {
    QFileInfo info(path);
    while (true) {
        if (!info.permission(QFileDevice::ExeOther))
            return info.absoluteFilePath();
        if (info.isRoot() || info.absoluteFilePath() == QDir::rootPath())
            return QString();
        info = QFileInfo(info.absolutePath());
    }
}

// Runs `testFunction` of this executable as nobody, with `marker` set in its environment so the
// function knows it is the child. The caller checks `closedForOthers` first.
inline ToolRun runTestFunctionAsNobody(const QString &testFunction, const QString &marker) {
    QProcess child;
    child.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(3);
    });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(marker, QStringLiteral("1"));
    // Root's folders are not the child's to write; it makes its own.
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("HOME"), QDir::tempPath());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {testFunction});
    if (!child.waitForFinished(120000))
        return {-1, QString(), QStringLiteral("did not finish")};
    return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1,
            QString::fromUtf8(child.readAllStandardOutput()),
            QString::fromUtf8(child.readAllStandardError())};
}
