// SPDX-License-Identifier: GPL-3.0-or-later
#include "i18n/LanguageFile.h"

#include "support/TextFileCodec.h"

#include <QStringDecoder>

namespace {

// The file's lines as text. UTF-8 is decoded line by line, so one damaged line does not spoil the
// rest; such a line is most likely saved by an editor in the Windows code page.
QStringList splitLines(const QByteArray &bytes, QStringList &problems) {
    // Two paths are taken: a file starting with the UTF-16 little-endian byte-order mark is
    // decoded as a whole and then split, and everything else is read as UTF-8, with or without its
    // mark, one line at a time.
    QStringList lines;
    // Only the FF FE mark leads here. decodeTextFile does all the decoding, and this path has no
    // per-line fallback and reports no problems.
    if (bytes.startsWith("\xFF\xFE")) {
        const QString text = decodeTextFile(bytes).text;
        for (QString line : text.split(QLatin1Char('\n'))) {
            // Strips the CR of a CRLF line end, so that "Neu\r" becomes "Neu".
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            lines.append(line);
        }
        return lines;
    }
    QByteArray body = bytes;
    // The UTF-8 byte-order mark is dropped before splitting. Otherwise the first line would begin
    // with U+FEFF, which trimming does not remove, and a header on that line would not start with
    // "[".
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    // A final newline gives one empty last element, which the parser skips as a blank line. Line
    // numbers are reported as i + 1.
    const QList<QByteArray> rawLines = body.split('\n');
    lines.reserve(rawLines.size());
    for (qsizetype i = 0; i < rawLines.size(); ++i) {
        QByteArray raw = rawLines[i];
        if (raw.endsWith('\r'))
            raw.chop(1);
        // Each line gets a new stateless decoder, so an error or an incomplete sequence at the end
        // of one line cannot carry into the next. hasError therefore refers to this line alone.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString line = decoder.decode(raw);
        if (decoder.hasError()) {
            // The line is kept in Windows-1252 rather than dropped. The problem gives its 1-based
            // number.
            line = fromWindows1252(raw);
            problems.append(QStringLiteral("line %1: not valid UTF-8, read as Windows-1252").arg(i + 1));
        }
        lines.append(line);
    }
    return lines;
}

} // namespace

// Languages are numbered from 1, so language n is row n - 1. Zero and anything above
// kNumberOfLanguages give nullptr, which the functions below turn into an empty text or a default.
const LanguageInfo *languageInfo(int language) {
    if (language < 1 || language > kNumberOfLanguages)
        return nullptr;
    return &kLanguages[static_cast<std::size_t>(language - 1)];
}

QString languageTag(int language) {
    const LanguageInfo *info = languageInfo(language);
    return info ? QLatin1String(info->tag) : QString();
}

QLocale languageLocale(int language) {
    const LanguageInfo *info = languageInfo(language);
    // An unknown number falls back to the first row's tag, so the result never depends on the
    // system's locale.
    return QLocale(QLatin1String(info ? info->tag : kLanguages.front().tag));
}

QString languageName(int language) {
    const LanguageInfo *info = languageInfo(language);
    return info ? QLatin1String(info->englishName) : QString();
}

// Searches the rows in order, ignoring case, so "DE" and "de" both give 1. Zero is never a
// language number and means unknown.
int languageOfTag(const QString &tag) {
    for (int language = 1; language <= kNumberOfLanguages; ++language) {
        if (tag.compare(languageTag(language), Qt::CaseInsensitive) == 0)
            return language;
    }
    return 0;
}

const LanguageSection *LanguageFileContent::section(const QString &name) const {
    const auto it = sections.constFind(name);
    // The pointer points into the hash and stays valid only while sections is not changed.
    return it == sections.constEnd() ? nullptr : &it.value();
}

// Escapes first and then decides on quoting. The backslash itself is doubled, so that decoding can
// tell a literal backslash-n written in the text from an escaped line break.
QString encodeLanguageValue(const QString &text) {
    QString result;
    result.reserve(text.size() + 2);
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case '\\':
            result += QLatin1String("\\\\");
            break;
        case '\n':
            result += QLatin1String("\\n");
            break;
        case '\r':
            result += QLatin1String("\\r");
            break;
        case '\t':
            result += QLatin1String("\\t");
            break;
        default:
            result += ch;
        }
    }
    // A text that already begins and ends with a quote would lose them on reading. Wrapping it
    // once more makes decoding strip only the added outer pair.
    const bool quoted =
        result.size() >= 2 && result.startsWith(QLatin1Char('"')) && result.endsWith(QLatin1Char('"'));
    // Leading or trailing whitespace, which the parser's trimming would remove, also forces
    // quotes: " Neu" is written as "\" Neu\"".
    if (result != result.trimmed() || quoted)
        result = QLatin1Char('"') + result + QLatin1Char('"');
    return result;
}

QString decodeLanguageValue(const QString &value) {
    // Trims first, because the parser passes everything after "=", including the space that
    // writeLanguageFile puts there.
    QString text = value.trimmed();
    // Only one pair of outer quotes is removed, and only when both ends have one. A lone leading
    // quote stays part of the text.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        // A backslash as the last character is kept as it is.
        if (ch != QLatin1Char('\\') || i + 1 == text.size()) {
            result += ch;
            continue;
        }
        const QChar next = text[i + 1];
        switch (next.unicode()) {
        case '\\':
            result += QLatin1Char('\\');
            break;
        case 'n':
            result += QLatin1Char('\n');
            break;
        case 'r':
            result += QLatin1Char('\r');
            break;
        case 't':
            result += QLatin1Char('\t');
            break;
        default:
            // Unknown escapes stay as written, so a stray backslash loses nothing.
            result += ch;
            result += next;
        }
        // Skips the character after the backslash, which the escape has used.
        ++i;
    }
    return result;
}

LanguageFileContent parseLanguageFile(const QByteArray &bytes, const QStringList &knownSections) {
    LanguageFileContent content;
    QStringList &problems = content.problems;
    const QStringList lines = splitLines(bytes, problems);

    // current points into content.sections. Every header resets it, and it is set again only for
    // an accepted section.
    LanguageSection *current = nullptr;
    QString currentName;
    bool skipping = false; // inside a section that is not read
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Lines are trimmed, so indentation and spaces around a header are allowed. Lines starting
        // with '#' or ';' are comments.
        const QString line = lines[i].trimmed();
        const QString where = QStringLiteral("line %1").arg(i + 1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;

        // "[de] = x" is an entry without a name, not a section.
        const bool header = line.startsWith(QLatin1Char('[')) &&
                            (line.endsWith(QLatin1Char(']')) || !line.contains(QLatin1Char('=')));
        // Any header, valid or broken, ends the previous section. With skipping set, the lines of
        // a rejected section are dropped silently instead of each being reported as outside a
        // section.
        if (header) {
            current = nullptr;
            skipping = true;
            if (!line.endsWith(QLatin1Char(']'))) {
                problems.append(where +
                                QStringLiteral(": section header without \"]\", its lines are skipped"));
                continue;
            }
            // "[ Form1 ]" gives "Form1".
            currentName = line.mid(1, line.size() - 2).trimmed();
            if (!knownSections.isEmpty() && !knownSections.contains(currentName)) {
                problems.append(
                    where + QStringLiteral(": unknown section [%1], its lines are skipped").arg(currentName));
                continue;
            }
            // A section may appear more than once. Its entries are merged, and it keeps the place
            // of its first appearance.
            if (!content.sections.contains(currentName))
                content.sectionOrder.append(currentName);
            current = &content.sections[currentName];
            skipping = false;
            continue;
        }
        if (skipping)
            continue;
        // Reached only for lines before the first header, since every header either sets current
        // or sets skipping.
        if (!current) {
            problems.append(where + QStringLiteral(": outside any section, skipped"));
            continue;
        }

        // The first "=" splits the line, so a value may contain further "=" characters.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            problems.append(where + QStringLiteral(": no \"=\", skipped"));
            continue;
        }
        const QString left = line.left(equals).trimmed();
        // The last "[" counts, so a name may contain brackets: "a[1][de]" gives the name "a[1]"
        // and the tag "de".
        const qsizetype open = left.lastIndexOf(QLatin1Char('['));
        if (open < 0 || !left.endsWith(QLatin1Char(']'))) {
            problems.append(where +
                            QStringLiteral(": \"%1\" has no language tag such as [en], skipped").arg(left));
            continue;
        }
        const QString name = left.left(open).trimmed();
        // Takes the text between that "[" and the final "]". For "Caption[de]", open is 7 and the
        // size is 11, so mid(8, 2) gives "de".
        const QString tag = left.mid(open + 1, left.size() - open - 2).trimmed();
        const int language = languageOfTag(tag);
        if (name.isEmpty()) {
            problems.append(where + QStringLiteral(": no name before the language tag, skipped"));
            continue;
        }
        if (language == 0) {
            problems.append(where + QStringLiteral(": unknown language \"%1\", skipped").arg(tag));
            continue;
        }

        if (!current->entries.contains(name))
            current->order.append(name);
        // Creates the entry with all texts empty. A value that is empty is not reported as given
        // again, and the final check reports it as missing.
        QString &text = current->entries[name].text(language);
        if (!text.isEmpty())
            problems.append(where +
                            QStringLiteral(": %1[%2] given again, the later text counts").arg(name, tag));
        text = decodeLanguageValue(line.mid(equals + 1));
    }

    // Runs after all lines, so an entry whose languages are spread over the file or over repeated
    // sections is judged as a whole. Each missing language gives one problem.
    for (const QString &sectionName : std::as_const(content.sectionOrder)) {
        const LanguageSection &section = content.sections[sectionName];
        for (const QString &name : section.order) {
            const LanguageEntry &entry = section.entries[name];
            for (int language = 1; language <= kNumberOfLanguages; ++language) {
                if (entry.text(language).isEmpty())
                    problems.append(
                        QStringLiteral("[%1] %2: no %3 text").arg(sectionName, name, languageName(language)));
            }
        }
    }
    return content;
}

QByteArray writeLanguageFile(const LanguageFileContent &content) {
    QString text;
    for (const QString &sectionName : content.sectionOrder) {
        const LanguageSection *section = content.section(sectionName);
        // A name in sectionOrder without a section is skipped.
        if (!section)
            continue;
        // A blank line separates sections; there is none before the first.
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QLatin1Char('[') + sectionName + QLatin1String("]\n");
        for (const QString &name : section->order) {
            const LanguageEntry &entry = section->entries[name];
            // Every entry gets one line per language, empty texts included, so a gap is written as
            // "name[it] = ".
            for (int language = 1; language <= kNumberOfLanguages; ++language) {
                text += name + QLatin1Char('[') + languageTag(language) + QLatin1String("] = ") +
                        encodeLanguageValue(entry.text(language)) + QLatin1Char('\n');
            }
        }
    }
    // Written as UTF-8 without a byte-order mark and with '\n' line ends, which splitLines reads
    // back line for line.
    return text.toUtf8();
}
