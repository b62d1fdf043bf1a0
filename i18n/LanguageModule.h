// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class CommonTextContainer;
class QTranslator;
class LanguageDispatcher;
class LinkedTextContainer;

// The language data module: the dispatcher and the common container that every translated window
// and module links to. The program creates one, `activeLanguageModule`, after the main window and the
// other data modules.
class LanguageModule : public QObject {
    Q_OBJECT

public:
    explicit LanguageModule(QObject *parent = nullptr);
    ~LanguageModule() override;

    LanguageDispatcher *dispatcher;
    CommonTextContainer *commonTexts;

private:
    // Qt's own texts (the buttons of message boxes and file dialogs) in the active language, so
    // a German or Italian window has no English "Yes" in it.
    void installQtTexts(int language);
    QTranslator *_qtTexts;
};

// The program's language module; set by the program when it creates it, cleared when it goes.
extern LanguageModule *activeLanguageModule;

// Links a container to activeLanguageModule's dispatcher and common container. Returns false, changing
// nothing, while activeLanguageModule does not exist; the program links such early containers once it does.
bool linkToLanguageModule(LinkedTextContainer *container);
