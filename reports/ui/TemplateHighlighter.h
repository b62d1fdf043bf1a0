// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

// Colours HTML tags, entities and Mustache tags in a layout's source.
class TemplateHighlighter : public QSyntaxHighlighter {
public:
    explicit TemplateHighlighter(QTextDocument *document);

protected:
    void highlightBlock(const QString &text) override;

private:
    QTextCharFormat _html;
    QTextCharFormat _entity;
    QTextCharFormat _mustache;
    QTextCharFormat _section;
};
