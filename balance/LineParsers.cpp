// SPDX-License-Identifier: GPL-3.0-or-later
#include "balance/LineParsers.h"

#include "support/FloatText.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

BalanceReading statusOnly(ReadingStatus status) {
    BalanceReading reading;
    reading.status = status;
    return reading;
}

// The number of a value: an optional sign, which may stand apart from the digits as in the print
// formats, then digits with "." or "," as decimal mark. No exponent, no grouping.
const QString kNumber = QStringLiteral(R"(([+-]?)\s*(\d+(?:[.,]\d*)?|[.,]\d+))");
// A unit as balances write it: letters, or "%".
const QString kUnit = QStringLiteral(R"(([A-Za-z%]{1,4}))");

QString numberText(const QRegularExpressionMatch &match, int signGroup, int digitsGroup) {
    QString number = match.captured(signGroup) + match.captured(digitsGroup);
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    return number;
}

// "number [unit]" and nothing else around them but blanks.
struct NumberAndUnit {
    QString number;
    QString unit;
};
std::optional<NumberAndUnit> numberAndUnit(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*)") + kNumber + QStringLiteral(R"(\s*)") +
                                            kUnit + QStringLiteral(R"(?\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return NumberAndUnit{numberText(match, 1, 2), match.captured(3)};
}

bool isOneOf(const QString &word, std::initializer_list<const char *> words) {
    for (const char *candidate : words) {
        if (word == QLatin1String(candidate))
            return true;
    }
    return false;
}

// --- header lines ----------------------------------------------------------------------------

// Where the two-letter header stands: at the start, or at the start of a field after "," or ";"
// (identity, date and time fields may come first).
qsizetype headerPosition(const QString &body) {
    static const QRegularExpression header(QStringLiteral(R"(^(ST|US|OL|QT)[,;])"));
    qsizetype field = 0;
    while (field < body.size()) {
        while (field < body.size() && body[field] == QLatin1Char(' '))
            ++field;
        if (header.match(QStringView(body).mid(field)).hasMatch())
            return field;
        qsizetype next = field;
        while (next < body.size() && body[next] != QLatin1Char(',') && body[next] != QLatin1Char(';'))
            ++next;
        field = next + 1;
    }
    return -1;
}

} // namespace

std::optional<QString> lineBody(const QByteArray &raw) {
    QByteArray bytes = raw;
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    QString body;
    body.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\t')
            body.append(QLatin1Char(' '));
        else if (byte < 0x20 || byte > 0x7E)
            return std::nullopt;
        else
            body.append(QLatin1Char(c));
    }
    return body;
}

BalanceReading valueReading(bool stable, const QString &number, const QString &unit) {
    QString plain = number;
    plain.remove(QLatin1Char(' '));
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    BalanceReading reading;
    reading.unit = unit;
    // Without a unit: a moving value of a family that leaves the unit out, taken as sent.
    const auto grams = decimalTextInGrams(plain, unit.isEmpty() ? QStringLiteral("g") : unit);
    if (!grams) {
        reading.status = ReadingStatus::UnitRefused;
        return reading;
    }
    const auto value = parseInvariantFloat(*grams);
    if (!value || !isWeighable(*value)) {
        reading.status = ReadingStatus::OutOfRange;
        return reading;
    }
    reading.status = stable ? ReadingStatus::Stable : ReadingStatus::Unstable;
    reading.grams = *value;
    return reading;
}

std::optional<BalanceReading> readHeaderLine(const QString &body) {
    const qsizetype at = headerPosition(body);
    if (at < 0)
        return std::nullopt;
    const QString header = body.mid(at, 2);
    QString data = body.mid(at + 3);
    // Gross, net or tare, as indicators write it after the header.
    static const QRegularExpression kind(QStringLiteral(R"(^(GS|NT|TR)[,;])"));
    const QRegularExpressionMatch kindMatch = kind.match(data);
    const bool tare = kindMatch.hasMatch() && kindMatch.captured(1) == QLatin1String("TR");
    if (kindMatch.hasMatch())
        data = data.mid(3);
    if (header == QLatin1String("OL")) {
        // "OL,+9999999E+19": the sign says which end of the range; the digits say nothing.
        if (data.trimmed().startsWith(QLatin1Char('-')))
            return statusOnly(ReadingStatus::Underload);
        return statusOnly(ReadingStatus::Overload);
    }
    // The value, then the unit field, which the comma-separated form sets apart with "," or ";".
    static const QRegularExpression value(QStringLiteral(R"(^\s*)") + kNumber +
                                          QStringLiteral(R"(\s*(?:[,;]\s*)?)") + kUnit +
                                          QStringLiteral(R"(\s*$)"));
    const QRegularExpressionMatch match = value.match(data);
    // The format always ends in its unit: a line without one was cut off.
    if (!match.hasMatch())
        return statusOnly(ReadingStatus::Unreadable);
    if (header == QLatin1String("QT")) {
        // A count of pieces, not a weight.
        BalanceReading reading = statusOnly(ReadingStatus::UnitRefused);
        reading.unit = match.captured(3);
        return reading;
    }
    if (tare)
        return statusOnly(ReadingStatus::NotWeight);
    return valueReading(header == QLatin1String("ST"), numberText(match, 1, 2), match.captured(3));
}

std::optional<BalanceReading> readSicsLine(const QString &body) {
    const QStringList tokens = body.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (tokens.size() == 1 && isOneOf(tokens[0], {"ES", "ET", "EL"}))
        return statusOnly(ReadingStatus::BalanceError);
    if (tokens.size() < 2 || !isOneOf(tokens[0], {"S", "SI", "SIR", "SNR", "SU", "SIU", "SIRU", "SNRU"}))
        return std::nullopt;
    const QString &status = tokens[1];
    if (tokens.size() == 2) {
        if (status == QLatin1String("+"))
            return statusOnly(ReadingStatus::Overload);
        if (status == QLatin1String("-"))
            return statusOnly(ReadingStatus::Underload);
        if (status == QLatin1String("I") || status == QLatin1String("L"))
            return statusOnly(ReadingStatus::BalanceError);
    }
    if (status != QLatin1String("S") && status != QLatin1String("D"))
        return std::nullopt;
    const auto value = numberAndUnit(tokens.mid(2).join(QLatin1Char(' ')));
    // The command set always names the unit: a value without one is a cut-off line.
    if (!value || value->unit.isEmpty())
        return statusOnly(ReadingStatus::Unreadable);
    return valueReading(status == QLatin1String("S"), value->number, value->unit);
}

std::optional<BalanceReading> readAnswerFrame(const QString &body) {
    static const std::initializer_list<const char *> commands{"S", "SI", "SU", "SUI"};
    const QStringList tokens = body.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (tokens.size() == 2 && isOneOf(tokens[0], commands) && tokens[1].size() == 1) {
        switch (tokens[1][0].unicode()) {
        case 'A':
            return statusOnly(ReadingStatus::NotWeight); // accepted: the value follows
        case 'E':
        case 'I':
            return statusOnly(ReadingStatus::BalanceError);
        case '^':
            return statusOnly(ReadingStatus::Overload);
        case 'v':
            return statusOnly(ReadingStatus::Underload);
        default:
            return std::nullopt;
        }
    }
    // The command in columns 1 to 3, the stability mark in column 4.
    if (body.size() < 6 || !isOneOf(body.left(3).trimmed(), commands) ||
        !QStringLiteral(" ?^v").contains(body[3]))
        return std::nullopt;
    const QChar mark = body[3];
    if (mark == QLatin1Char('^'))
        return statusOnly(ReadingStatus::Overload);
    if (mark == QLatin1Char('v'))
        return statusOnly(ReadingStatus::Underload);
    const auto value = numberAndUnit(body.mid(4));
    if (!value || value->unit.isEmpty())
        return statusOnly(ReadingStatus::Unreadable);
    return valueReading(mark == QLatin1Char(' '), value->number, value->unit);
}

namespace {

// The 16-character data of a print line: sign, number (its last digits perhaps in brackets),
// unit or blanks; or one of the words the format sends instead.
std::optional<BalanceReading> readPrintData(const QString &data) {
    const QString word = data.simplified();
    if (word.compare(QLatin1String("High"), Qt::CaseInsensitive) == 0 || word == QLatin1String("H"))
        return statusOnly(ReadingStatus::Overload);
    if (word.compare(QLatin1String("Low"), Qt::CaseInsensitive) == 0 || word == QLatin1String("L"))
        return statusOnly(ReadingStatus::Underload);
    if (word.startsWith(QLatin1String("Err"), Qt::CaseInsensitive) || word == QLatin1String("C"))
        return statusOnly(ReadingStatus::BalanceError);
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*)") + kNumber +
                                            QStringLiteral(R"((?:\[(\d+)\])?\s*)") + kUnit +
                                            QStringLiteral(R"(?\s*$)"));
    const QRegularExpressionMatch match = pattern.match(data);
    if (!match.hasMatch())
        return std::nullopt;
    // A digit the balance is not verified for is written in brackets; it is a digit all the same.
    const QString number = numberText(match, 1, 2) + match.captured(3);
    const QString unit = match.captured(4);
    // The unit is left out while the value moves.
    return valueReading(!unit.isEmpty(), number, unit);
}

// "Stat" lines: the balance's state in words instead of a value.
BalanceReading readStatusLine(const QString &rest) {
    const QString word = rest.simplified();
    if (word.compare(QLatin1String("High"), Qt::CaseInsensitive) == 0)
        return statusOnly(ReadingStatus::Overload);
    if (word.compare(QLatin1String("Low"), Qt::CaseInsensitive) == 0)
        return statusOnly(ReadingStatus::Underload);
    // Errors, an adjustment under way, other state codes: no weight now.
    return statusOnly(ReadingStatus::BalanceError);
}

// The identities of a displayed gross or net weight: blank, "G", "G#", "N", "N1", "N2", ...
bool isWeightIdentity(const QString &identity) {
    static const QRegularExpression weight(QStringLiteral(R"(^(|G|G#|N|N\d{1,2})$)"));
    return weight.match(identity).hasMatch();
}

} // namespace

std::optional<BalanceReading> readPrintLine(const QString &body) {
    constexpr qsizetype kLongest = 22;
    constexpr qsizetype kIdentityLength = 6;
    if (body.startsWith(QLatin1String("Stat")))
        return readStatusLine(body.mid(4));
    if (body.size() > kLongest)
        return std::nullopt;
    if (auto data = readPrintData(body))
        return data;
    // An identity in front: its data begins with the sign column (a blank, "+" or "-").
    if (body.size() <= kIdentityLength || !QStringLiteral(" +-").contains(body[kIdentityLength]))
        return std::nullopt;
    auto data = readPrintData(body.mid(kIdentityLength));
    if (!data)
        return std::nullopt;
    if (!isWeightIdentity(body.left(kIdentityLength).trimmed()))
        return statusOnly(ReadingStatus::NotWeight);
    return data;
}

std::optional<BalanceReading> readQuestionMarkLine(const QString &body) {
    const QString trimmed = body.trimmed();
    if (trimmed.startsWith(QLatin1Char('^')))
        return statusOnly(ReadingStatus::Overload);
    if (trimmed.startsWith(QLatin1String("v ")))
        return statusOnly(ReadingStatus::Underload);
    const bool moving = body.contains(QLatin1Char('?'));
    QString data = body;
    data.remove(QLatin1Char('?'));
    const QString word = data.simplified().remove(QLatin1Char(' '));
    if (word.compare(QLatin1String("OL"), Qt::CaseInsensitive) == 0 ||
        word.compare(QLatin1String("+OL"), Qt::CaseInsensitive) == 0)
        return statusOnly(ReadingStatus::Overload);
    if (word.compare(QLatin1String("-OL"), Qt::CaseInsensitive) == 0 ||
        word.compare(QLatin1String("UL"), Qt::CaseInsensitive) == 0)
        return statusOnly(ReadingStatus::Underload);
    if (word.startsWith(QLatin1String("ERR"), Qt::CaseInsensitive))
        return statusOnly(ReadingStatus::BalanceError);
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*)") + kNumber + QStringLiteral(R"(\s*)") +
                                            kUnit + QStringLiteral(R"(?(?:\s+(\S.*?))?\s*$)"));
    const QRegularExpressionMatch match = pattern.match(data);
    if (!match.hasMatch())
        return std::nullopt;
    const QString legend = match.captured(4);
    static const QRegularExpression time(QStringLiteral(R"(^\d{1,2}:\d{2}(:\d{2})?$)"));
    static const QRegularExpression weightLegend(QStringLiteral(R"(^(N|G|NET|GS|GROSS)$)"),
                                                 QRegularExpression::CaseInsensitiveOption);
    // A time is an interval print; net and gross marks name the weight; any other legend (a
    // total, a tare) says the value is no weight.
    if (!legend.isEmpty() && !time.match(legend).hasMatch() && !weightLegend.match(legend).hasMatch())
        return statusOnly(ReadingStatus::NotWeight);
    const QString unit = match.captured(3);
    if (unit.isEmpty() && !moving) {
        // A settled value must say what it is.
        return statusOnly(ReadingStatus::UnitRefused);
    }
    return valueReading(!moving, numberText(match, 1, 2), unit);
}

BalanceReading readStandardLine(const QString &body) {
    for (const auto read : {readHeaderLine, readSicsLine, readAnswerFrame}) {
        if (auto reading = read(body))
            return *reading;
    }
    // Range marks in front ("^", "v") before a print line could take them for an identity.
    if (const QString trimmed = body.trimmed();
        trimmed.startsWith(QLatin1Char('^')) || trimmed.startsWith(QLatin1String("v ")))
        return *readQuestionMarkLine(body);
    // "SD" in front: the value still moves.
    static const QRegularExpression moving(QStringLiteral(R"(^\s*SD\s*)") + kNumber +
                                           QStringLiteral(R"(\s*)") + kUnit + QStringLiteral(R"(?\s*$)"));
    if (const QRegularExpressionMatch match = moving.match(body); match.hasMatch())
        return valueReading(false, numberText(match, 1, 2), match.captured(3));
    if (auto reading = readPrintLine(body)) {
        // A number without a unit is what that family sends while the value moves, but an
        // identity of digits looks the same: no value is shown for it.
        if (reading->status == ReadingStatus::Unstable && reading->unit.isEmpty())
            reading->grams.reset();
        return *reading;
    }
    if (auto reading = readQuestionMarkLine(body))
        return *reading;
    // An identity, a date, a time, a header line: a letter or symbol before the number, or no
    // number at all.
    return statusOnly(ReadingStatus::NotWeight);
}

bool isInformationLine(const QString &body) {
    static const QRegularExpression information(QStringLiteral(
        R"(^\s*(\d{4}[/.-]\d{1,2}[/.-]\d{1,2}|\d{1,2}[/.-]\d{1,2}[/.-]\d{2,4}|\d{1,2}:\d{2}(:\d{2})?|No\.\s*\d+|[!-~]{1,8})\s*$)"));
    return information.match(body).hasMatch();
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

QString formatWeight(double value, QChar decimalSeparator) {
    return formatFloatPattern(value, u"#0.000", decimalSeparator);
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
