// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A note (Zusatzdaten1, Zusatzdaten2) keeps whatever text it holds, however long: another program
// may have written megabytes. The windows take at most kMaxNoteCharacters into a note, and show
// only the head of a longer one where a few lines are shown.
constexpr int kMaxNoteCharacters = 65536;

// The first `maxLines` lines of `text`, and at most `maxCharacters` characters of them (never half
// a surrogate pair), with "…" at the end when the text goes on. Reads no further into `text` than
// it returns, so a note of megabytes costs no more than a short one.
QString noteHead(const QString &text, int maxLines, int maxCharacters);
