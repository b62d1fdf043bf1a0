// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ReportTexts.h"

#include "i18n/LanguageFile.h"
#include "i18n/LinkedTextContainer.h"
#include "i18n/WindowTexts.h"

#include <QPointer>

namespace {

// Held in a function-local static, so it is created on first use. As a QPointer it reads null once
// the container is destroyed, and lookups then fall back to the built-in texts.
QPointer<const LinkedTextContainer> &textContainer() {
    static QPointer<const LinkedTextContainer> container;
    return container;
}

} // namespace

void setReportTextContainer(const LinkedTextContainer *container) {
    textContainer() = container;
}

// Tries the container first, then the built-in text of the "Reports" string table, then the key
// itself, so a missing text shows its key. An empty text from the container counts as missing.
QString reportText(const char *key) {
    const QString name = QString::fromLatin1(key);
    if (const LinkedTextContainer *container = textContainer()) {
        const QString text = container->textOrDefault(name);
        if (!text.isEmpty())
            return text;
    }
    if (const WindowTexts *texts = findWindowTexts(QStringLiteral("Reports"))) {
        for (const StringTableKey &entry : texts->strings)
            if (entry.key == name)
                return entry.builtIn;
    }
    return name;
}

QString reportLanguageTag() {
    const LinkedTextContainer *container = textContainer();
    return languageTag(container ? container->activeLanguage() : 1);
}
