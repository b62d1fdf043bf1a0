// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/GeneralError.h"
#include "support/MessageService.h"

// The program's message service: message boxes titled "Quarvel" over the active window.
class MessageBoxService final : public IMessageService {
public:
    bool askYesNo(const QString &text) override;
    void showWarning(const QString &text) override;
    void showInformation(const QString &text) override;
    void showError(const QString &text) override;
};
