// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FloatText.h"

#include "support/Exceptions.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

bool isDigit(char c) {
    // ASCII digits only, whatever the locale.
    return c >= '0' && c <= '9';
}

// Checks the accepted grammar; std::from_chars alone would also take "inf", "nan" and hex forms.
bool matchesGrammar(const std::string &s) {
    std::size_t i = 0;
    // Accepted: optional sign, digits with an optional point and fraction, then an optional
    // exponent; "5." and ".5" pass.
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    // "." or "+" alone has no digits and fails.
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        while (i < s.size() && isDigit(s[i])) {
            ++i;
            ++expDigits;
        }
        // An exponent marker needs digits: "1e" and "1e+" fail.
        if (expDigits == 0)
            return false;
    }
    // Anything left over fails, such as "1.5x" or "1,5".
    return i == s.size();
}

} // namespace

std::optional<double> parseInvariantFloat(const QString &text) {
    // Blanks around the number are ignored; any non-ASCII character rejects the text before it
    // becomes UTF-8 bytes.
    const QString trimmed = text.trimmed();
    for (const QChar ch : trimmed) {
        if (ch.unicode() > 0x7F)
            return std::nullopt;
    }
    std::string s = trimmed.toStdString();
    if (!matchesGrammar(s))
        return std::nullopt;
    const char *first = s.data();
    // The grammar guarantees at least one character here.
    if (*first == '+')
        ++first; // from_chars takes no leading "+"
    double value = 0;
    const auto [end, error] = std::from_chars(first, s.data() + s.size(), value);
    // from_chars reports this for both underflow and overflow; strtod tells them apart: "1e-400"
    // becomes 0, "1e400" becomes infinity and is rejected.
    if (error == std::errc::result_out_of_range) {
        // Tiny magnitudes become 0; a number too large for a double is no number for us.
        value = std::strtod(s.c_str(), nullptr);
        if (std::isinf(value))
            return std::nullopt;
    } else if (error != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return value;
}

double strToFloatInvariant(const QString &text) {
    if (const auto value = parseInvariantFloat(text))
        return *value;
    // The message quotes the text as given, untrimmed.
    throw ConvertError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(text));
}

QString floatToStrInvariant(double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // -0 compares equal to 0, so it too gives "0".
    if (value == 0)
        return QStringLiteral("0");

    // Fifteen significant digits, correctly rounded: "d.dddddddddddddde±x".
    char buffer[64];
    // Fourteen places after the point plus the leading digit make fifteen significant: 0.1 gives
    // "1.00000000000000e-01".
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    const std::string sci(buffer, result.ptr);
    const std::size_t ePos = sci.find('e');
    const bool negative = sci[0] == '-';
    std::string digits;
    // Keeps only the digits, skipping sign and point; trailing zeros are then cut, so
    // "1.00000000000000" ends as "1".
    for (std::size_t i = negative ? 1 : 0; i < ePos; ++i) {
        if (isDigit(sci[i]))
            digits += sci[i];
    }
    const int exponent = std::atoi(sci.c_str() + ePos + 1);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = negative ? "-" : "";
    // Exponents below -5 or from 15 up use the E form: 1e15 gives "1E15", 1.5e-6 gives "1.5E-6".
    if (exponent < -5 || exponent >= 15) {
        out += digits[0];
        if (digits.size() > 1)
            out += '.' + digits.substr(1);
        out += 'E' + std::to_string(exponent);
    } else if (exponent < 0) {
        // 0.00012 has exponent -4: "0." plus three zeros plus "12" gives "0.00012".
        out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        // 123.45 has digits "12345" and exponent 2, so three integer digits give "123.45"; 120 has
        // digits "12" and is padded to "120".
        const auto intDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= intDigits) {
            out += digits + std::string(intDigits - digits.size(), '0');
        } else {
            out += digits.substr(0, intDigits) + '.' + digits.substr(intDigits);
        }
    }
    return QString::fromLatin1(out.c_str());
}

std::optional<double> parseRegionalFloat(const QString &text, QChar decimalSeparator) {
    // A text with a point fails when the separator is another character: with ',' "1.5" is
    // rejected and "1,5" reads as 1.5.
    if (decimalSeparator != QLatin1Char('.') && text.contains(QLatin1Char('.')))
        return std::nullopt;
    QString invariant = text;
    // Every separator is replaced, so "1,5,3" becomes "1.5.3" and fails the grammar.
    invariant.replace(decimalSeparator, QLatin1Char('.'));
    const auto value = parseInvariantFloat(invariant);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

QChar decimalSeparatorOf(const QLocale &locale) {
    const QString point = locale.decimalPoint();
    // An empty decimal point falls back to '.'; a longer one contributes its first character only.
    return point.isEmpty() ? QLatin1Char('.') : point.front();
}

namespace {

// Adds one to the last digit of a digit string, carrying to the left (and growing at the front).
void incrementDigits(std::string &digits) {
    // "0999" becomes "1000"; an all-nines "99" runs off the front and becomes "100".
    for (std::size_t i = digits.size(); i > 0; --i) {
        if (digits[i - 1] != '9') {
            ++digits[i - 1];
            return;
        }
        digits[i - 1] = '0';
    }
    digits.insert(digits.begin(), '1');
}

} // namespace

// Only '0' and '#' are counted: '0' before the point sets the minimum integer digits, after it the
// required decimals, and '#' after it the optional ones; "#,##0.00" gives one integer digit and
// two decimals, with no grouping.
QString formatFloatPattern(double value, QStringView format, QChar decimalSeparator) {
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    const qsizetype point = format.indexOf(QLatin1Char('.'));
    const QStringView integerPattern = point < 0 ? format : format.left(point);
    const QStringView fractionPattern = point < 0 ? QStringView() : format.mid(point + 1);
    const auto minIntegerDigits = static_cast<std::size_t>(integerPattern.count(QLatin1Char('0')));
    const auto requiredDecimals = static_cast<std::size_t>(fractionPattern.count(QLatin1Char('0')));
    const std::size_t maxDecimals =
        requiredDecimals + static_cast<std::size_t>(fractionPattern.count(QLatin1Char('#')));

    // The largest double has 309 integer digits; its shortest fixed form fits.
    char buffer[512];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
    const std::string shortest(buffer, written.ptr);
    const std::size_t dot = shortest.find('.');
    std::string integerDigits = shortest.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : shortest.substr(dot + 1);

    // Rounds half up on the shortest decimal digits: 2.675 with "0.00" prints as "2.675", its
    // third decimal is 5, giving "2.68".
    const bool roundUp = fraction.size() > maxDecimals && fraction[maxDecimals] >= '5';
    fraction.resize(maxDecimals, '0');
    std::string digits = integerDigits + fraction;
    if (roundUp)
        incrementDigits(digits);
    // A carry can widen the integer part: 9.996 with "0.00" gives "999", incremented to "1000",
    // split as "10" and "00", so "10.00".
    integerDigits = digits.substr(0, digits.size() - maxDecimals);
    fraction = digits.substr(digits.size() - maxDecimals);
    // A negative value that rounds to zero prints without a minus: -0.001 with "0.00" gives
    // "0.00".
    const bool zero = digits.find_first_not_of('0') == std::string::npos;

    // Optional places drop their trailing zeros.
    while (fraction.size() > requiredDecimals && fraction.back() == '0')
        fraction.pop_back();
    // "0" places demand leading zeros; "#" places omit a lone zero.
    if (integerDigits == "0" && minIntegerDigits == 0)
        integerDigits.clear();
    if (integerDigits.size() < minIntegerDigits)
        integerDigits.insert(0, minIntegerDigits - integerDigits.size(), '0');

    QString text = QString::fromLatin1((value < 0 && !zero ? "-" : "") + integerDigits);
    if (!fraction.empty())
        text += decimalSeparator + QString::fromLatin1(fraction);
    return text;
}
