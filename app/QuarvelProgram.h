// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/BlockedKeyRedirect.h"
#include "app/MainWindow.h"
#include "app/RibbonIcons.h"
#include "i18n/LanguageModule.h"
#include "store/MeasurementStore.h"

// The program as shipped: the main window, the store, the images and the language module, put
// together and linked in one place. main() runs it; the tests and benchmarks run the same one.
class QuarvelProgram {
public:
    QuarvelProgram();
    ~QuarvelProgram();
    QuarvelProgram(const QuarvelProgram &) = delete;
    QuarvelProgram &operator=(const QuarvelProgram &) = delete;

    MainWindow &form() { return _form; }
    MeasurementStore &store() { return _store; }
    LanguageModule &language() { return _language; }

private:
    // Created in this order and destroyed the other way round: the language module goes first,
    // the window last, the key redirect after it.
    BlockedKeyRedirect _keyRedirect;
    MainWindow _form;
    MeasurementStore _store;
    RibbonIcons _images;
    LanguageModule _language;
};
