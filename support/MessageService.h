// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Message boxes and questions to the user. Everything below the widget layer asks through this
// service, so tests can answer questions and see what was shown; the program installs an
// implementation with QMessageBox (title "Quarvel", one OK button, Yes/No for questions).
class IMessageService {
public:
    virtual ~IMessageService() = default;

    // A confirmation with a question icon and the buttons Yes and No; true exactly for Yes.
    virtual bool askYesNo(const QString &text) = 0;
    virtual void showWarning(const QString &text) = 0;
    virtual void showInformation(const QString &text) = 0;
    virtual void showError(const QString &text) = 0;
    // Asks why (an archive row is changed or deleted): one of `choices` or a text of the user's
    // own. Nothing when the user cancels. Without a window nobody can answer, so by default
    // nothing is given and the change does not happen.
    virtual std::optional<QString> askReason(const QString &question, const QStringList &choices) {
        Q_UNUSED(question);
        Q_UNUSED(choices);
        return std::nullopt;
    }

protected:
    IMessageService() = default;
    IMessageService(const IMessageService &) = default;
    IMessageService &operator=(const IMessageService &) = default;
};

using IMessageServicePtr = std::shared_ptr<IMessageService>;

// The process-wide service. Until one is installed, messages go to the debug output and every
// question is answered No, so nothing is overwritten without a user having agreed.
IMessageService &messageService();

// Installs `service` (nullptr restores the default) and returns the one installed before.
IMessageServicePtr setMessageService(IMessageServicePtr service);
