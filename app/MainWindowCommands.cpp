// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's workflow commands: a new measurement, the weighing commands, additional
// data, the balance setup and the timer that keeps the remaining times current.
#include "app/MainWindow.h"
#include "balance/BalanceSetupDialog.h"
#include "dialogs/AdditionalDataDialog.h"
#include "dialogs/BarcodeDialog.h"
#include "dialogs/DryWeightDialog.h"
#include "dialogs/EmptyWeightDialog.h"
#include "dialogs/NewMeasurementDialog.h"
#include "dialogs/WetWeightDialog.h"
#include "store/MeasurementStore.h"
#include "support/Exceptions.h"
#include "support/MessageService.h"
#include "support/ProgramFolders.h"

#include <QLineEdit>
#include <QScopeGuard>

#include <memory>

void MainWindow::newMeasurement() {
    if (!_store)
        return;
    auto prompt = std::make_unique<NewMeasurementDialog>(this);
    const bool confirmed = prompt->exec() == QDialog::Accepted;
    // The barcode is looked up whatever way the prompt was closed.
    const QString barcode = prompt->valueEdit->text();
    if (_store->selectMeasurement(barcode)) {
        // A dish whose empty weighing was cancelled would otherwise be blocked for good: "Neu"
        // takes it up where it stopped.
        if (confirmed && _store->activeEmptyWeight->isNull() && _store->activeStatus->asInteger() == 1) {
            EmptyWeightDialog weighing(_store, this);
            weighing.exec();
            return;
        }
        messageService().showWarning(strBARCODE_ALLREADY_EXISTS);
        throw SilentAbort();
    }
    if (confirmed && !barcode.isEmpty()) {
        _store->createMeasurement(barcode);
        showCurrentRow();
        EmptyWeightDialog weighing(_store, this);
        weighing.exec();
        showCurrentRow();
    }
}

template <typename WeighingWindow>
void MainWindow::runWeighingCommand() {
    if (!_store)
        return;
    if (!_barcodeWindow)
        _barcodeWindow = new BarcodeDialog(_store, this);
    // The prompt goes whatever happens below.
    const std::unique_ptr<BarcodeDialog> prompt(_barcodeWindow);
    const auto forgetPrompt = qScopeGuard([this] { _barcodeWindow = nullptr; });
    if (prompt->exec() != QDialog::Accepted)
        return;
    WeighingWindow weighing(_store, this);
    weighing.exec();
}

void MainWindow::weighWet() {
    runWeighingCommand<WetWeightDialog>();
}

void MainWindow::weighDry() {
    runWeighingCommand<DryWeightDialog>();
}

void MainWindow::editAdditionalData() {
    if (!_store || !_store->activeDataSet->active() || _store->activeDataSet->isEmpty()) {
        messageService().showInformation(languageText(QStringLiteral("strMSG_SELECT_MEASUREMENT")));
        return;
    }
    AdditionalDataDialog additionalData(_store, this);
    additionalData.exec();
}

void MainWindow::setUpBalance() {
    withFileMessages([this] {
        runBalanceSetup(_comport, programFilePath(strCOM_FILE_NAME), this,
                        [this](const QString &key) { return languageText(key); });
    });
}

void MainWindow::tick() {
    if (!_store)
        return;
    DataSet *dataSet = _store->activeDataSet;
    // Before the database is open there is nothing to count down.
    if (!dataSet->active() || dataSet->isEmpty())
        return;
    // The remaining times count on: the grid repaints what changed. Nothing is written; what is
    // typed is saved when it is committed.
    dataSet->recalculateAll();
}
