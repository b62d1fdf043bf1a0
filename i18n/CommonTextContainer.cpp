// SPDX-License-Identifier: GPL-3.0-or-later
#include "i18n/CommonTextContainer.h"

// Holds nothing of its own; only the QObject parent is passed on.
CommonTextContainer::CommonTextContainer(QObject *parent)
    : QObject(parent) {}
