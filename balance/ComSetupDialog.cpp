/*
 * Builds a fixed-size modal dialog whose six non-editable combo boxes start at the values of a
 * SerialSettings copy, and reads the chosen texts back into a settings copy through the text/value
 * helpers. Nothing is applied until chosenSettings() is called after the dialog closes.
 * ShowSetupDialog uses it for a single edit, and RunComPortSetup adds a write and read-back of the
 * settings file.
 */
#include "ComSetupDialog.h"

#include "DesignScale.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSerialPortInfo>
#include <QVBoxLayout>

TComSetupFrm::TComSetupFrm(const SerialSettings &settings, QWidget *parent)
    : QDialog(parent)
    , _settings(settings) {
    setObjectName(QStringLiteral("ComSetupFrm"));
    setWindowTitle(QStringLiteral("Setup"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto *group = new QGroupBox(QStringLiteral(" Settings "), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *form = new QFormLayout(group);

    QStringList ports = availablePortNames();
    // A port no longer plugged in is put first, so an existing setting is neither lost nor
    // silently replaced by another port.
    if (!ports.contains(settings.port))
        ports.prepend(settings.port); // the current port stays choosable even when it is not present
    _port = addList(QStringLiteral("Combo1"), ports, settings.port);
    form->addRow(QStringLiteral("Port"), _port);
    _baudRate = addList(QStringLiteral("Combo2"), baudRateTexts(), baudRateText(settings.baudRate));
    form->addRow(QStringLiteral("Baud rate"), _baudRate);
    _dataBits = addList(QStringLiteral("Combo3"), dataBitsTexts(), dataBitsText(settings.dataBits));
    form->addRow(QStringLiteral("Data bits"), _dataBits);
    _stopBits = addList(QStringLiteral("Combo4"), stopBitsTexts(), stopBitsText(settings.stopBits));
    form->addRow(QStringLiteral("Stop bits"), _stopBits);
    _parity = addList(QStringLiteral("Combo5"), parityTexts(), parityText(settings.parity));
    form->addRow(QStringLiteral("Parity"), _parity);
    _flowControl =
        addList(QStringLiteral("Combo6"), flowControlTexts(), flowControlText(settings.flowControl));
    form->addRow(QStringLiteral("Flow control"), _flowControl);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Button2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    // 231 x 216 as designed, scaled to the font; larger fonts get the room they need.
    setFixedSize(DesignScale::of(this).toScreen(QSize(231, 216)).expandedTo(sizeHint()));
}

QComboBox *TComSetupFrm::addList(const QString &objectName, const QStringList &values,
                                 const QString &current) {
    auto *list = new QComboBox(this);
    list->setObjectName(objectName);
    list->setEditable(false);
    list->addItems(values);
    // indexOf gives -1 for a value missing from the list; the box then shows its first entry, so
    // chosenSettings() returns that entry rather than the original value.
    list->setCurrentIndex(std::max(0, static_cast<int>(values.indexOf(current))));
    return list;
}

void TComSetupFrm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Done after the base show so rect() has its final fixed size; the available geometry leaves
    // out task bars. With no screen the dialog stays where the window system put it.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

SerialSettings TComSetupFrm::chosenSettings() const {
    // Starts from the stored copy, so fields the dialog has no list for come back unchanged.
    SerialSettings chosen = _settings;
    chosen.port = _port->currentText();
    chosen.baudRate = baudRateFromText(_baudRate->currentText());
    chosen.dataBits = dataBitsFromText(_dataBits->currentText());
    chosen.stopBits = stopBitsFromText(_stopBits->currentText());
    chosen.parity = parityFromText(_parity->currentText());
    chosen.flowControl = flowControlFromText(_flowControl->currentText());
    return chosen;
}

QStringList TComSetupFrm::availablePortNames() {
    QStringList names;
    // Windows opens ports by short name, other systems by device path, so each platform lists the
    // form it opens with.
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
#ifdef Q_OS_WIN
        names.append(info.portName()); // "COM3"
#else
        names.append(info.systemLocation()); // "/dev/ttyUSB0"
#endif
    }
    // Sorted so the list order does not depend on the order the ports are enumerated in.
    names.sort();
    return names;
}

bool ShowSetupDialog(SerialSettings &settings, QWidget *parent) {
    TComSetupFrm dialog(settings, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    settings = dialog.chosenSettings();
    return true;
}

void RunComPortSetup(SerialSettings &comport, const QString &comPortPath, QWidget *parent) {
    // Its result is not checked: after Cancel, comport is unchanged and those values are written
    // to the file.
    ShowSetupDialog(comport, parent);
    StoreSettings(comport, comPortPath);
    // Reading back makes comport hold exactly what the file now contains.
    LoadSettings(comport, comPortPath);
}
