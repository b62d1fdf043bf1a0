// The main window's workflow commands: a new measurement, the weighing commands, additional
// data, the balance setup and the timer that keeps the remaining times current.
#include "app/FMainMirtaval.h"
#include "balance/ComSetupDialog.h"
#include "dialogs/FAdditionalData.h"
#include "dialogs/FBarCode.h"
#include "dialogs/FBasicWeight.h"
#include "dialogs/FDryWeight.h"
#include "dialogs/FWetWeight.h"
#include "dialogs/frealnewentry.h"
#include "store/dmMeasurement.h"
#include "support/Exceptions.h"
#include "support/MessageService.h"
#include "support/ProgramFolders.h"

#include <QLineEdit>
#include <QScopeGuard>

#include <memory>

void TForm1::AC_NewExecute() {
    if (!_store)
        return;
    auto prompt = std::make_unique<TNewEntry1>(this);
    const bool confirmed = prompt->exec() == QDialog::Accepted;
    // The barcode is looked up whatever way the prompt was closed.
    const QString barcode = prompt->txtValue->text();
    if (_store->SelectMeasurementEntry(barcode)) {
        // A dish whose empty weighing was cancelled would otherwise be blocked for good: "Neu"
        // takes it up where it stopped.
        if (confirmed && _store->ADOMeasurementDataSetLeergewicht->IsNull() &&
            _store->ADOMeasurementDataSetStatus->AsInteger() == 1) {
            TBasicWeight weighing(_store, this);
            weighing.exec();
            return;
        }
        messageService().showWarning(strBARCODE_ALLREADY_EXISTS);
        throw EAbort();
    }
    if (confirmed && !barcode.isEmpty()) {
        _store->CreateEmptyMeasurementEntry(barcode);
        showCurrentRow();
        TBasicWeight weighing(_store, this);
        weighing.exec();
        showCurrentRow();
    }
}

template <typename WeighingWindow>
void TForm1::runWeighingCommand() {
    if (!_store)
        return;
    if (!_barcodeWindow)
        _barcodeWindow = new TBarCode(_store, this);
    // The prompt goes whatever happens below.
    const std::unique_ptr<TBarCode> prompt(_barcodeWindow);
    const auto forgetPrompt = qScopeGuard([this] { _barcodeWindow = nullptr; });
    if (prompt->exec() != QDialog::Accepted)
        return;
    WeighingWindow weighing(_store, this);
    weighing.exec();
}

void TForm1::AC_WetExecute() {
    runWeighingCommand<TWetWeight>();
}

void TForm1::AC_DryExecute() {
    runWeighingCommand<TDryWeight>();
}

void TForm1::AC_B_Zusatzdaten1Execute() {
    if (!_store || !_store->ADOMeasurementDataSet->Active() || _store->ADOMeasurementDataSet->IsEmpty()) {
        messageService().showInformation(languageText(QStringLiteral("strMSG_SELECT_MEASUREMENT")));
        return;
    }
    TAdditionalData additionalData(_store, this);
    additionalData.exec();
}

void TForm1::AC_ComPortExecute() {
    withFileMessages([this] {
        RunComPortSetup(_comport, programFilePath(strCOM_FILE_NAME), this,
                        [this](const QString &key) { return languageText(key); });
    });
}

void TForm1::CalculationTimerTimer() {
    if (!_store)
        return;
    TDataSet *dataSet = _store->ADOMeasurementDataSet;
    // Before the database is open there is nothing to count down.
    if (!dataSet->Active() || dataSet->IsEmpty())
        return;
    if (dataSet->State() == TDataSetState::Browse)
        dataSet->Edit();
    _store->CalculateTime();
    // A change the database refused is reported once, not at every tick.
    const quint64 pass = dataSet->calcPass();
    _store->PostActiveRow();
    // A post computes every row's remaining time already; once a second is enough.
    if (dataSet->calcPass() == pass)
        dataSet->recalculateAll();
}
