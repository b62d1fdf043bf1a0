/*
 * Builds the language module: the dispatcher, the common container and a translator for Qt's own
 * texts that follows the dispatcher's active language. linkToLanguageModule hands that dispatcher
 * and container to a window's container once DataModule1 points at a module.
 */
#include "i18n/dmlanguage.h"

#include "i18n/CommonTextContainer.h"
#include "i18n/LanguageDispatcher.h"
#include "i18n/LinkedTextContainer.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

TDataModule1 *DataModule1 = nullptr;

TDataModule1::TDataModule1(QObject *parent)
    : QObject(parent)
    , siLangDispatcher1(new LanguageDispatcher(this))
    , siLang1(new CommonTextContainer(this)) {
    setObjectName(QStringLiteral("DataModule1"));
    siLangDispatcher1->setObjectName(QStringLiteral("siLangDispatcher1"));
    siLang1->setObjectName(QStringLiteral("siLang1"));
    // Created before the connect and the first installQtTexts call, which both use it.
    _qtTexts = new QTranslator(this);
    connect(siLangDispatcher1, &LanguageDispatcher::activeLanguageChanged, this,
            &TDataModule1::installQtTexts);
    installQtTexts(siLangDispatcher1->ActiveLanguage());
}

void TDataModule1::installQtTexts(int language) {
    // Removed first so that a change to English, or a failed load, leaves no earlier language's Qt
    // texts installed.
    QCoreApplication::removeTranslator(_qtTexts);
    // English is Qt's own language; German and Italian come from Qt's translations, where
    // installed. Without them Qt's few texts stay English, and nothing else changes.
    const char *name = language == 1 ? "de" : language == 3 ? "it" : nullptr;
    if (name && _qtTexts->load(QStringLiteral("qtbase_") + QLatin1String(name),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(_qtTexts);
}

TDataModule1::~TDataModule1() {
    // Clears the global only when it points here, so destroying another instance leaves the
    // program's module set.
    if (DataModule1 == this)
        DataModule1 = nullptr;
}

bool linkToLanguageModule(LinkedTextContainer *container) {
    if (!DataModule1 || !container)
        return false;
    container->setCommonContainer(DataModule1->siLang1);
    container->setLangDispatcher(DataModule1->siLangDispatcher1);
    return true;
}
