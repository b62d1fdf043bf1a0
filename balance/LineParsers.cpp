// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/LineParsers.h"

#include "support/FloatText.h"

#include <QRegularExpression>

#include <cmath>
#include <string>

namespace {

// Trims what the number text may carry around it: blanks and control characters.
QString trimBlanksAndControls(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

// The shared walk of the three parsers, from `first` up to, but not including, the line's last
// character (the line feed).
QString walk(const QString &line, qsizetype first, QStringView enders, QStringView skipped,
             QChar decimalSeparator) {
    QString result;
    bool started = false;
    for (qsizetype i = first; i < line.size() - 1; ++i) {
        const QChar c = line[i];
        if (enders.contains(c))
            break;
        if (skipped.contains(c))
            continue;
        if (!started) {
            if (c != QLatin1Char('-') && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
                continue;
            started = true;
        }
        result.append(c);
    }
    result.replace(QLatin1Char('.'), decimalSeparator);
    return trimBlanksAndControls(result);
}

// The sign of a stable or bracketed line stands after the two-letter header and its comma.
constexpr qsizetype kFirstExaminedOfHeaderLine = 3;

} // namespace

LineFormat lineFormatOf(const QString &line) {
    if (line.contains(QLatin1String("US,")))
        return LineFormat::Unstable;
    if (line.contains(QLatin1String("OL,")))
        return LineFormat::Overload;
    if (line.contains(QLatin1String("ST,")))
        return LineFormat::Stable;
    if (line.contains(QLatin1Char('[')))
        return LineFormat::Bracket;
    return LineFormat::Plain;
}

QString parseStableLine(const QString &line, QChar decimalSeparator) {
    return walk(line, kFirstExaminedOfHeaderLine, u"kg", u"/", decimalSeparator);
}

QString parseBracketLine(const QString &line, QChar decimalSeparator) {
    return walk(line, kFirstExaminedOfHeaderLine, u"kg", u"/[]", decimalSeparator);
}

QString parsePlainLine(const QString &line, QChar decimalSeparator) {
    return walk(line, 0, u"gG", u"/", decimalSeparator);
}

QString weightTextOfLine(const QString &line, QChar decimalSeparator) {
    switch (lineFormatOf(line)) {
    case LineFormat::Unstable:
    case LineFormat::Overload:
        return QString();
    case LineFormat::Stable:
        return parseStableLine(line, decimalSeparator);
    case LineFormat::Bracket:
        return parseBracketLine(line, decimalSeparator);
    case LineFormat::Plain:
        break;
    }
    return parsePlainLine(line, decimalSeparator);
}

bool isWeighable(double grams) {
    return std::isfinite(grams) && std::fabs(grams) <= kMaxWeightGrams;
}

QString formatWeight(double value, QChar decimalSeparator) {
    return formatFloatPattern(value, u"#0.000", decimalSeparator);
}

WeightFieldUpdate weightFieldUpdateFor(const QString &numberText, QChar decimalSeparator) {
    WeightFieldUpdate update;
    if (const auto value = parseRegionalFloat(numberText, decimalSeparator)) {
        if (!isWeighable(*value)) {
            update.outOfRange = true;
            return update;
        }
        update.tag = kFreshWeightTag;
        update.text = formatWeight(*value, decimalSeparator);
    }
    return update;
}

// ---------------------------------------------------------------------------------------------
// Balance protocols

namespace {

struct ProtocolName {
    BalanceProtocol protocol;
    const char *name;
};
constexpr ProtocolName kProtocolNames[] = {
    {BalanceProtocol::Standard, "standard"},
    {BalanceProtocol::Sics, "sics"},
    {BalanceProtocol::UnitOmitted, "unit-omitted"},
    {BalanceProtocol::QuestionMark, "question-mark"},
    {BalanceProtocol::StUs, "st-us"},
};

// The line without its line end; nothing when it holds a byte no protocol sends (control
// characters, bytes above 126): noise on the cable or a wrong baud rate.
std::optional<QString> printableBody(const QString &line) {
    QString body = line;
    while (body.endsWith(QLatin1Char('\n')) || body.endsWith(QLatin1Char('\r')))
        body.chop(1);
    for (const QChar c : body) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return std::nullopt;
    }
    return body;
}

// "[+-] blanks number blanks [unit]" with "." or "," as the decimal mark; the sign may stand apart
// from the digits, as in the print formats.
struct NumberAndUnit {
    QString number; // sign and digits, "." as decimal mark
    QString unit;   // empty when none was written
};
std::optional<NumberAndUnit> numberAndUnit(const QString &text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*([+-]?)\s*(\d{1,12}(?:[.,]\d{0,9})?|[.,]\d{1,9})\s*([A-Za-z%]{1,4})?\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString number = match.captured(1) + match.captured(2);
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    return NumberAndUnit{number, match.captured(3)};
}

// A stable or moving value: converted to grams when its unit is known; a moving value without a
// unit is shown as sent (it is never saved); a stable one without a unit cannot be taken.
BalanceReading valueReading(bool stable, const NumberAndUnit &value, QChar decimalSeparator) {
    BalanceReading reading;
    reading.unit = value.unit;
    std::optional<QString> grams;
    if (!value.unit.isEmpty())
        grams = decimalTextInGrams(value.number, value.unit);
    else if (!stable)
        grams = decimalTextInGrams(value.number, QStringLiteral("g")); // as sent, without its "+"
    if (!grams) {
        reading.status = ReadingStatus::UnitRefused;
        return reading;
    }
    reading.status = stable ? ReadingStatus::Stable : ReadingStatus::Unstable;
    reading.numberText = *grams;
    reading.numberText.replace(QLatin1Char('.'), decimalSeparator);
    return reading;
}

BalanceReading statusOnly(ReadingStatus status) {
    BalanceReading reading;
    reading.status = status;
    return reading;
}

// "S S      12.345 g", "S D      12.345 g", "S +", "S -", "S I", "ES", "ET", "EL". The answer to
// "SI" and "SIR" carries the same command letters or "S".
BalanceReading readSicsLine(const QString &body, QChar decimalSeparator) {
    const QStringList tokens = body.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (tokens.isEmpty())
        return statusOnly(ReadingStatus::Unreadable);
    if (tokens.size() == 1 && (tokens[0] == QLatin1String("ES") || tokens[0] == QLatin1String("ET") ||
                               tokens[0] == QLatin1String("EL")))
        return statusOnly(ReadingStatus::BalanceError);
    static const QStringList commands{QStringLiteral("S"), QStringLiteral("SI"), QStringLiteral("SIR")};
    if (tokens.size() < 2 || !commands.contains(tokens[0]))
        return statusOnly(ReadingStatus::Unreadable);
    const QString &status = tokens[1];
    if (tokens.size() == 2) {
        if (status == QLatin1String("+"))
            return statusOnly(ReadingStatus::Overload);
        if (status == QLatin1String("-"))
            return statusOnly(ReadingStatus::Underload);
        if (status == QLatin1String("I") || status == QLatin1String("L"))
            return statusOnly(ReadingStatus::BalanceError);
        return statusOnly(ReadingStatus::Unreadable);
    }
    if (status != QLatin1String("S") && status != QLatin1String("D"))
        return statusOnly(ReadingStatus::Unreadable);
    const QString rest = tokens.mid(2).join(QLatin1Char(' '));
    const auto value = numberAndUnit(rest);
    // The command set always names the unit: a value without one is a cut-off line.
    if (!value || value->unit.isEmpty())
        return statusOnly(ReadingStatus::Unreadable);
    return valueReading(status == QLatin1String("S"), *value, decimalSeparator);
}

// 16 characters "+    12.345 g  ", or 22 with a 6-character identification in front
// ("N     +    12.345 g  "). The unit is left out while the value moves.
BalanceReading readUnitOmittedLine(const QString &body, QChar decimalSeparator) {
    constexpr qsizetype kShortLength = 16;
    constexpr qsizetype kLongLength = 22;
    constexpr qsizetype kIdentificationLength = kLongLength - kShortLength;
    if (body.size() > kLongLength)
        return statusOnly(ReadingStatus::Unreadable);
    QString data = body;
    if (body.size() > kShortLength) {
        const QString identification = body.left(kIdentificationLength);
        for (const QChar c : identification) {
            if (c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.'))
                return statusOnly(ReadingStatus::Unreadable);
        }
        data = body.mid(kIdentificationLength);
    }
    const QString word = data.trimmed();
    if (word.compare(QLatin1String("High"), Qt::CaseInsensitive) == 0 || word == QLatin1String("H"))
        return statusOnly(ReadingStatus::Overload);
    if (word.compare(QLatin1String("Low"), Qt::CaseInsensitive) == 0 || word == QLatin1String("L"))
        return statusOnly(ReadingStatus::Underload);
    if (word.startsWith(QLatin1String("Err"), Qt::CaseInsensitive))
        return statusOnly(ReadingStatus::BalanceError);
    const auto value = numberAndUnit(data);
    if (!value)
        return statusOnly(ReadingStatus::Unreadable);
    return valueReading(!value->unit.isEmpty(), *value, decimalSeparator);
}

// "    12.345 g" stable, "?   12.345 g" or "    12.345 g ?" moving; "OL" overload, "-OL" or "UL"
// underload, "ERR..." an error. A trailing N, G or NET (net or gross) is allowed.
BalanceReading readQuestionMarkLine(const QString &body, QChar decimalSeparator) {
    const bool moving = body.contains(QLatin1Char('?'));
    QString data = body;
    data.remove(QLatin1Char('?'));
    static const QRegularExpression netOrGross(QStringLiteral(R"(\s+(N|G|NET|GS)\s*$)"));
    data.remove(netOrGross);
    const QString word = data.simplified().remove(QLatin1Char(' '));
    if (word.compare(QLatin1String("OL"), Qt::CaseInsensitive) == 0 ||
        word.compare(QLatin1String("+OL"), Qt::CaseInsensitive) == 0)
        return statusOnly(ReadingStatus::Overload);
    if (word.compare(QLatin1String("-OL"), Qt::CaseInsensitive) == 0 ||
        word.compare(QLatin1String("UL"), Qt::CaseInsensitive) == 0)
        return statusOnly(ReadingStatus::Underload);
    if (word.startsWith(QLatin1String("ERR"), Qt::CaseInsensitive))
        return statusOnly(ReadingStatus::BalanceError);
    const auto value = numberAndUnit(data);
    if (!value)
        return statusOnly(ReadingStatus::Unreadable);
    return valueReading(!moving, *value, decimalSeparator);
}

// "ST,+00012.345  g", "US,+00012.345  g", "OL,+9999999E+19" ("-" for underload), "QT,+00000012 PC".
BalanceReading readStUsLine(const QString &body, QChar decimalSeparator) {
    const QString header = body.left(3);
    const QString data = body.mid(3);
    if (header == QLatin1String("OL,")) {
        const QString sign = data.trimmed().left(1);
        if (sign == QLatin1String("-"))
            return statusOnly(ReadingStatus::Underload);
        return statusOnly(sign == QLatin1String("+") || data.trimmed().isEmpty() ? ReadingStatus::Overload
                                                                                 : ReadingStatus::Unreadable);
    }
    if (header == QLatin1String("QT,")) {
        // A count of pieces, not a weight.
        const auto count = numberAndUnit(data);
        if (!count)
            return statusOnly(ReadingStatus::Unreadable);
        BalanceReading reading = statusOnly(ReadingStatus::UnitRefused);
        reading.unit = count->unit;
        return reading;
    }
    const bool stable = header == QLatin1String("ST,");
    if (!stable && header != QLatin1String("US,"))
        return statusOnly(ReadingStatus::Unreadable);
    // The format always ends in its unit field: a line without one was cut off.
    const auto value = numberAndUnit(data);
    if (!value || value->unit.isEmpty())
        return statusOnly(ReadingStatus::Unreadable);
    return valueReading(stable, *value, decimalSeparator);
}

} // namespace

const QStringList &balanceProtocolNames() {
    static const QStringList names = [] {
        QStringList list;
        for (const ProtocolName &entry : kProtocolNames)
            list.append(QString::fromLatin1(entry.name));
        return list;
    }();
    return names;
}

QString balanceProtocolName(BalanceProtocol protocol) {
    for (const ProtocolName &entry : kProtocolNames) {
        if (entry.protocol == protocol)
            return QString::fromLatin1(entry.name);
    }
    return QStringLiteral("standard");
}

std::optional<BalanceProtocol> balanceProtocolFromName(const QString &name) {
    for (const ProtocolName &entry : kProtocolNames) {
        if (name.trimmed().compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.protocol;
    }
    return std::nullopt;
}

QString readingStatusName(ReadingStatus status) {
    switch (status) {
    case ReadingStatus::Stable:
        return QStringLiteral("stable");
    case ReadingStatus::Unstable:
        return QStringLiteral("unstable");
    case ReadingStatus::Overload:
        return QStringLiteral("overload");
    case ReadingStatus::Underload:
        return QStringLiteral("underload");
    case ReadingStatus::BalanceError:
        return QStringLiteral("error");
    case ReadingStatus::UnitRefused:
        return QStringLiteral("unit-refused");
    case ReadingStatus::Unreadable:
        return QStringLiteral("unreadable");
    case ReadingStatus::NoAnswer:
        return QStringLiteral("no-answer");
    }
    return QString();
}

BalanceReading readBalanceLine(BalanceProtocol protocol, const QString &line, QChar decimalSeparator) {
    if (protocol == BalanceProtocol::Standard) {
        BalanceReading reading;
        reading.status = ReadingStatus::Stable;
        reading.numberText = weightTextOfLine(line, decimalSeparator);
        return reading;
    }
    const auto body = printableBody(line);
    if (!body)
        return statusOnly(ReadingStatus::Unreadable);
    switch (protocol) {
    case BalanceProtocol::Sics:
        return readSicsLine(*body, decimalSeparator);
    case BalanceProtocol::UnitOmitted:
        return readUnitOmittedLine(*body, decimalSeparator);
    case BalanceProtocol::QuestionMark:
        return readQuestionMarkLine(*body, decimalSeparator);
    case BalanceProtocol::StUs:
        return readStUsLine(*body, decimalSeparator);
    case BalanceProtocol::Standard:
        break;
    }
    return statusOnly(ReadingStatus::Unreadable);
}

std::optional<QString> decimalTextInGrams(const QString &number, const QString &unit) {
    int shift = 0;
    if (unit.compare(QLatin1String("g"), Qt::CaseInsensitive) == 0)
        shift = 0;
    else if (unit.compare(QLatin1String("kg"), Qt::CaseInsensitive) == 0)
        shift = 3;
    else if (unit.compare(QLatin1String("mg"), Qt::CaseInsensitive) == 0)
        shift = -3;
    else
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral(R"(^([+-]?)(\d*)(?:\.(\d*))?$)"));
    const QRegularExpressionMatch match = pattern.match(number);
    if (!match.hasMatch() || match.captured(2).size() + match.captured(3).size() == 0)
        return std::nullopt;
    QString digits = match.captured(2) + match.captured(3);
    qsizetype point = match.captured(2).size() + shift;
    if (point <= 0) {
        digits.prepend(QString(1 - point, QLatin1Char('0')));
        point = 1;
    }
    if (point > digits.size())
        digits.append(QString(point - digits.size(), QLatin1Char('0')));
    QString integerPart = digits.left(point);
    const QString fraction = digits.mid(point);
    while (integerPart.size() > 1 && integerPart.front() == QLatin1Char('0'))
        integerPart.remove(0, 1);
    QString text = match.captured(1) == QLatin1String("-") ? QStringLiteral("-") : QString();
    text += integerPart;
    if (!fraction.isEmpty())
        text += QLatin1Char('.') + fraction;
    return text;
}

QString escapeRawLine(const QByteArray &bytes) {
    QString text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\r')
            text += QLatin1String("\\r");
        else if (byte == '\n')
            text += QLatin1String("\\n");
        else if (byte == '\\')
            text += QLatin1String("\\\\");
        else if (byte < 0x20 || byte >= 0x7F)
            text += QLatin1String("\\x") +
                    QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            text += QLatin1Char(c);
    }
    return text;
}
