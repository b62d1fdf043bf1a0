// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/Exceptions.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>

class ReportRows;

// Mustache templates over the rows of "Daten". Names a template can use:
//   {{#Daten}} ... {{/Daten}}      once per row; inside it each field by its name ({{Probename}}:
//                                  the display text), {{raw.Leergewicht}} (the stored value:
//                                  numbers with "." and date-times as yyyy-MM-ddThh:mm:ss),
//                                  {{row_number}}, and the flags {{#first}} and {{#last}}
//   {{sum.F}} {{avg.F}} {{min.F}} {{max.F}}   over the number fields, in the field's format
//   {{printed_at}} {{row_count}} {{layout_name}} {{version}}
//   {{page}} {{pages}}              page N of M, in the page header and footer
// {{x}} is HTML-escaped, a tab in it becomes a space, a line break ReportData::lineBreakMark and
// other control characters are dropped; {{{x}}} and {{&x}} are written as they are.

struct TemplateProblem {
    int line = 0;   // 1-based
    int column = 0; // 1-based, in characters
    QString what;
    // A warning still renders as the layout says, only perhaps not as meant (a row's field
    // outside the rows prints nothing); an error does not render or prints nothing of a name.
    bool warning = false;
    QString text() const; // "line 3, column 5: ..." in the active language
};

// A template that cannot be rendered: where and what.
class ReportTemplateError : public Exception {
public:
    explicit ReportTemplateError(const TemplateProblem &problem);
    const TemplateProblem &problem() const { return _problem; }

private:
    TemplateProblem _problem;
};

// The values a report shows besides the rows.
struct ReportVariables {
    QDateTime printedAt;
    QString layoutName;
    QString version;
};

// Every name a template over `rows` may use.
QSet<QString> knownTemplateNames(const ReportRows &rows);
// The names that have a value only inside {{#Daten}} ... {{/Daten}}: the fields, raw.F,
// row_number, first and last.
QSet<QString> rowTemplateNames(const ReportRows &rows);

// The syntax errors and unknown names of a template, in the order they occur. An unknown name
// renders as the empty text; the designer lists it so that a typing error is found. With
// `rowNames`, a row's name used outside the rows (where it prints nothing) is a warning; a field
// inside {{#sum}} (avg, min, max) is that total and fine anywhere.
QList<TemplateProblem> checkTemplate(const QString &text, const QSet<QString> &knownNames,
                                     const QSet<QString> &rowNames = {});

// The names the tags of a template use (fields, raw.F, sum.F, variables, sections).
QSet<QString> templateNames(const QString &text);

// The data of one report, built once and rendered into the layout's three templates.
class ReportData {
public:
    // With usedNames (templateNames of the templates to render), only what they name is built.
    ReportData(const ReportRows &rows, const ReportVariables &variables,
               const QSet<QString> *usedNames = nullptr);
    ~ReportData();
    ReportData(const ReportData &) = delete;
    ReportData &operator=(const ReportData &) = delete;

    // Renders a template; a syntax error raises ReportTemplateError. The page header and
    // footer keep pageNumberMark and pageCountMark where {{page}} and {{pages}} stand.
    QString render(const QString &templateText) const;

    static const QChar pageNumberMark;
    static const QChar pageCountMark;
    // Where an escaped value ({{x}}) holds a line break. The document decides what it becomes: a
    // line break in a paragraph that wraps, a space in a row of tab-separated cells or in a line
    // that does not wrap, so that a note never starts a new row of a list.
    static const QChar lineBreakMark;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// The position of a 0-based character offset as a 1-based line and column.
void lineAndColumn(const QString &text, int offset, int *line, int *column);
