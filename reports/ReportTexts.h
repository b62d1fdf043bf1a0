// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class LinkedTextContainer;

// The user-visible texts of the report layer (section "Reports" of the language file). The
// program hands in its linked container once; until then, and in tools and tests without one,
// the built-in German texts are used.
void setReportTextContainer(const LinkedTextContainer *container);
// The text of a string-table key ("strLAYOUT_NOT_TEXT") in the active language.
QString reportText(const char *key);
// The language the report texts are in, as the language file tags it ("de", "en", "it"); "de"
// without a container.
QString reportLanguageTag();
