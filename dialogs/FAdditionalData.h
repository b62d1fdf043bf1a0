#pragma once

#include <QDialog>

class LinkedTextContainer;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class TMeasurementDataModule;

// Shows and edits the sample name and the two notes of the current active measurement. It posts
// nothing itself: the main window's timer writes what was typed within a second.
class TAdditionalData : public QDialog {
    Q_OBJECT

public:
    TAdditionalData(TMeasurementDataModule *store, QWidget *parent = nullptr);

    QWidget *Panel1;
    QWidget *Panel2;
    QWidget *Panel3;
    QPushButton *Button1;
    QLabel *Label1;
    QLabel *Label2;
    QPlainTextEdit *txtAdditionalData1;
    QPlainTextEdit *txtAdditionalData2;
    QLabel *Label3;
    QLineEdit *cxDBTextEdit1;
    LinkedTextContainer *siLangLinked_AdditionalData;

    void Button1Click();

protected:
    void showEvent(QShowEvent *event) override;
};
