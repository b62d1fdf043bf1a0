// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The CPU time and the wake-ups of one thread of this process, found by its name, read from
// /proc (Linux). The balance benchmarks measure the reader's own thread with it, apart from the
// thread that plays the balance and from the user-interface thread.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <optional>

struct ThreadUsage {
    double cpuSeconds = 0; // time on a CPU (schedstat, nanosecond resolution)
    long long wakeUps = 0; // voluntary context switches: each wait that ended

    ThreadUsage operator-(const ThreadUsage &earlier) const {
        return {cpuSeconds - earlier.cpuSeconds, wakeUps - earlier.wakeUps};
    }
};

// The task id of the thread called `name` (as QThread's object name sets it), if there is one.
inline std::optional<QString> threadIdNamed(const QString &name) {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(id + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed() == name)
            return id;
    }
    return std::nullopt;
}

inline ThreadUsage threadUsage(const QString &threadId) {
    ThreadUsage usage;
    const QString base = QStringLiteral("/proc/self/task/") + threadId;
    QFile schedstat(base + QStringLiteral("/schedstat"));
    if (schedstat.open(QIODevice::ReadOnly))
        usage.cpuSeconds = schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
    QFile status(base + QStringLiteral("/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                usage.wakeUps = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return usage;
}
