// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "balance/BalanceProtocols.h"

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

    // How the balance's lines are read; `standard` is the reading of balances that need no more.
    BalanceProtocol protocol = BalanceProtocol::Standard;
    // The `pattern` protocol's regular expression (see LinePattern.h).
    QString pattern;
    // Request mode, for balances that answer only when asked: the command sent (CR LF is added),
    // every requestIntervalMs; an answer that has not come within requestTimeoutMs counts as none.
    // Empty: the balance sends by itself.
    QString requestCommand;
    int requestIntervalMs = kDefaultRequestIntervalMs;
    int requestTimeoutMs = kDefaultRequestTimeoutMs;

    // The balance's serial number as typed in the setup, for the record of each weighing where
    // the balance cannot tell it itself; empty: not known.
    QString serialNumber;

    static constexpr int kDefaultRequestIntervalMs = 500;
    static constexpr int kDefaultRequestTimeoutMs = 1000;
    static constexpr int kMinRequestMs = 50;
    static constexpr int kMaxRequestMs = 60000;
    static constexpr int kMaxRequestCommandLength = 16;

    bool requestMode() const { return !requestCommand.isEmpty(); }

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

// A request command as the file or the dialog gives it: printable ASCII, at most
// kMaxRequestCommandLength characters, blanks around it dropped; anything else reads as none, so
// no stray byte is ever sent to the balance.
QString sanitizedRequestCommand(const QString &text);

// Takes over every key present in the ini file at `path`; a missing key, or a missing file, keeps
// the current setting. A file that exists but cannot be read raises IniFileError.
void loadSerialSettings(SerialSettings &settings, const QString &path);

// Writes Port, BaudRate, [CustomBaudRate], StopBits, DataBits, Parity, FlowControl, keeping every
// other line of the file. SerialNumber is written only when one is set. CustomBaudRate is written only for a
// custom baud rate. Protocol is written only for a protocol other than `standard`, Pattern only for
// `pattern`, RequestCommand, RequestInterval and RequestTimeout only in request mode; otherwise they are
// removed, so the file of a balance that needs none of them stays as it always was. The file is read once and
// written once, whole. A file that cannot be written raises IniFileError.
void storeSerialSettings(const SerialSettings &settings, const QString &path);

// How the settings' balance lines are read: the protocol with its expression.
BalanceLineFormat lineFormatOf(const SerialSettings &settings);

// Puts the settings on a port that is about to be opened.
void applySerialSettings(QSerialPort &port, const SerialSettings &settings);
