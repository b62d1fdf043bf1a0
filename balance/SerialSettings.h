#pragma once

#include <QString>
#include <QStringList>

class QSerialPort;

// How the balance's serial line is set up. The same settings are kept by the main window between
// balance setups and loaded by every balance reader when it opens the port.

enum class BaudRate {
    Custom,
    B110,
    B300,
    B600,
    B1200,
    B2400,
    B4800,
    B9600,
    B14400,
    B19200,
    B38400,
    B56000,
    B57600,
    B115200,
    B128000,
    B256000
};
enum class StopBits { One, OneAndHalf, Two };
enum class DataBits { Five, Six, Seven, Eight };
enum class Parity { None, Odd, Even, Mark, Space };
// Custom leaves the individual handshake lines as the port has them.
enum class FlowControl { Hardware, Software, None, Custom };

struct SerialSettings {
    // Port names are whatever the system uses: "COM3", "/dev/ttyUSB0", a pseudo-terminal path.
    QString port = QStringLiteral("COM1");
    BaudRate baudRate = BaudRate::B9600;
    int customBaudRate = 9600; // used only when baudRate is Custom
    StopBits stopBits = StopBits::One;
    DataBits dataBits = DataBits::Eight;
    Parity parity = Parity::None;
    FlowControl flowControl = FlowControl::None;

    // The bits per second the line runs at.
    int bitsPerSecond() const;

    bool operator==(const SerialSettings &other) const;
    bool operator!=(const SerialSettings &other) const { return !(*this == other); }
};

// The texts that stand for each value in comport.ini and in the setup dialog, in the order offered.
const QStringList &baudRateTexts();
const QStringList &stopBitsTexts();
const QStringList &dataBitsTexts();
const QStringList &parityTexts();
const QStringList &flowControlTexts();

QString baudRateText(BaudRate value);
QString stopBitsText(StopBits value);
QString dataBitsText(DataBits value);
QString parityText(Parity value);
QString flowControlText(FlowControl value);

// Texts are matched without regard to letter case. An unrecognised text reads as 9600 baud, 1 stop
// bit, 8 data bits, no parity, or custom flow control.
BaudRate baudRateFromText(const QString &text);
StopBits stopBitsFromText(const QString &text);
DataBits dataBitsFromText(const QString &text);
Parity parityFromText(const QString &text);
FlowControl flowControlFromText(const QString &text);

// The section of comport.ini: the program never names its port objects, so main window and
// readers share the section with the empty name, written "[]".
inline const QString kSerialSettingsSection;

// Takes over every key present in the ini file at `path`; a missing key, or a missing file, keeps
// the current setting. A file that exists but cannot be read raises EIniFileException.
void LoadSettings(SerialSettings &settings, const QString &path);

// Writes Port, BaudRate, [CustomBaudRate], StopBits, DataBits, Parity, FlowControl, keeping every
// other line of the file. CustomBaudRate is written only for a custom baud rate. A file that cannot
// be written raises EIniFileException.
void StoreSettings(const SerialSettings &settings, const QString &path);

// Puts the settings on a port that is about to be opened.
void applySerialSettings(QSerialPort &port, const SerialSettings &settings);
