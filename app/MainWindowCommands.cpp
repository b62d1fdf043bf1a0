// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's workflow commands: a new measurement, the weighing commands, one scan that
// opens a dish's next step, weighing a dish again, additional data, the balance setup and the
// timer that keeps the remaining times current.
#include "app/GridTableView.h"
#include "app/MainWindow.h"
#include "balance/BalanceSetupDialog.h"
#include "dialogs/AdditionalDataDialog.h"
#include "dialogs/BarcodeDialog.h"
#include "dialogs/ChangedRowQuestion.h"
#include "dialogs/DryWeightDialog.h"
#include "dialogs/EmptyWeightDialog.h"
#include "dialogs/NewMeasurementDialog.h"
#include "dialogs/WetWeightDialog.h"
#include "store/MeasurementStore.h"
#include "support/Exceptions.h"
#include "support/MessageService.h"
#include "support/ProgramFolders.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>

#include <memory>

void MainWindow::newMeasurement() {
    if (!_store)
        return;
    auto prompt = std::make_unique<NewMeasurementDialog>(this);
    const bool confirmed = prompt->exec() == QDialog::Accepted;
    // The barcode is looked up whatever way the prompt was closed.
    const QString barcode = prompt->valueEdit->text();
    askAboutChangedRow(*_store, _store->refreshActiveList());
    if (_store->selectMeasurement(barcode)) {
        // A dish whose empty weighing was cancelled would otherwise be blocked for good: "Neu"
        // takes it up where it stopped.
        if (confirmed && _store->activeValue(MeasurementFieldId::EmptyWeight).isNull() &&
            _store->activeValue(MeasurementFieldId::Status).asInteger() == 1) {
            weighEmptyDish();
            return;
        }
        messageService().showWarning(strBARCODE_ALLREADY_EXISTS);
        throw SilentAbort();
    }
    if (confirmed && !barcode.isEmpty()) {
        _store->createMeasurement(barcode);
        showCurrentRow();
        weighEmptyDish();
    }
}

void MainWindow::weighEmptyDish() {
    showCurrentRow();
    EmptyWeightDialog weighing(_store, this);
    weighing.exec();
    showCurrentRow();
}

void MainWindow::startMeasurement(const QString &barcode) {
    // The scanned barcode meets the same checks as one typed into "Neu".
    NewMeasurementDialog prompt(this);
    prompt.valueEdit->setText(barcode);
    prompt.saveClicked();
    if (prompt.result() != QDialog::Accepted)
        return;
    _store->createMeasurement(barcode);
    weighEmptyDish();
}

template <typename WeighingWindow>
void MainWindow::weighCurrent() {
    showCurrentRow();
    WeighingWindow weighing(_store, this);
    // A dish that is not at this step yet is refused before anything is typed or weighed.
    if (!weighing.canWeigh())
        return;
    weighing.exec();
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
    weighCurrent<WeighingWindow>();
}

void MainWindow::weighWet() {
    runWeighingCommand<WetWeightDialog>();
}

void MainWindow::weighDry() {
    runWeighingCommand<DryWeightDialog>();
}

void MainWindow::openNextStep(const QString &barcode) {
    if (!_store)
        return;
    askAboutChangedRow(*_store, _store->refreshActiveList());
    if (!_store->selectMeasurement(barcode)) {
        startMeasurement(barcode);
        return;
    }
    // The step the measurement waits for follows from what it holds: a dish without its empty
    // weight (a cancelled "Neu"), then the wet sample, then the dried one.
    if (_store->activeValue(MeasurementFieldId::EmptyWeight).isNull())
        weighEmptyDish();
    else if (_store->activeValue(MeasurementFieldId::WetWeight).isNull())
        weighCurrent<WetWeightDialog>();
    else
        weighCurrent<DryWeightDialog>();
}

namespace {

bool hasActiveRow(const MeasurementStore *store) {
    return store && store->activeListHasRows();
}

} // namespace

void MainWindow::redoEmptyWeighing() {
    if (!hasActiveRow(_store)) {
        messageService().showInformation(languageText(QStringLiteral("strMSG_SELECT_MEASUREMENT")));
        return;
    }
    const QString dish = _store->activeValue(MeasurementFieldId::Barcode).displayText();
    if (_store->activeValue(MeasurementFieldId::EmptyWeight).isNull()) {
        messageService().showInformation(languageText(QStringLiteral("strMSG_REDO_NO_EMPTY")).arg(dish));
        return;
    }
    if (!messageService().askYesNo(
            languageText(QStringLiteral("strMSG_REDO_EMPTY"))
                .arg(dish, _store->activeValue(MeasurementFieldId::EmptyWeight).displayText())))
        return;
    showCurrentRow();
    EmptyWeightDialog weighing(_store, this);
    weighing.setRedo(true);
    weighing.exec();
}

void MainWindow::redoWetWeighing() {
    if (!hasActiveRow(_store)) {
        messageService().showInformation(languageText(QStringLiteral("strMSG_SELECT_MEASUREMENT")));
        return;
    }
    const QString dish = _store->activeValue(MeasurementFieldId::Barcode).displayText();
    if (_store->activeValue(MeasurementFieldId::WetWeight).isNull()) {
        messageService().showInformation(languageText(QStringLiteral("strMSG_REDO_NO_WET")).arg(dish));
        return;
    }
    if (!messageService().askYesNo(
            languageText(QStringLiteral("strMSG_REDO_WET"))
                .arg(dish, _store->activeValue(MeasurementFieldId::SampleName).displayText(),
                     _store->activeValue(MeasurementFieldId::WetWeight).displayText())))
        return;
    showCurrentRow();
    WetWeightDialog weighing(_store, this);
    weighing.setRedo(true);
    weighing.exec();
}

void MainWindow::showActiveGridMenu(const QPoint &position) {
    if (!hasActiveRow(_store))
        return;
    // The row under the mouse is the one the commands weigh again.
    const QModelIndex index = activeView->indexAt(position);
    if (index.isValid())
        activeView->setCurrentIndex(index);
    QMenu menu(this);
    QAction *empty = menu.addAction(redoEmptyAction->text());
    empty->setEnabled(!_store->activeValue(MeasurementFieldId::EmptyWeight).isNull());
    QAction *wet = menu.addAction(redoWetAction->text());
    wet->setEnabled(!_store->activeValue(MeasurementFieldId::WetWeight).isNull());
    QAction *chosen = menu.exec(activeView->viewport()->mapToGlobal(position));
    // The command runs once the menu is gone, so its windows get the keyboard.
    if (QAction *command = chosen == empty ? redoEmptyAction : chosen == wet ? redoWetAction : nullptr)
        QMetaObject::invokeMethod(command, &QAction::trigger, Qt::QueuedConnection);
}

void MainWindow::editAdditionalData() {
    if (!hasActiveRow(_store)) {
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
    // What the setup saved is recorded in the trail (nothing when it was cancelled).
    auditSettings();
}

void MainWindow::tick() {
    if (!_store)
        return;
    // The remaining times count on: the grid repaints what changed. Nothing is written; what is
    // typed is saved when it is committed. The rows on screen are the ones that count.
    int first = 0;
    int last = -1;
    if (activeView && activeView->isVisible() && activeView->model()) {
        first = activeView->rowAt(0);
        last = activeView->rowAt(activeView->viewport()->height() - 1);
        if (first >= 0 && last < 0)
            last = activeView->model()->rowCount() - 1;
    }
    _store->recalculateActiveList(first, last);
}
