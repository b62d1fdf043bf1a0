// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The test's PostgreSQL server taken away under a running program, with the commands that
// scripts/with-postgres.sh exports (QUARVEL_TEST_PG_STOP / QUARVEL_TEST_PG_START).

#include <QProcess>
#include <QString>
#include <QStringList>

class StoppedServer {
public:
    StoppedServer()
        : _stop(qEnvironmentVariable("QUARVEL_TEST_PG_STOP"))
        , _start(qEnvironmentVariable("QUARVEL_TEST_PG_START")) {}
    // A failing check must not leave the server down for the tests after it.
    ~StoppedServer() {
        if (_stopped)
            run(_start);
    }
    StoppedServer(const StoppedServer &) = delete;
    StoppedServer &operator=(const StoppedServer &) = delete;

    // Whether this run can stop and start the server at all.
    bool available() const { return !_stop.isEmpty() && !_start.isEmpty(); }
    [[nodiscard]] bool stop() {
        _stopped = run(_stop);
        return _stopped;
    }
    [[nodiscard]] bool start() {
        const bool started = run(_start);
        _stopped = !started;
        return started;
    }

private:
    static bool run(const QString &command) {
        return QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), command}) == 0;
    }

    QString _stop;
    QString _start;
    bool _stopped = false;
};
