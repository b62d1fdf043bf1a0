// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ApplicationErrors.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>

namespace {

const QString kTitle = QStringLiteral("Quarvel");

// Swallows the keys of a box and its buttons until the box has been open for a moment.
class KeyGuard final : public QObject {
public:
    KeyGuard(QWidget *box, int ms)
        : QObject(box)
        , _ms(ms) {
        _open.start();
        box->installEventFilter(this);
        for (QWidget *child : box->findChildren<QWidget *>())
            child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            return _open.elapsed() < _ms;
        default:
            return false;
        }
    }

private:
    QElapsedTimer _open;
    int _ms;
};

// The window the box belongs to: the open dialog, else the active window. While a window is
// being closed none may be active; the box then goes over the main window rather than nowhere.
QWidget *activeParent() {
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->inherits("QMainWindow"))
            return top;
    }
    return nullptr;
}

// Shows a box and gives the keyboard back to the window it came from, so the next scan lands
// there and not in a window that nothing has activated.
QMessageBox::StandardButton showBox(QMessageBox::Icon icon, const QString &text,
                                    QMessageBox::StandardButtons buttons) {
    QPointer<QWidget> parent = activeParent();
    QPointer<QWidget> focus = QApplication::focusWidget();
    QMessageBox box(icon, kTitle, text, buttons, parent);
    if (icon == QMessageBox::Warning || icon == QMessageBox::Critical)
        new KeyGuard(&box, MessageBoxService::kFaultKeyGuardMs);
    const auto answer = static_cast<QMessageBox::StandardButton>(box.exec());
    if (parent && parent->isVisible()) {
        parent->activateWindow();
        if (focus && focus->window() == parent->window())
            focus->setFocus();
    }
    return answer;
}

} // namespace

bool MessageBoxService::askYesNo(const QString &text) {
    return showBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void MessageBoxService::showWarning(const QString &text) {
    showBox(QMessageBox::Warning, text, QMessageBox::Ok);
}

void MessageBoxService::showInformation(const QString &text) {
    showBox(QMessageBox::Information, text, QMessageBox::Ok);
}

void MessageBoxService::showError(const QString &text) {
    showBox(QMessageBox::Critical, text, QMessageBox::Ok);
}

std::optional<QString> MessageBoxService::askReason(const QString &question, const QStringList &choices) {
    bool ok = false;
    // The list offers the usual reasons; any other can be typed over it. Nothing is chosen
    // beforehand, so a reason is always given on purpose.
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("Quarvel"));
    dialog.setLabelText(question);
    dialog.setComboBoxItems(choices);
    dialog.setComboBoxEditable(true);
    dialog.setTextValue(QString());
    ok = dialog.exec() == QDialog::Accepted;
    if (!ok)
        return std::nullopt;
    return dialog.textValue().trimmed();
}
