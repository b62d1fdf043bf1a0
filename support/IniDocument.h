// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The text of an initialisation file with the semantics of Windows profile files:
// - section lines "[name]", then "key=value" lines; section and key names compared without case;
// - a value is the text after the first "=", trimmed, with one pair of enclosing quotes (single or
//   double) removed, at most kMaxValueLength characters;
// - the first matching section and the first matching key in it count;
// - writing replaces a value in its line or adds a missing key or section, and leaves every other
//   line (comments, order, unknown keys, line ends) as it was.
class IniDocument {
public:
    static constexpr int kMaxValueLength = 2047;

    IniDocument() = default;
    explicit IniDocument(const QString &text);

    // At most maxLength characters of the value (-1: all of it).
    std::optional<QString> value(const QString &section, const QString &key,
                                 int maxLength = kMaxValueLength) const;
    bool hasSection(const QString &section) const;

    void setValue(const QString &section, const QString &key, const QString &value);
    void removeKey(const QString &section, const QString &key);

    QString toText() const;

private:
    struct SectionRange {
        int header = -1; // index of the "[name]" line
        int end = 0;     // one past the last line of the section
    };

    std::optional<SectionRange> findSection(const QString &section) const;
    int findKeyLine(const SectionRange &range, const QString &key) const;

    QStringList _lines;
    QString _lineEnd = QStringLiteral("\n");
    bool _endsWithLineEnd = true;
};

// Pure helpers, exposed for tests.
std::optional<QString> iniSectionName(const QString &line);
std::optional<QString> iniKeyName(const QString &line);
QString iniValueOf(const QString &line, int maxLength = IniDocument::kMaxValueLength);
