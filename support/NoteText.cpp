// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/NoteText.h"

#include <algorithm>

QString noteHead(const QString &text, int maxLines, int maxCharacters) {
    qsizetype end = 0;
    int lines = 1;
    const qsizetype limit = std::min<qsizetype>(text.size(), maxCharacters);
    // Counting stops at the newline that would begin line maxLines + 1: with maxLines 2, "a\nb\nc"
    // is cut to "a\nb…".
    while (end < limit) {
        if (text.at(end) == QLatin1Char('\n') && ++lines > maxLines)
            break;
        ++end;
    }
    if (end == text.size())
        return text;
    // Stepping back over a high surrogate keeps a pair whole when the character limit falls inside
    // it.
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    QString head = text.left(end);
    while (head.endsWith(QLatin1Char('\r')) || head.endsWith(QLatin1Char('\n')))
        head.chop(1);
    return head + QChar(0x2026);
}
