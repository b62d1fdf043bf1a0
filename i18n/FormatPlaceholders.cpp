// SPDX-License-Identifier: GPL-3.0-or-later
#include "i18n/FormatPlaceholders.h"

namespace {

// One "%..." sequence starting at format[start].
struct Placeholder {
    qsizetype length = 0; // characters from '%' through the conversion letter
    QChar conversion;     // 'd' for %d and %i
    QString flags;
    int width = 0;
    // Set false by a '*', a third digit in width or precision, or a format that ends before a
    // conversion letter.
    bool checkable = true;
};

// Skips the '%' at start and reads the flags, width, an optional precision and the conversion
// letter. For example, "%-05d" gives flags "-0", width 5, conversion 'd' and length 5.
Placeholder readPlaceholder(const QString &format, qsizetype start) {
    Placeholder p;
    qsizetype i = start + 1;
    while (i < format.size() && QStringLiteral("-+ 0#").contains(format[i]))
        p.flags += format[i++];
    auto readNumber = [&](int *number) {
        int digits = 0;
        // Only ASCII digits count. A third or later digit makes the sequence uncheckable but is
        // still skipped, so the length stays right.
        while (i < format.size() && format[i].isDigit() && format[i].unicode() < 128) {
            if (++digits > 2)
                p.checkable = false;
            else
                *number = *number * 10 + (format[i].unicode() - '0');
            ++i;
        }
    };
    if (i < format.size() && format[i] == QLatin1Char('*'))
        p.checkable = false;
    readNumber(&p.width);
    if (i < format.size() && format[i] == QLatin1Char('.')) {
        ++i;
        int precision = 0;
        if (i < format.size() && format[i] == QLatin1Char('*'))
            p.checkable = false;
        readNumber(&precision);
    }
    // A '%' with no conversion letter takes the rest of the format as its length, so callers jump
    // to the end.
    if (i >= format.size()) {
        p.checkable = false;
        p.length = format.size() - start;
        return p;
    }
    // %i is folded into 'd' so that a translation may use either spelling.
    p.conversion = format[i] == QLatin1Char('i') ? QLatin1Char('d') : format[i];
    p.length = i - start + 1;
    return p;
}

} // namespace

bool formatConversions(const QString &format, QString *conversions) {
    QString result;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] != QLatin1Char('%'))
            continue;
        const Placeholder p = readPlaceholder(format, i);
        if (!p.checkable)
            return false;
        // Only a bare "%%" adds no letter; a longer sequence ending in '%', such as "%5%", adds a
        // '%' conversion.
        if (p.conversion != QLatin1Char('%') || p.length != 2)
            result += p.conversion;
        // The loop's own ++i then lands just past the placeholder.
        i += p.length - 1;
    }
    if (conversions)
        *conversions = result;
    return true;
}

bool samePlaceholders(const QString &format, const QString &reference) {
    QString a;
    QString b;
    return formatConversions(format, &a) && formatConversions(reference, &b) && a == b;
}

QString formatIntegers(const QString &format, const QList<qint64> &values) {
    QString result;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] != QLatin1Char('%')) {
            result += format[i];
            continue;
        }
        const Placeholder p = readPlaceholder(format, i);
        const QString written = format.mid(i, p.length);
        i += p.length - 1;
        if (p.conversion == QLatin1Char('%') && p.length == 2) {
            result += QLatin1Char('%');
            continue;
        }
        // Non-integer conversions and uncheckable sequences, including a '%' at the very end, pass
        // through unchanged.
        if (p.conversion != QLatin1Char('d') || !p.checkable) {
            result += written;
            continue;
        }
        // Once the values run out, any further %d gives no text at all.
        if (next >= values.size())
            continue;
        const qint64 value = values[next++];
        // The magnitude in unsigned arithmetic: the lowest value has no positive counterpart.
        QString digits = QString::number(value < 0 ? 0 - quint64(value) : quint64(value));
        QString sign;
        if (value < 0)
            sign = QStringLiteral("-");
        else if (p.flags.contains(QLatin1Char('+')))
            sign = QStringLiteral("+");
        else if (p.flags.contains(QLatin1Char(' ')))
            sign = QStringLiteral(" ");
        // For example, "%+5d" with 42 gives sign "+", digits "42" and pad 2, so "  +42"; "%05d"
        // with -42 gives "-0042".
        const qsizetype pad = p.width - sign.size() - digits.size();
        // The '-' flag is checked first, so it wins over '0' when both are given.
        if (pad <= 0)
            result += sign + digits;
        else if (p.flags.contains(QLatin1Char('-')))
            result += sign + digits + QString(pad, QLatin1Char(' '));
        else if (p.flags.contains(QLatin1Char('0')))
            result += sign + QString(pad, QLatin1Char('0')) + digits;
        else
            result += QString(pad, QLatin1Char(' ')) + sign + digits;
    }
    return result;
}
