// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The store's section of the language file, where its texts and field labels are translated.
QString storeTextSection();

// The store's built-in German text of `key`, as the i18n catalogue lists it: the texts are
// written there once, and the store's defaults (before a language is applied, or without one)
// come from it.
QString storeText(const char *key);
