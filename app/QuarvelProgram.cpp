#include "app/QuarvelProgram.h"

#include <QApplication>

QuarvelProgram::QuarvelProgram() {
    _form.setMeasurementDataModule(&_store);
    _form.setImageList(&_images);
    QApplication::setWindowIcon(_images.applicationIcon());
    DataModule1 = &_language;
    linkToLanguageModule(_form.siLangLinked_Form1);
    linkToLanguageModule(_store.siLangLinked_MeasurementDataModule);
}

QuarvelProgram::~QuarvelProgram() {
    DataModule1 = nullptr;
}
