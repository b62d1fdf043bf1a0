// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/BalanceProtocols.h"

#include "balance/LineParsers.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// The default reading, returned by each family reader below for a line its family does not parse.
BalanceReading unreadable() {
    return BalanceReading();
}

// --- the readings of the fixed protocols: each family alone ----------------------------------

BalanceReading readSics(const QString &body) {
    return readSicsLine(body).value_or(unreadable());
}

BalanceReading readUnitOmitted(const QString &body) {
    return readPrintLine(body).value_or(unreadable());
}

BalanceReading readQuestionMark(const QString &body) {
    return readQuestionMarkLine(body).value_or(unreadable());
}

BalanceReading readStUs(const QString &body) {
    // A header line is a weight; otherwise an information line is NotWeight and any other line
    // stays the default reading.
    if (auto reading = readHeaderLine(body))
        return *reading;
    // Balances of this family print an identity, the date, the time or a data number on lines
    // of their own before the weight.
    BalanceReading reading;
    if (isInformationLine(body))
        reading.status = ReadingStatus::NotWeight;
    return reading;
}

BalanceReading readAnswerFrames(const QString &body) {
    return readAnswerFrame(body).value_or(unreadable());
}

// --- what a balance of each protocol sends ----------------------------------------------------

// Locale-independent, so the decimal point is always ".".
template <typename... Args>
QByteArray printed(const char *pattern, Args... args) {
    // QString::asprintf formats without the locale; toLatin1 turns the text into the bytes a
    // balance sends.
    return QString::asprintf(pattern, args...).toLatin1();
}

char signOf(double value) {
    // Zero counts as positive and gets "+".
    return value < 0 ? '-' : '+';
}

QByteArray stUsLine(const SimulatedReading &r) {
    // A nonzero range prints the over- or under-range line; otherwise -25 g stable becomes
    // "ST,-00025.000  g" with CR LF, the magnitude zero-padded to nine columns and the unit
    // right-aligned in three.
    if (r.range != 0)
        return r.range > 0 ? "OL,+9999999E+19\r\n" : "OL,-9999999E+19\r\n";
    return printed("%s,%c%09.3f%3s\r\n", r.stable ? "ST" : "US", signOf(r.value), std::fabs(r.value),
                   r.unit.toLatin1().constData());
}

QByteArray sicsLine(const SimulatedReading &r) {
    if (r.range != 0)
        return r.range > 0 ? "S +\r\n" : "S -\r\n";
    // Here the sign stays in the value: 12.5 g moving prints "S D     12.500 g".
    return printed("S %c %10.3f %s\r\n", r.stable ? 'S' : 'D', r.value, r.unit.toLatin1().constData());
}

QByteArray unitOmittedLine(const SimulatedReading &r) {
    if (r.range != 0)
        return r.range > 0 ? "            High\r\n" : "             Low\r\n";
    // Sign, number right-aligned, then the unit or, while the value moves, blanks.
    const QByteArray unit = r.stable ? r.unit.toLatin1().leftJustified(3, ' ') : QByteArray("   ");
    // The magnitude takes eleven columns after the sign; a moving value prints blanks instead of
    // its unit.
    return printed("%c%11.3f %s\r\n", signOf(r.value), std::fabs(r.value), unit.constData());
}

QByteArray questionMarkLine(const SimulatedReading &r) {
    if (r.range != 0)
        return r.range > 0 ? "          OL\r\n" : "         -OL\r\n";
    // The first column is blank for a stable value and "?" for a moving one.
    return printed("%c%10.3f %s\r\n", r.stable ? ' ' : '?', r.value, r.unit.toLatin1().constData());
}

QByteArray answerFrameLine(const SimulatedReading &r) {
    // The command defaults to "SI", cut or padded to three columns: "SI" becomes "SI ", and over
    // range prints "SI ^".
    const QByteArray command =
        (r.command.isEmpty() ? QByteArray("SI") : r.command).left(3).leftJustified(3, ' ');
    if (r.range != 0)
        return command.trimmed() + (r.range > 0 ? " ^\r\n" : " v\r\n");
    // Command, stability mark, blank, sign, mass in nine columns, blank, unit in three.
    return command + (r.stable ? ' ' : '?') + ' ' + (r.value < 0 ? '-' : ' ') +
           printed("%9.3f", std::fabs(r.value)) + ' ' + r.unit.toLatin1().leftJustified(3, ' ') + "\r\n";
}

QByteArray patternLine(const SimulatedReading &r) {
    if (r.range != 0)
        return r.range > 0 ? "W:   HIGH\r\n" : "W:   LOW\r\n";
    // These lines match examplePattern, for example "W:   +1.250 g ST".
    return printed("W:   %c%.3f %s %s\r\n", signOf(r.value), std::fabs(r.value),
                   r.unit.toLatin1().constData(), r.stable ? "ST" : "US");
}

// A row holds the protocol, the name used in files, a text key, the line reader, the simulated
// line printer, the request command and optionally the serial number command; Pattern has no
// reader of its own, so its lines go to the configured pattern.
const QList<BalanceProtocolRow> kProtocols{
    {BalanceProtocol::Standard, "standard", "strPROTOCOL_STANDARD", readStandardLine, stUsLine, ""},
    // "I4" asks for the serial number: I4 A "0123456789".
    {BalanceProtocol::Sics, "sics", "strPROTOCOL_SICS", readSics, sicsLine, "SI", "I4"},
    {BalanceProtocol::UnitOmitted, "unit-omitted", "strPROTOCOL_UNIT_OMITTED", readUnitOmitted,
     unitOmittedLine, ""},
    {BalanceProtocol::QuestionMark, "question-mark", "strPROTOCOL_QUESTION_MARK", readQuestionMark,
     questionMarkLine, ""},
    {BalanceProtocol::StUs, "st-us", "strPROTOCOL_ST_US", readStUs, stUsLine, ""},
    {BalanceProtocol::AnswerFrame, "answer-frame", "strPROTOCOL_ANSWER_FRAME", readAnswerFrames,
     answerFrameLine, "SI"},
    {BalanceProtocol::Pattern, "pattern", "strPROTOCOL_PATTERN", nullptr, patternLine, ""},
};

} // namespace

const QList<BalanceProtocolRow> &balanceProtocols() {
    return kProtocols;
}

// A protocol missing from the table falls back to the first row, Standard.
const BalanceProtocolRow &balanceProtocolRow(BalanceProtocol protocol) {
    for (const BalanceProtocolRow &row : kProtocols) {
        if (row.protocol == protocol)
            return row;
    }
    return kProtocols.front();
}

const QStringList &balanceProtocolNames() {
    // Built once, on first call, in table order.
    static const QStringList names = [] {
        QStringList list;
        for (const BalanceProtocolRow &row : kProtocols)
            list.append(QString::fromLatin1(row.name));
        return list;
    }();
    return names;
}

QString balanceProtocolName(BalanceProtocol protocol) {
    return QString::fromLatin1(balanceProtocolRow(protocol).name);
}

std::optional<BalanceProtocol> balanceProtocolFromName(const QString &name) {
    // The name is trimmed and compared case-insensitively, so " SICS " gives Sics; an unknown name
    // gives nothing.
    for (const BalanceProtocolRow &row : kProtocols) {
        if (name.trimmed().compare(QLatin1String(row.name), Qt::CaseInsensitive) == 0)
            return row.protocol;
    }
    return std::nullopt;
}

QString examplePattern() {
    // Named groups value, unit, stable and unstable pick the parts of a pattern line.
    return QStringLiteral(R"(W:\s*(?<value>[+-]?[\d.]+)\s*(?<unit>\w+)\s+(?:(?<stable>ST)|(?<unstable>US)))");
}

BalanceReading BalanceLineFormat::read(const QByteArray &raw) const {
    BalanceReading reading;
    // When lineBody yields nothing the reading stays the default; a blank body is NotWeight; the
    // raw bytes are kept in every case.
    if (const auto body = lineBody(raw)) {
        if (body->trimmed().isEmpty()) {
            reading.status = ReadingStatus::NotWeight;
        } else {
            const BalanceProtocolRow &row = balanceProtocolRow(protocol);
            reading = row.read ? row.read(*body) : pattern.read(*body);
        }
    }
    reading.raw = raw;
    return reading;
}

QString sanitizedSerialNumber(const QString &text) {
    // Text longer than kMaxSerialNumberLength, or holding any character outside printable ASCII,
    // gives an empty number.
    const QString trimmed = text.trimmed();
    if (trimmed.size() > kMaxSerialNumberLength)
        return QString();
    for (const QChar c : trimmed)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return QString();
    return trimmed;
}

SerialNumberAnswer readSerialNumberAnswer(BalanceProtocol protocol, const QByteArray &raw) {
    // Three outcomes: not an answer, an answer with a number, or an answer that refuses; only SICS
    // can answer.
    if (protocol != BalanceProtocol::Sics)
        return {};
    const QString line = QString::fromLatin1(raw).trimmed();
    static const QRegularExpression serialNumber(QStringLiteral(R"re(^I4\s+A\s+"([^"]*)"$)re"));
    const QRegularExpressionMatch match = serialNumber.match(line);
    if (match.hasMatch())
        return {true, sanitizedSerialNumber(match.captured(1))};
    // Not executable now ("I4 I"), a syntax or transmission error, a logical error: this balance
    // does not say its serial number.
    static const QRegularExpression refusal(QStringLiteral(R"(^(I4\s+[IL]|ES|ET|EL)$)"));
    // A refusal is still an answer, so the probe stops waiting and reports an empty number.
    if (refusal.match(line).hasMatch())
        return {true, QString()};
    return {};
}
