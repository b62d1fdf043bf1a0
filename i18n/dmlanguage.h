#pragma once

#include <QObject>

class CommonTextContainer;
class QTranslator;
class LanguageDispatcher;
class LinkedTextContainer;

// The language data module: the dispatcher and the common container that every translated window
// and module links to. The program creates one, `DataModule1`, after the main window and the
// other data modules.
class TDataModule1 : public QObject {
    Q_OBJECT

public:
    explicit TDataModule1(QObject *parent = nullptr);
    ~TDataModule1() override;

    LanguageDispatcher *siLangDispatcher1;
    CommonTextContainer *siLang1;

private:
    // Qt's own texts (the buttons of message boxes and file dialogs) in the active language, so
    // a German or Italian window has no English "Yes" in it.
    void installQtTexts(int language);
    QTranslator *_qtTexts;
};

// The program's language module; set by the program when it creates it, cleared when it goes.
extern TDataModule1 *DataModule1;

// Links a container to DataModule1's dispatcher and common container. Returns false, changing
// nothing, while DataModule1 does not exist; the program links such early containers once it does.
bool linkToLanguageModule(LinkedTextContainer *container);
