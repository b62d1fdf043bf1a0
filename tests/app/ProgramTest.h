// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The base of a window test that runs the whole program: it starts the program with its window
// shown, hands the test the window, the store and the language, and stops it again.

#include "app/MainWindow.h"
#include "app/QuarvelProgram.h"
#include "i18n/LanguageModule.h"
#include "store/MeasurementStore.h"
#include "tests/common/PrivateUserFolders.h"

#include <QObject>
#include <QtTest>

#include <memory>

class ProgramTest : public QObject {
public:
    // Runs before the application object exists: the program's settings and data go to the
    // test's own folders, also when the test is started by hand.
    static void initMain() { usePrivateUserFolders(); }

protected:
    std::unique_ptr<QuarvelProgram> _program;
    MainWindow *_form = nullptr;
    MeasurementStore *_store = nullptr;
    LanguageModule *_language = nullptr;

    // Called once the program is made, before its window shows: the place to install a test's
    // recorders and file choosers.
    virtual void programMade() {}

    void startProgram() {
        _program = std::make_unique<QuarvelProgram>();
        _form = &_program->form();
        _store = &_program->store();
        _language = &_program->language();
        programMade();
        _form->show();
        QVERIFY(QTest::qWaitForWindowExposed(_form));
    }

    void stopProgram() {
        if (_form)
            _form->close();
        _program.reset();
        _form = nullptr;
        _store = nullptr;
        _language = nullptr;
    }
};
