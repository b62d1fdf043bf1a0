// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/GeneralError.h"
#include "support/MessageService.h"

// The program's message service: message boxes titled "Quarvel" over the active window. A box that
// reports a fault (a warning or an error) takes no key for a short moment after it opens, so a
// scanner's next Enter cannot close it before anyone has seen it; the mouse works at once.
class MessageBoxService final : public IMessageService {
public:
    static constexpr int kFaultKeyGuardMs = 800;

    bool askYesNo(const QString &text) override;
    void showWarning(const QString &text) override;
    void showInformation(const QString &text) override;
    void showError(const QString &text) override;
    std::optional<QString> askReason(const QString &question, const QStringList &choices) override;
};
