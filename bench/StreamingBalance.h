// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "bench/BalanceBenchLines.h"
#include "bench/ThreadUsage.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

// A balance on its own thread: `lines` a second, each written one byte a millisecond, until
// stopped. Its thread id lets the benchmark leave its CPU out.
class StreamingBalance {
public:
    StreamingBalance(PseudoTerminal &pty, BalanceProtocol protocol, int linesPerSecond)
        : _thread([this, &pty, protocol, linesPerSecond] {
            _threadIdText = QString::number(gettid());
            _threadId = &_threadIdText;
            const auto period = std::chrono::microseconds(1'000'000 / linesPerSecond);
            auto lineStart = std::chrono::steady_clock::now();
            int i = 0;
            while (!_stop) {
                writeBytePaced(pty, benchStableLine(protocol, 10.0 + 0.001 * (i++ % 1000)));
                ++linesSent;
                lineStart += period;
                std::this_thread::sleep_until(lineStart);
            }
        }) {
        while (_threadId.load() == nullptr)
            std::this_thread::yield();
    }
    ~StreamingBalance() {
        _stop = true;
        _thread.join();
    }
    StreamingBalance(const StreamingBalance &) = delete;
    StreamingBalance &operator=(const StreamingBalance &) = delete;

    ThreadUsage usage() const { return threadUsage(*_threadId.load()); }
    std::atomic<long long> linesSent{0};

private:
    std::atomic<bool> _stop{false};
    // Set once by the balance thread, before the constructor returns.
    QString _threadIdText;
    std::atomic<const QString *> _threadId{nullptr};
    std::thread _thread;
};
