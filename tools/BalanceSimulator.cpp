// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/BalanceSimulator.h"

#include <QDateTime>

#include <cmath>

namespace {

// Locale-independent, so the decimal point is always ".".
template <typename... Args>
QByteArray printed(const char *pattern, Args... args) {
    return QString::asprintf(pattern, args...).toLatin1();
}

QByteArray unitOf(const SimulatedReading &r) {
    return r.unit.toLatin1();
}

// "      12.34[5] g": the last digit, for which the balance is not verified, in brackets.
QByteArray bracketLine(const SimulatedReading &r) {
    // A non-zero range marks an out-of-range value: positive for over, negative for under, as the
    // other formats show. This format prints the same dashes for both.
    if (r.range != 0)
        return "    --------  \r\n"; // the family has no word for it; the balance shows dashes
    // With value 12.345 the number prints as 12.345. Inserting the bracket before the last digit
    // gives 12.34[5, the closing bracket follows, and %14s right-aligns the result.
    QByteArray number = printed("%.3f", r.value);
    number.insert(number.size() - 1, '[');
    number.append(']');
    return printed("%14s %s\r\n", number.constData(), unitOf(r).constData());
}

QByteArray plainLine(const SimulatedReading &r) {
    if (r.range != 0)
        return "    --------  \r\n";
    return printed("%10.3f %s\r\n", r.value, unitOf(r).constData());
}

// 16-character data with a 6-character identity in front: "N     +     12.345 g  ".
QByteArray identityLine(const SimulatedReading &r) {
    if (r.range != 0)
        return r.range > 0 ? "Stat            High\r\n" : "Stat             Low\r\n";
    // The six-character identity goes in front of the unit-omitted protocol's own line for the
    // reading.
    return "N     " + balanceProtocolRow(BalanceProtocol::UnitOmitted).simulatedLine(r);
}

// "+  123.5[6] g  ": a 16-character line with its last digit in brackets.
QByteArray printBracketLine(const SimulatedReading &r) {
    if (r.range != 0)
        return balanceProtocolRow(BalanceProtocol::UnitOmitted).simulatedLine(r);
    // The sign is printed separately in front, so the magnitude is taken here. While the value is
    // moving, three spaces replace the unit and keep the line width.
    QByteArray number = printed("%.3f", std::fabs(r.value));
    number.insert(number.size() - 1, '[');
    number.append(']');
    const QByteArray unit = r.stable ? unitOf(r).leftJustified(3, ' ') : QByteArray("   ");
    return printed("%c%11s %s\r\n", r.value < 0 ? '-' : '+', number.constData(), unit.constData());
}

// The comma-separated form with identity, date and time in front:
// "LAB-0123,2024/07/01,12:34:56,ST,+00012.345,  g".
QByteArray csvLine(const SimulatedReading &r) {
    // Each line takes the current local date and time, so two identical readings still differ in
    // these fields.
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray fields =
        "LAB-0123," + now.toString(QStringLiteral("yyyy/MM/dd,HH:mm:ss")).toLatin1() + ',';
    if (r.range != 0)
        return fields + (r.range > 0 ? "OL,+9999999E+19,  g\r\n" : "OL,-9999999E+19,  g\r\n");
    // %09.3f zero-pads to nine characters, so 12.345 gives 00012.345. %3s right-aligns the unit,
    // so g prints as two spaces and g.
    return fields + printed("%s,%c%09.3f,%3s\r\n", r.stable ? "ST" : "US", r.value < 0 ? '-' : '+',
                            std::fabs(r.value), unitOf(r).constData());
}

// An indicator's gross weight: "ST,GS,+0012.345,g ".
QByteArray grossNetLine(const SimulatedReading &r) {
    if (r.range != 0)
        return r.range > 0 ? "OL,GS,+9999999E+19\r\n" : "OL,GS,-9999999E+19\r\n";
    // %08.3f gives 0012.345 for 12.345, and %-2s left-aligns the unit so g is followed by one
    // space.
    return printed("%s,GS,%c%08.3f,%-2s\r\n", r.stable ? "ST" : "US", r.value < 0 ? '-' : '+',
                   std::fabs(r.value), unitOf(r).constData());
}

// Interval printing: weight, unit, "?" while moving, the time since the start after the unit.
QByteArray intervalLine(const SimulatedReading &r) {
    if (r.range != 0)
        return balanceProtocolRow(BalanceProtocol::QuestionMark).simulatedLine(r);
    // The static start is fixed at the first in-range line, and the printed time counts from
    // there: 3725 seconds print as 01:02:05.
    static const qint64 start = QDateTime::currentSecsSinceEpoch();
    const qint64 seconds = QDateTime::currentSecsSinceEpoch() - start;
    return printed("%10.3f %-5s %c %02lld:%02lld:%02lld\r\n", r.value, unitOf(r).constData(),
                   r.stable ? ' ' : '?', seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// Each protocol row first gives a format with the row's own name and line. Seven extra layouts
// follow, each paired with the protocol given beside it.
QList<SimulatedFormat> buildFormats() {
    QList<SimulatedFormat> formats;
    for (const BalanceProtocolRow &row : balanceProtocols())
        formats.append({QString::fromLatin1(row.name), row.protocol, row.simulatedLine, true,
                        QStringLiteral("the %1 protocol's own lines").arg(QString::fromLatin1(row.name))});
    formats.append({QStringLiteral("bracket"), BalanceProtocol::Standard, bracketLine, false,
                    QStringLiteral("\"      12.34[5] g\", settled values only")});
    formats.append({QStringLiteral("plain"), BalanceProtocol::Standard, plainLine, false,
                    QStringLiteral("\"    12.345 g\", settled values only")});
    formats.append({QStringLiteral("unit-omitted-22"), BalanceProtocol::UnitOmitted, identityLine, true,
                    QStringLiteral("\"N     +     12.345 g  \", \"Stat ... High\"")});
    formats.append({QStringLiteral("unit-omitted-bracket"), BalanceProtocol::UnitOmitted, printBracketLine,
                    true, QStringLiteral("\"+     12.34[5] g  \"")});
    formats.append({QStringLiteral("st-us-csv"), BalanceProtocol::StUs, csvLine, true,
                    QStringLiteral("\"LAB-0123,2024/07/01,12:34:56,ST,+00012.345,  g\"")});
    formats.append({QStringLiteral("gross-net"), BalanceProtocol::StUs, grossNetLine, true,
                    QStringLiteral("\"ST,GS,+0012.345,g \"")});
    formats.append({QStringLiteral("interval"), BalanceProtocol::QuestionMark, intervalLine, true,
                    QStringLiteral("\"    12.345 g       00:00:30\", \"?\" while moving")});
    return formats;
}

} // namespace

// The list is built once, on the first call, and shared by all later calls.
const QList<SimulatedFormat> &simulatedFormats() {
    static const QList<SimulatedFormat> formats = buildFormats();
    return formats;
}

// Names are matched trimmed and case-insensitively, with stable read as st-us and unit-omitted-16
// as unit-omitted. The first format with the name wins, and an unknown name gives no format.
std::optional<SimulatedFormat> simulatedFormatFromName(const QString &name) {
    QString key = name.trimmed().toLower();
    if (key == QLatin1String("stable"))
        key = QStringLiteral("st-us");
    else if (key == QLatin1String("unit-omitted-16"))
        key = QStringLiteral("unit-omitted");
    for (const SimulatedFormat &format : simulatedFormats()) {
        if (format.name == key)
            return format;
    }
    return std::nullopt;
}

// Only crlf, cr and lf are known, in any case and with surrounding spaces. Anything else gives no
// value.
std::optional<QByteArray> lineEndFromName(const QString &name) {
    const QString key = name.trimmed().toLower();
    if (key == QLatin1String("crlf"))
        return QByteArray("\r\n");
    if (key == QLatin1String("cr"))
        return QByteArray("\r");
    if (key == QLatin1String("lf"))
        return QByteArray("\n");
    return std::nullopt;
}

// Every trailing CR and LF is stripped before the wanted end is added. A CRLF line asked for cr
// ends in a single CR, and an empty end leaves the bare line.
QByteArray withLineEnd(const QByteArray &line, const QByteArray &lineEnd) {
    QByteArray body = line;
    while (body.endsWith('\n') || body.endsWith('\r'))
        body.chop(1);
    return body + lineEnd;
}
