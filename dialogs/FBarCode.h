#pragma once

#include <QDialog>

class LinkedTextContainer;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TMeasurementDataModule;

// Asks for a dish barcode and makes the active measurement carrying it the current row. Closes
// with OK exactly when such a measurement was found.
class TBarCode : public QDialog {
    Q_OBJECT

public:
    TBarCode(TMeasurementDataModule *store, QWidget *parent = nullptr);

    QWidget *Panel1;
    QWidget *Panel2;
    QWidget *Panel3;
    QPushButton *btnCancel;
    QPushButton *btnSave;
    QLabel *Label1;
    QLineEdit *txtBarcode;
    QLabel *Image1;
    LinkedTextContainer *siLangLinked_BarCode;

    void UpdateStrings();
    void siLangLinked_BarCodeChangeLanguage();
    void btnSaveClick();
    void btnCancelClick();

    static QString strBARCODE_NOT_FOUND_ERROR;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TMeasurementDataModule *_store;
};
