// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TextFileCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>

namespace {

// Code points of the bytes 0x80..0x9F in Windows-1252; 0 marks the five unassigned bytes, which
// are passed through as the C1 control with the same number, as Windows does.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The stateless decoder judges the whole array on its own, so a sequence cut off at the end counts
// as an error. An empty array is valid and later decodes as Utf8.
bool isValidUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

QString fromWindows1252(const QByteArray &bytes) {
    QString result;
    // Every byte yields exactly one QChar, so the result has the length of the input.
    result.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Only bytes 0x80..0x9F with a nonzero table slot are remapped. Every other byte, a zero
        // slot included, becomes the code point of the same number: 0xE9 gives U+00E9.
        if (byte >= 0x80 && byte <= 0x9F && kHighControls[byte - 0x80] != 0)
            result.append(QChar(kHighControls[byte - 0x80]));
        else
            result.append(QChar(byte));
    }
    return result;
}

QByteArray toWindows1252(const QString &text) {
    QByteArray result;
    result.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t code = ch.unicode();
        // Below 0x80 and from 0xA0 to 0xFF the code point and the byte are equal, so no search is
        // needed.
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            result.append(static_cast<char>(code));
            continue;
        }
        char mapped = '?';
        // The search covers the 32 slots and gives byte 0x80+i for the slot's code point, or for
        // the C1 control of a zero slot. Anything else becomes '?'. Characters outside the BMP are
        // two UTF-16 units and so give two '?'.
        for (std::size_t i = 0; i < kHighControls.size(); ++i) {
            if (kHighControls[i] == code || (kHighControls[i] == 0 && code == 0x80 + i)) {
                mapped = static_cast<char>(0x80 + i);
                break;
            }
        }
        result.append(mapped);
    }
    return result;
}

DecodedText decodeTextFile(const QByteArray &bytes) {
    // A byte-order mark is checked before the UTF-8 test and is stripped before decoding.
    // encodeTextFile writes it back for the same encoding.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {QString::fromUtf8(bytes.mid(3)), TextFileEncoding::Utf8WithBom};
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        return {decoder.decode(bytes.mid(2)), TextFileEncoding::Utf16LeWithBom};
    }
    // Without a byte-order mark, any valid UTF-8 (pure ASCII and empty input included) is reported
    // as Utf8. Only invalid UTF-8 falls back to Windows-1252.
    if (isValidUtf8(bytes))
        return {QString::fromUtf8(bytes), TextFileEncoding::Utf8};
    return {fromWindows1252(bytes), TextFileEncoding::Windows1252};
}

QByteArray encodeTextFile(const QString &text, TextFileEncoding encoding) {
    switch (encoding) {
    case TextFileEncoding::Utf8:
        return text.toUtf8();
    case TextFileEncoding::Utf8WithBom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TextFileEncoding::Utf16LeWithBom: {
        QStringEncoder encoder(QStringEncoder::Utf16LE);
        return QByteArray("\xFF\xFE") + QByteArray(encoder.encode(text));
    }
    case TextFileEncoding::Windows1252:
        return toWindows1252(text);
    }
    // Reached only with a value outside the enum, which is written as plain UTF-8.
    return text.toUtf8();
}
