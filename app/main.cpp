// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ApplicationErrors.h"
#include "app/QuarvelProgram.h"
#include "support/EventLog.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    // The application object must exist before any widget, and before any message box the service
    // may show.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quarvel"));

    // The event log comes first and goes last.
    globalEventLog();
    // Set before the program is built, so errors raised while it starts can already be shown.
    setMessageService(std::make_shared<MessageBoxService>());
    int result = 0;
    {
        QuarvelProgram program;
        program.form().show();
        result = QApplication::exec();
    }
    destroyGlobalEventLog();
    return result;
}
