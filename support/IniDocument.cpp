// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/IniDocument.h"

#include "support/Exceptions.h"

// Only the text between "[" and the first "]" counts as the name, trimmed, and anything after "]"
// is ignored, so "[Port] ; note" names "Port".
std::optional<QString> iniSectionName(const QString &line) {
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    return trimmed.mid(1, close - 1).trimmed();
}

// A line is a key line when, trimmed, it is neither a ";" comment nor a header and holds an "=";
// the key is the trimmed text before the first "=", and may be empty.
std::optional<QString> iniKeyName(const QString &line) {
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
    if (eq < 0)
        return std::nullopt;
    return trimmed.left(eq).trimmed();
}

// Works on the raw line and cuts at its first "=", so a value may itself hold "=": ' x = "a=b" '
// gives a=b after trimming and quote removal.
QString iniValueOf(const QString &line, int maxLength) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
    // The size check keeps a lone quote character from counting as both its own opening and
    // closing quote.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            value = value.mid(1, value.size() - 2);
    }
    // Truncation follows quote removal, so the limit counts the value's own characters.
    if (maxLength >= 0)
        value.truncate(maxLength);
    return value;
}

// An empty text keeps the defaults: no lines, "\n" as line end, and a final line end once
// something is written.
IniDocument::IniDocument(const QString &text) {
    if (text.isEmpty())
        return;
    // One "\r\n" anywhere makes the whole text be written back with "\r\n".
    if (text.contains(QLatin1String("\r\n")))
        _lineEnd = QStringLiteral("\r\n");
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Chopping the final line end keeps split from making an empty last line, so "a\nb\n" gives
    // two lines and is written back as "a\nb\n".
    _endsWithLineEnd = normalized.endsWith(QLatin1Char('\n'));
    if (_endsWithLineEnd)
        normalized.chop(1);
    _lines = normalized.split(QLatin1Char('\n'));
}

// The first header whose name matches without case wins; its section runs up to the next header or
// the end of the text, blank and comment lines included.
std::optional<IniDocument::SectionRange> IniDocument::findSection(const QString &section) const {
    for (int i = 0; i < _lines.size(); ++i) {
        const auto name = iniSectionName(_lines[i]);
        if (!name || name->compare(section, Qt::CaseInsensitive) != 0)
            continue;
        SectionRange range{i, i + 1};
        while (range.end < _lines.size() && !iniSectionName(_lines[range.end]))
            ++range.end;
        return range;
    }
    return std::nullopt;
}

// Searches only between the header and the section's end, so a same-named key in another section
// is never found; -1 when absent.
int IniDocument::findKeyLine(const SectionRange &range, const QString &key) const {
    for (int i = range.header + 1; i < range.end; ++i) {
        const auto name = iniKeyName(_lines[i]);
        if (name && name->compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::optional<QString> IniDocument::value(const QString &section, const QString &key, int maxLength) const {
    const auto range = findSection(section);
    if (!range)
        return std::nullopt;
    const int line = findKeyLine(*range, key);
    if (line < 0)
        return std::nullopt;
    return iniValueOf(_lines[line], maxLength);
}

bool IniDocument::hasSection(const QString &section) const {
    return findSection(section).has_value();
}

void IniDocument::setValue(const QString &section, const QString &key, const QString &value) {
    // A line break in a value or name would turn one entry into several.
    for (const QString *part : {&section, &key, &value}) {
        if (part->contains(QLatin1Char('\n')) || part->contains(QLatin1Char('\r')))
            throw IniFileError(IniFileError::Reason::LineBreak, QString(), key);
    }
    const auto range = findSection(section);
    // A missing section is appended at the very end with its one key, after which the text ends
    // with a line end.
    if (!range) {
        _lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        _lines.append(key + QLatin1Char('=') + value);
        _endsWithLineEnd = true;
        return;
    }
    const int line = findKeyLine(*range, key);
    if (line >= 0) {
        const QString &old = _lines[line];
        // The key keeps its own spelling and case, but the spacing around "=" and the whole old
        // value text are replaced.
        _lines[line] = old.left(old.indexOf(QLatin1Char('='))).trimmed() + QLatin1Char('=') + value;
        return;
    }
    // A new key goes after the section's last non-blank line, before any blank separator lines.
    int insertAt = range->end;
    // For lines "[A]", "x=1", "", "[B]" the end is 3; the blank line at 2 is stepped over, so the
    // new key lands at 2, right after "x=1".
    while (insertAt - 1 > range->header && _lines[insertAt - 1].trimmed().isEmpty())
        --insertAt;
    _lines.insert(insertAt, key + QLatin1Char('=') + value);
    // The key became the document's last line, so the text must end with a line end after it.
    if (insertAt == _lines.size() - 1)
        _endsWithLineEnd = true;
}

void IniDocument::removeKey(const QString &section, const QString &key) {
    const auto range = findSection(section);
    if (!range)
        return;
    const int line = findKeyLine(*range, key);
    // Only the first matching line goes; a later duplicate in the same section stays and becomes
    // the value read.
    if (line >= 0)
        _lines.removeAt(line);
}

QString IniDocument::toText() const {
    // An empty document gives the empty text even when a final line end is set.
    if (_lines.isEmpty())
        return {};
    QString text = _lines.join(_lineEnd);
    if (_endsWithLineEnd)
        text += _lineEnd;
    return text;
}
