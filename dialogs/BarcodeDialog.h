// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class LinkedTextContainer;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class MeasurementStore;

// Asks for a dish barcode and makes the active measurement carrying it the current row. Closes
// with OK exactly when such a measurement was found.
class BarcodeDialog : public QDialog {
    Q_OBJECT

public:
    BarcodeDialog(MeasurementStore *store, QWidget *parent = nullptr);

    QWidget *buttonBar;
    QWidget *contentPanel;
    QWidget *buttonBarRight;
    QPushButton *cancelButton;
    QPushButton *saveButton;
    QLabel *promptLabel;
    QLineEdit *barcodeEdit;
    QLabel *illustration;
    LinkedTextContainer *languageLink;

    void updateStrings();
    void onLanguageChanged();
    void saveClicked();
    void cancelClicked();

    static QString strBARCODE_NOT_FOUND_ERROR;

protected:
    void showEvent(QShowEvent *event) override;

private:
    MeasurementStore *_store;
};
