// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "bench/BalanceBenchLines.h"
#include "bench/BenchFigures.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// A balance in stream mode on its own thread: the same line ten times a second, one byte a
// millisecond, keeping when each line's last byte went in.
class LineStream {
public:
    LineStream(PseudoTerminal &pty, const QByteArray &line)
        : _thread([this, &pty, line] {
            auto next = SteadyClock::now();
            while (!_stop) {
                const qint64 last = steadyNanoseconds(writeBytePaced(pty, line));
                {
                    const std::lock_guard<std::mutex> lock(_mutex);
                    _lastBytes.push_back(last);
                }
                next += std::chrono::milliseconds(100);
                std::this_thread::sleep_until(next);
            }
        }) {}
    ~LineStream() {
        _stop = true;
        _thread.join();
    }
    LineStream(const LineStream &) = delete;
    LineStream &operator=(const LineStream &) = delete;

    // The last byte of the latest line complete before `at` (0 when none was): the line that
    // settled what was seen at `at`.
    qint64 lastLineBefore(qint64 at) {
        const std::lock_guard<std::mutex> lock(_mutex);
        qint64 latest = 0;
        for (const qint64 last : _lastBytes) {
            if (last <= at)
                latest = last;
        }
        return latest;
    }
    int linesBefore(qint64 at) {
        const std::lock_guard<std::mutex> lock(_mutex);
        return static_cast<int>(
            std::count_if(_lastBytes.begin(), _lastBytes.end(), [at](qint64 last) { return last <= at; }));
    }

private:
    std::atomic<bool> _stop{false};
    std::mutex _mutex;
    std::vector<qint64> _lastBytes;
    std::thread _thread;
};
