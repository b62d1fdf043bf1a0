// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/StoreTexts.h"

#include "i18n/WindowTexts.h"

// A function rather than a constant: the store's static texts are made from it before main.
QString storeTextSection() {
    return QStringLiteral("MeasurementDataModule");
}

QString storeText(const char *key) {
    return builtInString(storeTextSection(), QString::fromLatin1(key));
}
