#include "FMainMirtaval.h"

#include "Getver.h"

#include <QCoreApplication>
#include <QLabel>
#include <QStatusBar>

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quarvel"));
    resize(1047, 538);

    auto *statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("dxRibbonStatusBar1"));
    _statusText = new QLabel(statusBar);
    statusBar->addWidget(_statusText, 1);
    setStatusBar(statusBar);
}

void TForm1::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (_shown)
        return;
    _shown = true;
    FormShow();
}

void TForm1::FormShow() {
    _statusText->setText(QStringLiteral("Version: ") + getVersionString(QCoreApplication::applicationFilePath()));
}
