#include "dmlanguage.h"

#include "CommonTextContainer.h"
#include "LanguageDispatcher.h"
#include "LinkedTextContainer.h"

TDataModule1 *DataModule1 = nullptr;

TDataModule1::TDataModule1(QObject *parent)
    : QObject(parent)
    , siLangDispatcher1(new LanguageDispatcher(this))
    , siLang1(new CommonTextContainer(this)) {
    setObjectName(QStringLiteral("DataModule1"));
    siLangDispatcher1->setObjectName(QStringLiteral("siLangDispatcher1"));
    siLang1->setObjectName(QStringLiteral("siLang1"));
}

TDataModule1::~TDataModule1() {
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
