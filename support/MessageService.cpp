// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MessageService.h"

#include "support/FaultNotices.h"

#include <QtDebug>

namespace {

// Used while no service is installed; askReason is not overridden, so the base's default of no
// answer holds.
class DebugOutputMessageService final : public IMessageService {
public:
    bool askYesNo(const QString &text) override {
        qWarning().noquote() << "Question answered No (no message service installed):" << text;
        return false;
    }
    void showWarning(const QString &text) override { qWarning().noquote() << text; }
    void showInformation(const QString &text) override { qInfo().noquote() << text; }
    void showError(const QString &text) override { qCritical().noquote() << text; }
};

// A function-local static, so the slot exists on first use whatever the order of static
// initialisation; it starts empty.
IMessageServicePtr &installed() {
    static IMessageServicePtr service;
    return service;
}

// Looked up at every call, not cached, so a service installed or removed later takes effect at the
// next message.
IMessageService &installedOrFallback() {
    static DebugOutputMessageService fallback;
    IMessageServicePtr &service = installed();
    return service ? *service : fallback;
}

// What every caller reaches: the installed service, with each warning and error reported as a
// fault as it is shown (the status area lists it and the refusal sounds while the box is up).
class ReportingMessageService final : public IMessageService {
public:
    // Questions and information pass straight through and are never reported as faults.
    bool askYesNo(const QString &text) override { return installedOrFallback().askYesNo(text); }
    std::optional<QString> askReason(const QString &question, const QStringList &choices) override {
        return installedOrFallback().askReason(question, choices);
    }
    void showWarning(const QString &text) override {
        // Reported before the box is shown, so the fault is already listed while the box waits for
        // the user.
        FaultNotices::instance().report(text);
        installedOrFallback().showWarning(text);
    }
    void showInformation(const QString &text) override { installedOrFallback().showInformation(text); }
    void showError(const QString &text) override {
        FaultNotices::instance().report(text);
        installedOrFallback().showError(text);
    }
};

} // namespace

IMessageService &messageService() {
    static ReportingMessageService service;
    return service;
}

IMessageServicePtr setMessageService(IMessageServicePtr service) {
    // Moving out of the slot leaves it empty before the new service goes in, so passing nullptr
    // leaves it empty and the fallback answers.
    IMessageServicePtr previous = std::move(installed());
    installed() = std::move(service);
    return previous;
}
