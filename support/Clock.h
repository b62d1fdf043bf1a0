// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>

#include <memory>

// The wall clock and the system tick count, behind one seam so that tests can fix them.
class Clock {
public:
    virtual ~Clock() = default;
    // Current local date and time.
    virtual QDateTime now() const;
    // Milliseconds since the system started, as a 32-bit number that wraps around.
    virtual quint32 tickCount() const;

    static std::shared_ptr<const Clock> system();
};
