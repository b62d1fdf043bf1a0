// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

// The text of the general error message: the failure's message, with a full stop appended when
// its last character's code lies above that of ".".
QString generalErrorText(const QString &message);

// Runs one entry point from the event loop (an action, a timer tick, a button, a step of window
// creation or first show). A failure is shown through the message service as the general error
// message, a silent abort not at all; nothing crosses into the event loop. Returns whether `step`
// completed.
bool runGuarded(const std::function<void()> &step);
