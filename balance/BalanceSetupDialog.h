// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "balance/SerialSettings.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;
class BalanceDetector;
class BalanceProbe;
struct BalanceReading;
struct DetectedProtocol;

// A text of the main window's string table by its key ("strSETUP_PROTOCOL").
using SetupTextLookup = std::function<QString(const QString &key)>;
// The built-in German texts, for a dialog shown without a main window.
QString builtInSetupText(const QString &key);

// The balance setup dialog: caption "Setup", one group " Settings " with the port (chosen from the
// list or typed: a device path, a symbolic link, a pseudo-terminal) and five lists from which a
// value can only be chosen, the protocol with its pattern, the optional request command and
// interval, and OK / Cancel. Each list starts at the settings' current value. The group " Test "
// reads the balance live with the settings as chosen: every line as it arrives, control
// characters visible, and how it is read; "Detect" listens (and asks) and proposes a protocol.
class BalanceSetupDialog : public QDialog {
    Q_OBJECT

public:
    explicit BalanceSetupDialog(const SerialSettings &settings, QWidget *parent = nullptr,
                                SetupTextLookup texts = builtInSetupText);
    ~BalanceSetupDialog() override;

    // The live test (also for tests): starts with the chosen settings, or stops.
    void startTest();
    void stopTest();
    bool testRunning() const;
    // The rows shown so far: received line and how it was read.
    QTableWidget *testTable() const { return _testTable; }
    // The most rows the test keeps; older ones scroll away.
    static constexpr int kMaxTestRows = 200;

    // Detection (also for tests): listens, asks, and proposes a protocol to confirm.
    void startDetection();
    bool detectionRunning() const;

    // The settings as chosen in the lists; a custom baud rate keeps its number.
    SerialSettings chosenSettings() const;

    // The serial ports of this computer by the names a port is opened with.
    static QStringList availablePortNames();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QComboBox *addList(const QString &objectName, const QStringList &values, const QString &current);
    void addTestRow(const QString &received, const QString &readAs);
    void flushTestRows();
    QString readAsText(const BalanceReading &reading) const;
    void restartTestIfRunning();
    void showPatternState();
    void detectionFinished(bool found, const DetectedProtocol &proposal);

    SerialSettings _settings;
    QComboBox *_port = nullptr;
    QComboBox *_baudRate = nullptr;
    QComboBox *_dataBits = nullptr;
    QComboBox *_stopBits = nullptr;
    QComboBox *_parity = nullptr;
    QComboBox *_flowControl = nullptr;
    QComboBox *_protocol = nullptr;
    QLineEdit *_pattern = nullptr;
    QLabel *_patternState = nullptr;
    QLineEdit *_requestCommand = nullptr;
    QSpinBox *_requestInterval = nullptr;
    // Where the balance cannot say its serial number, the one on its plate.
    QLineEdit *_serialNumber = nullptr;
    QPushButton *_testButton = nullptr;
    QPushButton *_detectButton = nullptr;
    QLabel *_testError = nullptr;
    QTableWidget *_testTable = nullptr;
    QTimer *_flushTimer = nullptr;
    BalanceProbe *_probe = nullptr;
    BalanceDetector *_detector = nullptr;
    SetupTextLookup _texts;
    // Rows waiting for the next refresh: a balance streaming fast never makes the dialog lag.
    QList<QPair<QString, QString>> _pendingRows;
};

// Shows the setup dialog modally; OK applies the choices to `settings` and returns true, Cancel
// changes nothing.
bool showBalanceSetupDialog(SerialSettings &settings, QWidget *parent = nullptr,
                            SetupTextLookup texts = builtInSetupText);

// The balance setup command: the dialog; on OK the settings are written to `comPortPath` (once,
// whole) and read back into `comport`. Cancel writes nothing, so a hand edit of the file stays. An
// error while writing or reading the file propagates (IniFileError); `comport` then keeps the
// values chosen in the dialog.
void runBalanceSetup(SerialSettings &comport, const QString &comPortPath, QWidget *parent = nullptr,
                     SetupTextLookup texts = builtInSetupText);
