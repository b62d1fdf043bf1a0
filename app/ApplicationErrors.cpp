#include "ApplicationErrors.h"

#include <QApplication>
#include <QMessageBox>

namespace {

const QString kTitle = QStringLiteral("Quarvel");

QWidget *activeParent() {
    return QApplication::activeWindow();
}

} // namespace

bool MessageBoxService::askYesNo(const QString &text) {
    return QMessageBox::question(activeParent(), kTitle, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void MessageBoxService::showWarning(const QString &text) {
    QMessageBox::warning(activeParent(), kTitle, text, QMessageBox::Ok);
}

void MessageBoxService::showInformation(const QString &text) {
    QMessageBox::information(activeParent(), kTitle, text, QMessageBox::Ok);
}

void MessageBoxService::showError(const QString &text) {
    QMessageBox::critical(activeParent(), kTitle, text, QMessageBox::Ok);
}
