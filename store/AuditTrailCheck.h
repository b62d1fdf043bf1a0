// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/AuditTrail.h"

#include <QObject>
#include <QString>

#include <atomic>

class QThread;

// Walks the audit trail's chain in the background: a long trail takes a second or more, which the
// user-interface thread must not wait for. The walk runs on a thread of its own with a connection
// of its own, opened from the connection string, so it never shares the window's connection.
class AuditTrailCheck : public QObject {
    Q_OBJECT

public:
    explicit AuditTrailCheck(QObject *parent = nullptr);
    // Stops a walk still under way and waits for its thread.
    ~AuditTrailCheck() override;

    // Starts a walk of the database `connectionString` names (a walk under way is stopped first).
    void start(const QString &connectionString);
    // Asks a walk under way to stop and waits until its thread has ended; nothing is reported for
    // it then.
    void stop();
    bool isRunning() const;

signals:
    // The chain was walked to its end, or to its first fault.
    void finished(const AuditVerification &result);
    // The database could not be opened or read: the store's message.
    void failed(const QString &message);

private:
    QThread *_thread = nullptr;
    std::atomic_bool _stop{false};
};
