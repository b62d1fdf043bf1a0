#include "ApplicationErrors.h"

#include "Exceptions.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

namespace {

const QString kTitle = QStringLiteral("Quarvel");

QWidget *activeParent() {
    return QApplication::activeWindow();
}

} // namespace

QString generalErrorText(const QString &message) {
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

bool runGuarded(const std::function<void()> &step) {
    try {
        step();
        return true;
    } catch (const EAbort &) {
    } catch (const Exception &error) {
        messageService().showError(generalErrorText(error.message()));
    } catch (const std::exception &error) {
        messageService().showError(generalErrorText(QString::fromLocal8Bit(error.what())));
    }
    return false;
}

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
