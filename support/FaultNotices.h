// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

// The faults the user has been told about, as they are told: every warning and error of the
// message service, and a refusal a window states in its own label. The main window lists the last
// ones in its status area and sounds the refusal, so a box closed unread still leaves its trace.
class FaultNotices : public QObject {
    Q_OBJECT

public:
    // The one of the process.
    static FaultNotices &instance();

    void report(const QString &text) { emit reported(text); }

signals:
    void reported(const QString &text);
};
