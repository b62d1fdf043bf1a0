#include "ApplicationErrors.h"
#include "EventLog.h"
#include "FMainMirtaval.h"
#include "dmMirtavalImage.h"
#include "dmlanguage.h"
#include "store/dmMeasurement.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quarvel"));

    // The event log comes first and goes last.
    globalEventLog();
    setMessageService(std::make_shared<MessageBoxService>());
    int result = 0;
    {
        TForm1 Form1;
        TMeasurementDataModule MeasurementDataModule;
        Form1.setMeasurementDataModule(&MeasurementDataModule);
        TMirtavalImageDataModule MirtavalImageDataModule;
        Form1.setImageList(&MirtavalImageDataModule);
        QApplication::setWindowIcon(MirtavalImageDataModule.applicationIcon());
        TDataModule1 languageModule;
        DataModule1 = &languageModule;
        linkToLanguageModule(Form1.siLangLinked_Form1);
        linkToLanguageModule(MeasurementDataModule.siLangLinked_MeasurementDataModule);
        Form1.show();
        result = QApplication::exec();
    }
    destroyGlobalEventLog();
    return result;
}
