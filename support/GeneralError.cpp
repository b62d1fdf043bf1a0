// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/GeneralError.h"

#include "support/Exceptions.h"
#include "support/MessageService.h"

#include <exception>

// A message ending in a letter or digit gains a full stop, while "Fehler!" stays as it is because
// "!" lies below "."; the empty text stays empty.
QString generalErrorText(const QString &message) {
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

bool runGuarded(const std::function<void()> &step) {
    try {
        step();
        return true;
    } catch (const SilentAbort &) {
    } catch (const Exception &error) {
        messageService().showError(generalErrorText(error.message()));
    } catch (const std::exception &error) {
        messageService().showError(generalErrorText(QString::fromLocal8Bit(error.what())));
    }
    return false;
}
