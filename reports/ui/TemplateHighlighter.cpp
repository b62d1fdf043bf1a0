// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ui/TemplateHighlighter.h"

#include <QRegularExpression>

TemplateHighlighter::TemplateHighlighter(QTextDocument *document)
    : QSyntaxHighlighter(document) {
    _html.setForeground(QColor(0x1a, 0x4f, 0xa0));
    _entity.setForeground(QColor(0x80, 0x50, 0x00));
    _mustache.setForeground(QColor(0xa0, 0x10, 0x10));
    _mustache.setFontWeight(QFont::Bold);
    _section = _mustache;
    _section.setBackground(QColor(0xff, 0xf0, 0xd0));
}

// The three passes run in this order, so where matches overlap the later format wins: a Mustache
// tag inside an HTML tag, such as in an attribute value, keeps the Mustache colour. Each call sees
// one block of text, so a tag spread over several lines is not matched.
void TemplateHighlighter::highlightBlock(const QString &text) {
    static const QRegularExpression tag(QStringLiteral("</?[A-Za-z][^>]*>"));
    static const QRegularExpression entity(QStringLiteral("&[#A-Za-z0-9]+;"));
    // Two or three opening braces, a run without "}", then the closing braces: both "{{name}}" and
    // "{{{name}}}" match whole.
    static const QRegularExpression mustache(QStringLiteral("\\{\\{\\{?[^}]*\\}?\\}\\}"));
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        setFormat(static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedLength()), _html);
    }
    for (auto it = entity.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        setFormat(static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedLength()), _entity);
    }
    for (auto it = mustache.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        // mid(2) drops only two braces, so the third brace of a "{{{" tag stays in front and such
        // a tag never counts as a section. trimmed() lets "{{ #rows}}" count as one.
        const QString inner = match.captured().mid(2).trimmed();
        const bool section = inner.startsWith(QLatin1Char('#')) || inner.startsWith(QLatin1Char('^')) ||
                             inner.startsWith(QLatin1Char('/'));
        setFormat(static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedLength()),
                  section ? _section : _mustache);
    }
}
