#pragma once

#include "SerialSettings.h"

#include <QDialog>

class QComboBox;

// The balance setup dialog: caption "Setup", one group " Settings " with six lists from which a
// value can only be chosen, and OK / Cancel. Each list starts at the settings' current value.
class TComSetupFrm : public QDialog {
    Q_OBJECT

public:
    explicit TComSetupFrm(const SerialSettings &settings, QWidget *parent = nullptr);

    // The settings as chosen in the lists; a custom baud rate keeps its number.
    SerialSettings chosenSettings() const;

    // The serial ports of this computer by the names a port is opened with.
    static QStringList availablePortNames();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QComboBox *addList(const QString &objectName, const QStringList &values, const QString &current);

    SerialSettings _settings;
    QComboBox *_port = nullptr;
    QComboBox *_baudRate = nullptr;
    QComboBox *_dataBits = nullptr;
    QComboBox *_stopBits = nullptr;
    QComboBox *_parity = nullptr;
    QComboBox *_flowControl = nullptr;
};

// Shows the setup dialog modally; OK applies the six choices to `settings` and returns true,
// Cancel changes nothing.
bool ShowSetupDialog(SerialSettings &settings, QWidget *parent = nullptr);

// The balance setup command: the dialog, then the settings written to `comPortPath` and read back
// into `comport`, whichever button closed the dialog. An error while writing or reading the file
// propagates (EIniFileException); `comport` then keeps the values chosen in the dialog.
void RunComPortSetup(SerialSettings &comport, const QString &comPortPath, QWidget *parent = nullptr);
