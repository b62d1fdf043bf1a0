// SPDX-License-Identifier: GPL-3.0-or-later
#include "i18n/LanguageModule.h"

#include "i18n/CommonTextContainer.h"
#include "i18n/LanguageDispatcher.h"
#include "i18n/LanguageFile.h"
#include "i18n/LinkedTextContainer.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

// Null until the program assigns its module. linkToLanguageModule refuses to link while it is
// null, and the destructor clears it only while it still points to the module being destroyed.
LanguageModule *activeLanguageModule = nullptr;

LanguageModule::LanguageModule(QObject *parent)
    : QObject(parent)
    , dispatcher(new LanguageDispatcher(this))
    , commonTexts(new CommonTextContainer(this)) {
    setObjectName(QStringLiteral("DataModule1"));
    dispatcher->setObjectName(QStringLiteral("siLangDispatcher1"));
    commonTexts->setObjectName(QStringLiteral("siLang1"));
    // The translator is a child of the module, so it is deleted with it. It is installed in the
    // application only while a catalogue for the active language is loaded.
    _qtTexts = new QTranslator(this);
    connect(dispatcher, &LanguageDispatcher::activeLanguageChanged, this, &LanguageModule::installQtTexts);
    // Called once directly for the starting language, since the connection only reacts to later
    // changes.
    installQtTexts(dispatcher->activeLanguage());
}

void LanguageModule::installQtTexts(int language) {
    // Removed first, so the previous language's catalogue does not stay installed when the new
    // language has no catalogue or loading fails.
    QCoreApplication::removeTranslator(_qtTexts);
    // English is Qt's own language; German and Italian come from Qt's translations, where
    // installed. Without them Qt's few texts stay English, and nothing else changes.
    const LanguageInfo *info = languageInfo(language);
    if (info && info->qtCatalogue &&
        _qtTexts->load(QLatin1String(info->qtCatalogue), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(_qtTexts);
}

LanguageModule::~LanguageModule() {
    if (activeLanguageModule == this)
        activeLanguageModule = nullptr;
}

bool linkToLanguageModule(LinkedTextContainer *container) {
    if (!activeLanguageModule || !container)
        return false;
    container->setCommonContainer(activeLanguageModule->commonTexts);
    container->setLangDispatcher(activeLanguageModule->dispatcher);
    return true;
}
