#include "LineParsers.h"

#include "FloatText.h"

#include <charconv>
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

QString ParseStableLine(const QString &line, QChar decimalSeparator) {
    return walk(line, kFirstExaminedOfHeaderLine, u"kg", u"/", decimalSeparator);
}

QString ParseBracketLine(const QString &line, QChar decimalSeparator) {
    return walk(line, kFirstExaminedOfHeaderLine, u"kg", u"/[]", decimalSeparator);
}

QString ParsePlainLine(const QString &line, QChar decimalSeparator) {
    return walk(line, 0, u"gG", u"/", decimalSeparator);
}

QString weightTextOfLine(const QString &line, QChar decimalSeparator) {
    switch (lineFormatOf(line)) {
    case LineFormat::Unstable:
    case LineFormat::Overload:
        return QString();
    case LineFormat::Stable:
        return ParseStableLine(line, decimalSeparator);
    case LineFormat::Bracket:
        return ParseBracketLine(line, decimalSeparator);
    case LineFormat::Plain:
        break;
    }
    return ParsePlainLine(line, decimalSeparator);
}

bool isWeighable(double grams) {
    return std::isfinite(grams) && std::fabs(grams) <= kMaxWeightGrams;
}

std::optional<double> parseWeight(const QString &text, QChar decimalSeparator) {
    if (decimalSeparator != QLatin1Char('.') && text.contains(QLatin1Char('.')))
        return std::nullopt;
    QString invariant = text;
    invariant.replace(decimalSeparator, QLatin1Char('.'));
    const auto value = parseInvariantFloat(invariant);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

QString formatWeight(double value, QChar decimalSeparator) {
    // The shortest decimal form is the number as the balance wrote it; rounding that form, not
    // the binary value, makes "12.3455" show as 12.346 as it does on paper.
    char buffer[512];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
    std::string digits(buffer, result.ptr);
    const std::size_t point = digits.find('.');
    std::string integerPart = point == std::string::npos ? digits : digits.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : digits.substr(point + 1);
    const bool roundUp = fraction.size() > 3 && fraction[3] >= '5';
    fraction.resize(3, '0');
    std::string number = integerPart + fraction;
    if (roundUp) {
        std::size_t i = number.size();
        while (i > 0) {
            --i;
            if (number[i] == '9') {
                number[i] = '0';
            } else {
                ++number[i];
                break;
            }
            if (i == 0)
                number.insert(number.begin(), '1');
        }
    }
    integerPart = number.substr(0, number.size() - 3);
    fraction = number.substr(number.size() - 3);
    const bool zero = number.find_first_not_of('0') == std::string::npos;
    QString text = QString::fromLatin1((value < 0 && !zero ? "-" : "") + integerPart);
    text += decimalSeparator;
    text += QString::fromLatin1(fraction);
    return text;
}

WeightFieldUpdate weightFieldUpdateFor(const QString &numberText, QChar decimalSeparator) {
    WeightFieldUpdate update;
    if (const auto value = parseWeight(numberText, decimalSeparator)) {
        if (!isWeighable(*value)) {
            update.outOfRange = true;
            return update;
        }
        update.tag = kFreshWeightTag;
        update.text = formatWeight(*value, decimalSeparator);
    }
    return update;
}

QChar decimalSeparatorOf(const QLocale &locale) {
    const QString point = locale.decimalPoint();
    return point.isEmpty() ? QLatin1Char('.') : point.front();
}
