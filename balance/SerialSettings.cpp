// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/SerialSettings.h"

#include "support/Exceptions.h"
#include "support/IniDocument.h"
#include "support/IniFile.h"

#include <QSerialPort>

namespace {

const QString kPort = QStringLiteral("Port");
const QString kBaudRate = QStringLiteral("BaudRate");
const QString kCustomBaudRate = QStringLiteral("CustomBaudRate");
const QString kStopBits = QStringLiteral("StopBits");
const QString kDataBits = QStringLiteral("DataBits");
const QString kParity = QStringLiteral("Parity");
const QString kFlowControl = QStringLiteral("FlowControl");
const QString kProtocol = QStringLiteral("Protocol");
const QString kPattern = QStringLiteral("Pattern");
const QString kRequestCommand = QStringLiteral("RequestCommand");
const QString kRequestInterval = QStringLiteral("RequestInterval");
const QString kRequestTimeout = QStringLiteral("RequestTimeout");
const QString kSerialNumber = QStringLiteral("SerialNumber");

// Used when CustomBaudRate is present but is not a positive whole number.
constexpr int kFallbackBaudRate = 9600;

// Maps an enum to its text by position, so each list below must follow its enum's order. An index
// outside the list gives an empty text.
template <typename Enum>
QString textOf(const QStringList &texts, Enum value) {
    return texts.value(static_cast<int>(value));
}

template <typename Enum>
Enum valueOf(const QStringList &texts, const QString &text, Enum fallback) {
    for (int i = 0; i < texts.size(); ++i) {
        // Trims and ignores case: " even " and "EVEN" both match "Even" at index 2. Text that
        // matches no entry returns the fallback.
        if (texts[i].compare(text.trimmed(), Qt::CaseInsensitive) == 0)
            return static_cast<Enum>(i);
    }
    return fallback;
}

// Milliseconds of a request setting; out of range or not a number keeps `fallback`.
int requestMilliseconds(const QString &text, int fallback) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // "  250 " counts as 250 when it lies within the limits. "abc", "2.5" and values outside the
    // limits give the fallback.
    if (!ok || value < SerialSettings::kMinRequestMs || value > SerialSettings::kMaxRequestMs)
        return fallback;
    return value;
}

// A value as the ini file keeps it: the reading trims blanks and drops one pair of enclosing
// quotes, so a value that has either is written in double quotes.
QString quotedIniValue(const QString &value) {
    // True for a blank at either end: " g" is stored as "\" g\"". A value already wrapped in
    // matching quotes, such as 'x', gets a further pair, so the reader drops only the outer one.
    const bool blankAtEnd = value != value.trimmed();
    const bool quoted = value.size() >= 2 &&
                        (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
                        value.back() == value.front();
    return blankAtEnd || quoted ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}

} // namespace

QString sanitizedRequestCommand(const QString &text) {
    // Over the maximum length, or any character outside printable ASCII after trimming, gives an
    // empty text. Loading and storing both treat an empty text as no request command.
    const QString command = text.trimmed();
    if (command.size() > SerialSettings::kMaxRequestCommandLength)
        return QString();
    for (const QChar c : command) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return QString();
    }
    return command;
}

const QStringList &baudRateTexts() {
    // Index 0 is Custom and the others are the listed rates. bitsPerSecond parses these texts, so
    // each entry must stay a plain number.
    static const QStringList texts{
        QStringLiteral("Custom"), QStringLiteral("110"),    QStringLiteral("300"),
        QStringLiteral("600"),    QStringLiteral("1200"),   QStringLiteral("2400"),
        QStringLiteral("4800"),   QStringLiteral("9600"),   QStringLiteral("14400"),
        QStringLiteral("19200"),  QStringLiteral("38400"),  QStringLiteral("56000"),
        QStringLiteral("57600"),  QStringLiteral("115200"), QStringLiteral("128000"),
        QStringLiteral("256000")};
    return texts;
}

const QStringList &stopBitsTexts() {
    static const QStringList texts{QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
    return texts;
}

const QStringList &dataBitsTexts() {
    static const QStringList texts{QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"),
                                   QStringLiteral("8")};
    return texts;
}

const QStringList &parityTexts() {
    static const QStringList texts{QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"),
                                   QStringLiteral("Mark"), QStringLiteral("Space")};
    return texts;
}

const QStringList &flowControlTexts() {
    // Custom is also the fallback for an unknown text. For Custom, applySerialSettings leaves the
    // port's handshake as it is.
    static const QStringList texts{QStringLiteral("Hardware"), QStringLiteral("Software"),
                                   QStringLiteral("None"), QStringLiteral("Custom")};
    return texts;
}

QString baudRateText(BaudRate value) {
    return textOf(baudRateTexts(), value);
}
QString stopBitsText(StopBits value) {
    return textOf(stopBitsTexts(), value);
}
QString dataBitsText(DataBits value) {
    return textOf(dataBitsTexts(), value);
}
QString parityText(Parity value) {
    return textOf(parityTexts(), value);
}
QString flowControlText(FlowControl value) {
    return textOf(flowControlTexts(), value);
}

BaudRate baudRateFromText(const QString &text) {
    return valueOf(baudRateTexts(), text, BaudRate::B9600);
}
StopBits stopBitsFromText(const QString &text) {
    return valueOf(stopBitsTexts(), text, StopBits::One);
}
DataBits dataBitsFromText(const QString &text) {
    return valueOf(dataBitsTexts(), text, DataBits::Eight);
}
Parity parityFromText(const QString &text) {
    return valueOf(parityTexts(), text, Parity::None);
}
FlowControl flowControlFromText(const QString &text) {
    return valueOf(flowControlTexts(), text, FlowControl::Custom);
}

int SerialSettings::bitsPerSecond() const {
    // Custom uses customBaudRate; any other rate parses its own text, so BaudRate::B9600 becomes
    // "9600" and then 9600.
    if (baudRate == BaudRate::Custom)
        return customBaudRate;
    return baudRateText(baudRate).toInt();
}

bool SerialSettings::operator==(const SerialSettings &other) const {
    return port == other.port && baudRate == other.baudRate && customBaudRate == other.customBaudRate &&
           stopBits == other.stopBits && dataBits == other.dataBits && parity == other.parity &&
           flowControl == other.flowControl && protocol == other.protocol && pattern == other.pattern &&
           requestCommand == other.requestCommand && requestIntervalMs == other.requestIntervalMs &&
           requestTimeoutMs == other.requestTimeoutMs && serialNumber == other.serialNumber;
}

void loadSerialSettings(SerialSettings &settings, const QString &path) {
    // One read of the file for all keys: a weighing window opens with one look at the disk.
    const IniDocument ini = IniFile(path).readableDocument();
    const auto value = [&ini](const QString &key) {
        return ini.value(kSerialSettingsSection, key);
    };
    if (const auto port = value(kPort))
        settings.port = *port;
    if (const auto rate = value(kBaudRate))
        settings.baudRate = baudRateFromText(*rate);
    if (const auto custom = value(kCustomBaudRate)) {
        bool ok = false;
        const int rate = custom->trimmed().toInt(&ok);
        // "abc", "0" or "-1" give 9600.
        settings.customBaudRate = ok && rate > 0 ? rate : kFallbackBaudRate;
    }
    if (const auto stopBits = value(kStopBits))
        settings.stopBits = stopBitsFromText(*stopBits);
    if (const auto dataBits = value(kDataBits))
        settings.dataBits = dataBitsFromText(*dataBits);
    if (const auto parity = value(kParity))
        settings.parity = parityFromText(*parity);
    if (const auto flowControl = value(kFlowControl))
        settings.flowControl = flowControlFromText(*flowControl);
    // An unknown protocol name reads as the standard reading, as a missing one does.
    if (const auto protocol = value(kProtocol))
        settings.protocol = balanceProtocolFromName(*protocol).value_or(BalanceProtocol::Standard);
    if (const auto pattern = value(kPattern))
        settings.pattern = *pattern;
    if (const auto command = value(kRequestCommand))
        settings.requestCommand = sanitizedRequestCommand(*command);
    if (const auto interval = value(kRequestInterval))
        settings.requestIntervalMs =
            requestMilliseconds(*interval, SerialSettings::kDefaultRequestIntervalMs);
    if (const auto timeout = value(kRequestTimeout))
        settings.requestTimeoutMs = requestMilliseconds(*timeout, SerialSettings::kDefaultRequestTimeoutMs);
    if (const auto serialNumber = value(kSerialNumber))
        settings.serialNumber = sanitizedSerialNumber(*serialNumber);
}

void storeSerialSettings(const SerialSettings &settings, const QString &path) {
    IniFile(path).update([&settings](IniDocument &ini) {
        const QString &section = kSerialSettingsSection;
        // Removes a key only when the file has it.
        const auto removeKey = [&ini, &section](const QString &key) {
            if (ini.value(section, key))
                ini.removeKey(section, key);
        };
        ini.setValue(section, kPort, settings.port);
        ini.setValue(section, kBaudRate, baudRateText(settings.baudRate));
        // Written only for a custom rate. With a listed rate, a CustomBaudRate already in the file
        // is left as it is.
        if (settings.baudRate == BaudRate::Custom)
            ini.setValue(section, kCustomBaudRate, QString::number(settings.customBaudRate));
        ini.setValue(section, kStopBits, stopBitsText(settings.stopBits));
        ini.setValue(section, kDataBits, dataBitsText(settings.dataBits));
        ini.setValue(section, kParity, parityText(settings.parity));
        ini.setValue(section, kFlowControl, flowControlText(settings.flowControl));
        // The standard protocol is stored as the absence of the key, which loading reads back as
        // Standard.
        if (settings.protocol != BalanceProtocol::Standard)
            ini.setValue(section, kProtocol, balanceProtocolName(settings.protocol));
        else
            removeKey(kProtocol);
        if (settings.protocol == BalanceProtocol::Pattern)
            ini.setValue(section, kPattern, quotedIniValue(settings.pattern));
        else
            removeKey(kPattern);
        // Interval and timeout are written only with a valid command. Without one, all three
        // request keys are removed together.
        const QString command = sanitizedRequestCommand(settings.requestCommand);
        if (!command.isEmpty()) {
            ini.setValue(section, kRequestCommand, command);
            ini.setValue(section, kRequestInterval, QString::number(settings.requestIntervalMs));
            ini.setValue(section, kRequestTimeout, QString::number(settings.requestTimeoutMs));
        } else {
            for (const QString &key : {kRequestCommand, kRequestInterval, kRequestTimeout})
                removeKey(key);
        }
        const QString serialNumber = sanitizedSerialNumber(settings.serialNumber);
        if (!serialNumber.isEmpty())
            ini.setValue(section, kSerialNumber, quotedIniValue(serialNumber));
        else
            removeKey(kSerialNumber);
    });
}

BalanceLineFormat lineFormatOf(const SerialSettings &settings) {
    BalanceLineFormat format;
    format.protocol = settings.protocol;
    if (settings.protocol == BalanceProtocol::Pattern)
        format.pattern = LinePattern(settings.pattern);
    return format;
}

void applySerialSettings(QSerialPort &port, const SerialSettings &settings) {
    // Only configures the port object and never opens it. The settings take effect on the port as
    // it stands or when it is opened.
    port.setPortName(settings.port);
    port.setBaudRate(settings.bitsPerSecond());
    switch (settings.dataBits) {
    case DataBits::Five:
        port.setDataBits(QSerialPort::Data5);
        break;
    case DataBits::Six:
        port.setDataBits(QSerialPort::Data6);
        break;
    case DataBits::Seven:
        port.setDataBits(QSerialPort::Data7);
        break;
    case DataBits::Eight:
        port.setDataBits(QSerialPort::Data8);
        break;
    }
    switch (settings.stopBits) {
    case StopBits::One:
        port.setStopBits(QSerialPort::OneStop);
        break;
    case StopBits::OneAndHalf:
        port.setStopBits(QSerialPort::OneAndHalfStop);
        break;
    case StopBits::Two:
        port.setStopBits(QSerialPort::TwoStop);
        break;
    }
    switch (settings.parity) {
    case Parity::None:
        port.setParity(QSerialPort::NoParity);
        break;
    case Parity::Odd:
        port.setParity(QSerialPort::OddParity);
        break;
    case Parity::Even:
        port.setParity(QSerialPort::EvenParity);
        break;
    case Parity::Mark:
        port.setParity(QSerialPort::MarkParity);
        break;
    case Parity::Space:
        port.setParity(QSerialPort::SpaceParity);
        break;
    }
    switch (settings.flowControl) {
    case FlowControl::Hardware:
        port.setFlowControl(QSerialPort::HardwareControl);
        break;
    case FlowControl::Software:
        port.setFlowControl(QSerialPort::SoftwareControl);
        break;
    case FlowControl::None:
        port.setFlowControl(QSerialPort::NoFlowControl);
        break;
    case FlowControl::Custom:
        break; // the port keeps its own handshake setting
    }
}
