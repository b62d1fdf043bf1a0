#pragma once

#include "app/FMainMirtaval.h"
#include "app/dmMirtavalImage.h"
#include "i18n/dmlanguage.h"
#include "store/dmMeasurement.h"

// The program as shipped: the main window, the store, the images and the language module, put
// together and linked in one place. main() runs it; the tests and benchmarks run the same one.
class QuarvelProgram {
public:
    QuarvelProgram();
    ~QuarvelProgram();
    QuarvelProgram(const QuarvelProgram &) = delete;
    QuarvelProgram &operator=(const QuarvelProgram &) = delete;

    TForm1 &form() { return _form; }
    TMeasurementDataModule &store() { return _store; }
    TDataModule1 &language() { return _language; }

private:
    // Created in this order and destroyed the other way round: the language module goes first,
    // the window last.
    TForm1 _form;
    TMeasurementDataModule _store;
    TMirtavalImageDataModule _images;
    TDataModule1 _language;
};
