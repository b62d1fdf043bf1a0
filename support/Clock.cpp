// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Clock.h"

#include <chrono>

QDateTime Clock::now() const {
    return QDateTime::currentDateTime();
}

quint32 Clock::tickCount() const {
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps only the low 32 bits, so the count wraps every 2^32 ms, about 49.7 days.
    return static_cast<quint32>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

std::shared_ptr<const Clock> Clock::system() {
    // One shared instance, built on the first call by the thread-safe static initialisation.
    static const auto clock = std::make_shared<const Clock>();
    return clock;
}
