// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QuarvelProgram.h"

#include <QApplication>

QuarvelProgram::QuarvelProgram() {
    _form.setMeasurementStore(&_store);
    _form.setIcons(&_images);
    QApplication::setWindowIcon(_images.applicationIcon());
    // The module is made active before the window and store link to it.
    activeLanguageModule = &_language;
    linkToLanguageModule(_form.languageLink);
    linkToLanguageModule(_store.languageLink);
}

QuarvelProgram::~QuarvelProgram() {
    // The pointer is cleared here because the destructor's body runs before _language and the
    // other members are destroyed.
    activeLanguageModule = nullptr;
}
