// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"
#include "support/MessageService.h"
#include "support/ProgramFolders.h"
#include "support/SerialDeviceAccess.h"

#include <QDir>

// Records a first-start setup only while the program folders are unconfigured, keeping its result
// in _firstStart until reportInstallation reports it.
void MainWindow::setUpFirstStartIfNeeded() {
    const ProgramFolders folders = currentProgramFolders();
    if (folders.unconfigured())
        _firstStart = setUpFirstStart(folders);
}

void MainWindow::reportInstallation() {
    // std::exchange empties _firstStart, so a repeated call does not show the first-start message
    // again.
    if (const std::optional<FirstStartSetup> setup = std::exchange(_firstStart, std::nullopt)) {
        // The message tells apart a newly created database from one that was kept.
        const QString key = setup->databaseCreated ? QStringLiteral("strMSG_FIRST_START")
                                                   : QStringLiteral("strMSG_FIRST_START_KEPT");
        messageService().showInformation(languageText(key).arg(QDir::toNativeSeparators(setup->configFile),
                                                               QDir::toNativeSeparators(setup->database)));
    }
    // Checked on every call, whether or not this is a first start.
    if (const std::optional<SerialDeviceRefusal> refusal = serialDeviceRefusal(_comport.port))
        messageService().showWarning(languageText(QStringLiteral("strMSG_PORT_PERMISSION"))
                                         .arg(refusal->device, refusal->user, refusal->group));
}
