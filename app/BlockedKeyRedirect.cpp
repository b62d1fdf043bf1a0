// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/BlockedKeyRedirect.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qpa/qwindowsysteminterface_p.h>

namespace {

// Whether `modal` blocks `window`: it is neither the modal window nor one of its own (a popup or
// a box it opened lies above it and is not blocked).
bool blockedBy(const QWindow *window, const QWindow *modal) {
    for (const QWindow *w = window; w; w = w->transientParent() ? w->transientParent() : w->parent()) {
        if (w == modal)
            return false;
    }
    return true;
}

} // namespace

struct BlockedKeyRedirect::Handler final : QWindowSystemEventHandler {
    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent *event) override {
        if (event->type == QWindowSystemInterfacePrivate::Key) {
            auto *key = static_cast<QWindowSystemInterfacePrivate::KeyEvent *>(event);
            QWindow *modal = QGuiApplication::modalWindow();
            if (key->window && key->window->isVisible()) {
                if (modal && blockedBy(key->window, modal))
                    key->window = modal;
            } else if (!(key->flags & QWindowSystemInterfacePrivate::WindowSystemEvent::NullWindow)) {
                // Addressed to a window that has closed (a weighing window that saved while the
                // next barcode was being scanned): to where the keyboard is now.
                if (QWindow *now = modal ? modal : QGuiApplication::focusWindow())
                    key->window = now;
            }
        }
        return QWindowSystemEventHandler::sendEvent(event);
    }
};

BlockedKeyRedirect::BlockedKeyRedirect()
    : _handler(std::make_unique<Handler>()) {
    QWindowSystemInterfacePrivate::installWindowSystemEventHandler(_handler.get());
}

BlockedKeyRedirect::~BlockedKeyRedirect() {
    QWindowSystemInterfacePrivate::removeWindowSystemEventhandler(_handler.get());
}
