// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>

// The language file "quarvel.sil": UTF-8 text, one section per translation container, one line
// per entry and language:
//
//     [Form1]
//     newAction.Caption[de] = Neu
//     newAction.Caption[en] = New
//
// The format is described in README.md ("Language file"). Parsing is a pure function so that a
// broken file can be examined without any window; it never fails: what cannot be read is listed
// in `problems` and left out.

// The languages, one row each; they are numbered from 1 in this order everywhere else (the
// language file's tags, the chosen language in formsettings.ini, the layouts' variants). Adding
// one is a row here plus its texts in the language file and the catalogue.
struct LanguageInfo {
    const char *tag;         // in the language file and in file names: "de"
    const char *englishName; // for messages that name a language
    const char *qtCatalogue; // Qt's own translation ("qtbase_de"); nullptr for English, Qt's own
};
inline constexpr std::array<LanguageInfo, 3> kLanguages = {{
    {"de", "German", "qtbase_de"},
    {"en", "English", nullptr},
    {"it", "Italian", "qtbase_it"},
}};
constexpr int kNumberOfLanguages = static_cast<int>(kLanguages.size());

// The row of language n (1..kNumberOfLanguages), nullptr outside.
const LanguageInfo *languageInfo(int language);
// The tag of language n in the file: "de", "en", "it".
QString languageTag(int language);
// The English name of language n (1..3) for messages: "German", "English", "Italian".
QString languageName(int language);
// The locale whose numbers and dates go with language n (1..3): German, English or Italian,
// whatever the system's locale; German outside the list, as the program's own texts are.
QLocale languageLocale(int language);
// The language number of a tag (case-insensitive), 0 for an unknown tag.
int languageOfTag(const QString &tag);

// One key or property of a container with its text per language; an empty text means the file
// gives none for that language.
struct LanguageEntry {
    std::array<QString, kNumberOfLanguages> texts;

    // The text of language n (1..3).
    const QString &text(int language) const { return texts[static_cast<std::size_t>(language - 1)]; }
    QString &text(int language) { return texts[static_cast<std::size_t>(language - 1)]; }
};

struct LanguageSection {
    QStringList order; // entry names in the order of their first appearance
    QHash<QString, LanguageEntry> entries;
};

struct LanguageFileContent {
    QStringList sectionOrder;
    QHash<QString, LanguageSection> sections;
    // One readable line per thing that was skipped or is missing, with its line number.
    QStringList problems;

    const LanguageSection *section(const QString &name) const;
};

// Reads a language file. Sections not named in knownSections are skipped and reported (an empty
// list accepts every section). Lines that are not valid UTF-8 are read as Windows-1252 and
// reported; a UTF-16 file with byte-order mark is read as such. Entries lacking a language are
// reported after the sections have been read.
LanguageFileContent parseLanguageFile(const QByteArray &bytes, const QStringList &knownSections = {});

// The value part of a line for a text: escapes backslash, line breaks and tabs, and quotes a text
// whose outer spaces or quotes would otherwise be lost.
QString encodeLanguageValue(const QString &text);
// The reverse of encodeLanguageValue for the text after "=".
QString decodeLanguageValue(const QString &value);

// Writes the content in the file format, sections and entries in their order.
QByteArray writeLanguageFile(const LanguageFileContent &content);
