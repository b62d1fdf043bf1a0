// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/BarcodeScanInput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

// The filter is parented to scanTarget, so it is deleted together with it.
BarcodeScanInput::BarcodeScanInput(QWidget *scanTarget)
    : QObject(scanTarget)
    , _scanTarget(scanTarget) {
    scanTarget->installEventFilter(this);
    // Keys that a part of the window without text (a ribbon button) leaves unhandled reach the
    // window itself: a scan there counts too.
    scanTarget->window()->installEventFilter(this);
}

BarcodeScanInput::~BarcodeScanInput() = default;

namespace {

bool isPrintable(const QString &text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!c.isPrint())
            return false;
    }
    return true;
}

} // namespace

// Returning true swallows the key; returning false lets it go on to its target. Only keys
// addressed to the target itself or to its window are looked at.
bool BarcodeScanInput::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress || QApplication::activeModalWidget() ||
        (watched != _scanTarget && watched != _scanTarget->window()))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        _typed.clear();
        return false;
    }
    // The gap is measured before the timer restarts. Keys at 0, 20 and 45 ms are all in time; a
    // key 200 ms after the one before it is not.
    const bool inTime = _sinceLastKey.isValid() && _sinceLastKey.elapsed() <= kMaxKeyGapMs;
    _sinceLastKey.start();
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (_typed.isEmpty())
            return false;
        // Empties _typed for the next scan while taking its text.
        const QString barcode = std::exchange(_typed, QString());
        if (!inTime)
            return true; // typed by hand, slowly: no scan
        emit scanned(barcode);
        return true;
    }
    // A key without printable text (an arrow, Tab, Backspace) breaks any collection and passes on
    // untouched.
    if (!isPrintable(key->text())) {
        _typed.clear();
        return false;
    }
    // A printable key after a pause starts a new collection, so keys typed slowly before it never
    // join a scan.
    if (!inTime)
        _typed.clear();
    _typed += key->text();
    return true;
}
