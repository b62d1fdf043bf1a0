// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Decoding and re-encoding of small text files written by Windows or Linux programs: a UTF-8 or
// UTF-16LE file with byte-order mark, plain UTF-8, or legacy 8-bit text (Windows-1252). The
// encoding found on reading is used again for writing, so a file keeps its form.
enum class TextFileEncoding { Utf8, Utf8WithBom, Utf16LeWithBom, Windows1252 };

struct DecodedText {
    QString text;
    TextFileEncoding encoding = TextFileEncoding::Utf8;
};

DecodedText decodeTextFile(const QByteArray &bytes);
QByteArray encodeTextFile(const QString &text, TextFileEncoding encoding);

// Windows-1252, the code page of Western European Windows installations. Characters it cannot
// represent are written as '?'.
QString fromWindows1252(const QByteArray &bytes);
QByteArray toWindows1252(const QString &text);
