// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Tells when nobody has pressed a key, clicked or moved the mouse in any window of the program
// for the idle time. It looks every few seconds; tests give it their own clock and call check().
class IdleWatch : public QObject {
    Q_OBJECT

public:
    // Milliseconds of a steady clock.
    using Clock = std::function<qint64()>;

    explicit IdleWatch(QObject *parent = nullptr);
    ~IdleWatch() override;

    void setClock(Clock clock) { _clock = std::move(clock); }
    // 0 never reports.
    void setIdleTime(qint64 milliseconds) { _idleTime = milliseconds; }
    qint64 idleTime() const { return _idleTime; }

    // Watching starts afresh: the idle time counts from now.
    void start();
    void stop();
    bool watching() const { return _watching; }

    // Reports `idle` once when the idle time has passed since the last input.
    void check();

signals:
    void idle();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Clock _clock;
    QTimer _timer;
    qint64 _idleTime = 0;
    qint64 _lastInput = 0;
    bool _watching = false;
};
