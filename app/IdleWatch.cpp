// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/IdleWatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

namespace {

// Milliseconds since the first call, read from a monotonic timer that starts on that call. Changes
// to the wall clock do not move it.
qint64 steadyMilliseconds() {
    static QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

} // namespace

IdleWatch::IdleWatch(QObject *parent)
    : QObject(parent)
    , _clock(steadyMilliseconds) {
    // The timer checks every 5000 ms, so `idle` arrives up to five seconds after the idle time has
    // passed.
    _timer.setInterval(5000);
    connect(&_timer, &QTimer::timeout, this, &IdleWatch::check);
    // Every window's input passes here first, the weighing windows' too.
    QCoreApplication::instance()->installEventFilter(this);
}

IdleWatch::~IdleWatch() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void IdleWatch::start() {
    _lastInput = _clock();
    // An idle time of 0 or less leaves watching off and the timer stopped.
    _watching = _idleTime > 0;
    if (_watching)
        _timer.start();
}

void IdleWatch::stop() {
    _watching = false;
    _timer.stop();
}

void IdleWatch::check() {
    if (!_watching || _clock() - _lastInput < _idleTime)
        return;
    // Stopping before the signal makes `idle` fire once. Only another start() watches again,
    // counting from that moment.
    stop();
    emit idle();
}

bool IdleWatch::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        _lastInput = _clock();
        break;
    default:
        break;
    }
    // Input is only noted here and is passed on unchanged.
    return QObject::eventFilter(watched, event);
}
