// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/AuditTrailCheck.h"

#include "store/SqlConnection.h"
#include "support/Exceptions.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

AuditTrailCheck::AuditTrailCheck(QObject *parent)
    : QObject(parent) {}

AuditTrailCheck::~AuditTrailCheck() {
    stop();
}

bool AuditTrailCheck::isRunning() const {
    return _thread && _thread->isRunning();
}

void AuditTrailCheck::start(const QString &connectionString) {
    stop();
    _stop = false;
    _thread = QThread::create([this, connectionString] {
        // What the walk found is handed to the object's own thread; a report still queued when
        // the object goes is dropped with it.
        const auto report = [this](auto &&emitter) {
            QMetaObject::invokeMethod(this, std::forward<decltype(emitter)>(emitter), Qt::QueuedConnection);
        };
        try {
            SqlConnection connection;
            connection.setConnectionString(connectionString);
            // The window's own connection judges the schema version; the walk only reads.
            connection.setCheckSchema(false);
            connection.open();
            const AuditVerification result = verifyAuditTrail(connection.database(), &_stop);
            connection.close();
            if (!result.stopped)
                report([this, result] { emit finished(result); });
        } catch (const Exception &e) {
            if (!_stop)
                report([this, message = e.message()] { emit failed(message); });
        } catch (const std::exception &e) {
            if (!_stop)
                report([this, message = QString::fromLocal8Bit(e.what())] { emit failed(message); });
        }
    });
    _thread->setObjectName(QStringLiteral("AuditTrailCheck"));
    _thread->start(QThread::LowPriority);
}

void AuditTrailCheck::stop() {
    if (!_thread)
        return;
    _stop = true;
    _thread->wait();
    delete _thread;
    _thread = nullptr;
}
