// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MessageService.h"

#include <QtDebug>

namespace {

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

IMessageServicePtr &installed() {
    static IMessageServicePtr service;
    return service;
}

} // namespace

IMessageService &messageService() {
    static DebugOutputMessageService fallback;
    IMessageServicePtr &service = installed();
    return service ? *service : fallback;
}

IMessageServicePtr setMessageService(IMessageServicePtr service) {
    IMessageServicePtr previous = std::move(installed());
    installed() = std::move(service);
    return previous;
}
