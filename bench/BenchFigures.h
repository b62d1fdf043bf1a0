// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the benchmarks print a figure: min / median / max over its runs, and how busy the machine
// was while they ran, so a slow figure on a loaded machine reads as such.

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

using SteadyClock = std::chrono::steady_clock;

// A moment of the steady clock in nanoseconds: the system's monotonic clock, the same in every
// process of the machine, so a child process's moment compares with its parent's.
inline qint64 steadyNanoseconds(SteadyClock::time_point at) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

// The CPU time this process has used so far in milliseconds (all its threads): on a machine
// shared with other work the wall clock waits for them, the CPU time does not.
inline double processCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The first three fields of /proc/loadavg (the load over 1, 5 and 15 minutes), or "?".
inline QByteArray machineLoad() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    return file.readAll().split(' ').mid(0, 3).join(' ');
}

inline void printMachineLoad(const char *when) {
    std::printf("  machine load %s: %s\n", when, machineLoad().constData());
    std::fflush(stdout);
}

// The value at `p` (0 to 1) of `values` sorted, the nearest rank.
inline double percentileOf(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// "<what>  min .. median .. p99 .. max <unit> (N runs)"; "no run" when there is none.
inline void printRuns(const char *what, const std::vector<double> &values, const char *unit,
                      const char *goal = nullptr) {
    if (values.empty()) {
        std::printf("  %-44s no run\n", what);
    } else {
        std::printf("  %-44s min %8.3f   median %8.3f   p99 %8.3f   max %8.3f %s   (%zu runs)", what,
                    percentileOf(values, 0), percentileOf(values, 0.5), percentileOf(values, 0.99),
                    percentileOf(values, 1), unit, values.size());
        if (goal)
            std::printf("   goal %s", goal);
        std::printf("\n");
    }
    std::fflush(stdout);
}
