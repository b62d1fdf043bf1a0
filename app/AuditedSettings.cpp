// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AuditedSettings.h"

namespace {

QString number(double value) {
    return QString::number(value, 'g', 15);
}

} // namespace

// Builds one entry per audited setting, in a fixed order, with each key made of its file prefix
// and the entry name. A custom baud rate is recorded as the number in customBaudRate instead of
// the enum's text. The request interval and timeout are recorded as empty texts while
// requestMode() is false, so changing them outside request mode leaves the recorded value the
// same.
QVector<AuditedSetting> auditedSettings(IConfig &config, const SerialSettings &comport) {
    const QString ini = QStringLiteral("config.ini/");
    const QString port = QStringLiteral("comport.ini/");
    QVector<AuditedSetting> settings{
        {ini + QStringLiteral("T1"), number(config.getT1())},
        {ini + QStringLiteral("T2"), number(config.getT2())},
        {ini + QStringLiteral("T3"), number(config.getT3())},
        {port + QStringLiteral("Port"), comport.port},
        {port + QStringLiteral("BaudRate"), comport.baudRate == BaudRate::Custom
                                                ? QString::number(comport.customBaudRate)
                                                : baudRateText(comport.baudRate)},
        {port + QStringLiteral("StopBits"), stopBitsText(comport.stopBits)},
        {port + QStringLiteral("DataBits"), dataBitsText(comport.dataBits)},
        {port + QStringLiteral("Parity"), parityText(comport.parity)},
        {port + QStringLiteral("FlowControl"), flowControlText(comport.flowControl)},
        {port + QStringLiteral("Protocol"), balanceProtocolName(comport.protocol)},
        {port + QStringLiteral("Pattern"), comport.pattern},
        {port + QStringLiteral("RequestCommand"), comport.requestCommand},
        {port + QStringLiteral("RequestInterval"),
         comport.requestMode() ? QString::number(comport.requestIntervalMs) : QString()},
        {port + QStringLiteral("RequestTimeout"),
         comport.requestMode() ? QString::number(comport.requestTimeoutMs) : QString()},
        {port + QStringLiteral("SerialNumber"), comport.serialNumber},
    };
    return settings;
}
