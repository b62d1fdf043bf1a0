#include "EventLog.h"
#include "FMainMirtaval.h"
#include "dmMirtavalImage.h"
#include "dmlanguage.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quarvel"));

    // The event log comes first and goes last.
    globalEventLog();
    int result = 0;
    {
        TForm1 Form1;
        TMirtavalImageDataModule MirtavalImageDataModule;
        Form1.setImageList(&MirtavalImageDataModule);
        QApplication::setWindowIcon(MirtavalImageDataModule.applicationIcon());
        TDataModule1 languageModule;
        DataModule1 = &languageModule;
        linkToLanguageModule(Form1.siLangLinked_Form1);
        Form1.show();
        result = QApplication::exec();
    }
    destroyGlobalEventLog();
    return result;
}
