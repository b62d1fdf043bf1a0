// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

// Keys that the window system still sends to a window which a modal window has just blocked go to
// that modal window instead of being dropped, and keys it still sends to a window that has just
// closed go to where the keyboard is now.
//
// A barcode scanned right after an access key is typed while the barcode prompt opens: until the
// window system has handed the keyboard to the prompt, its keys are addressed to the main window,
// and Qt drops key events for a window that a modal window blocks. Likewise a weighing window that
// saves and closes while the next barcode is scanned leaves the rest of the scan addressed to it. Retargeting
// them where Qt takes them from the window system is the one place that sees them on every platform (the
// offscreen one of the tests included). It uses Qt's window-system event handler, a private interface of
// QtGui: check it when moving to another Qt version.
//
// One instance for the program's run; it removes its handler when destroyed.
class BlockedKeyRedirect {
public:
    BlockedKeyRedirect();
    ~BlockedKeyRedirect();
    BlockedKeyRedirect(const BlockedKeyRedirect &) = delete;
    BlockedKeyRedirect &operator=(const BlockedKeyRedirect &) = delete;

private:
    struct Handler;
    std::unique_ptr<Handler> _handler;
};
