// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Acting on the program's modal windows from a test, as a technician would at that moment.

#include <QApplication>
#include <QTimer>

#include <functional>

// Runs `act` once on the first modal window of type T.
template <typename T>
void whenModal(std::function<void(T *)> act) {
    auto *poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (auto *window = qobject_cast<T *>(QApplication::activeModalWidget())) {
            poll->deleteLater();
            poll->stop();
            act(window);
        }
    });
    poll->start();
}
