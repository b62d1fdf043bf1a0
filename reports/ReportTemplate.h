// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/Exceptions.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class ReportRows;

// Mustache templates over the rows of "Daten". Names a template can use:
//   {{#Daten}} ... {{/Daten}}      once per row; inside it each field by its name ({{Probename}}:
//                                  the display text), {{raw.Leergewicht}} (the stored value:
//                                  numbers with "." and date-times as yyyy-MM-ddThh:mm:ss),
//                                  {{row_number}}, and the flags {{#first}} and {{#last}}
//   {{sum.F}} {{avg.F}} {{min.F}} {{max.F}}   over the number fields, in the field's format
//   {{n.F}} {{s.F}} {{rsd.F}}       the statistics of a number field over the rows: how many
//                                  values, the standard deviation (n - 1; "0.000") and the
//                                  relative one in percent ("0.00"); s and RSD empty below two
//                                  values
//   {{chart.F}}                     the control chart of a result field (Wassergehalt, Feuchte,
//                                  Trockensubstanz) over the rows' start time, as an image
//                                  (ReportCharts.h); nothing without values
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
    // "line 3, column 5: ..." in the active language; `what` alone for a problem of the rendered
    // report as a whole (line 0).
    QString text() const;
};

// A template that cannot be rendered: where and what.
class ReportTemplateError : public Exception {
public:
    explicit ReportTemplateError(const TemplateProblem &problem);
    const TemplateProblem &problem() const { return _problem; }

private:
    TemplateProblem _problem;
};

// What one rendering may produce, so that no layout can exhaust or hang the workstation: the HTML
// of each part (page header, body, footer) and how deeply its elements nest, and for the designer's
// preview a moment by which it must be done.
// Tables are limited apart: Qt lays out a table inside a table at about twice the cost of the one
// outside it (six levels over 200 rows take a second, nine five, fifteen minutes).
struct ReportLimits {
    static constexpr qint64 kDefaultMaxHtmlBytes = 64 * 1024 * 1024;
    static constexpr int kDefaultMaxNesting = 64;
    static constexpr int kDefaultMaxTableNesting = 6;
    qint64 maxHtmlBytes = kDefaultMaxHtmlBytes;
    int maxNesting = kDefaultMaxNesting;
    int maxTableNesting = kDefaultMaxTableNesting;
    QDeadlineTimer deadline = QDeadlineTimer::Forever;
};

// The values a report shows besides the rows.
struct ReportVariables {
    QDateTime printedAt;
    QString layoutName;
    QString version;
};

// The fields of `rows` that {{chart.F}} draws: the results, where the rows have a start time.
QStringList reportChartFields(const ReportRows &rows);
// Every name a template over `rows` may use.
QSet<QString> knownTemplateNames(const ReportRows &rows);
// The names that have a value only inside {{#Daten}} ... {{/Daten}}: the fields, raw.F,
// row_number, first and last.
QSet<QString> rowTemplateNames(const ReportRows &rows);

// The syntax errors and unknown names of a template, in the order they occur. An unknown name
// renders as the empty text; the designer lists it so that a typing error is found. With
// `rowNames`, a row's name used outside the rows (where it prints nothing) is a warning; a field
// inside {{#sum}} (avg, min, max) is that total and fine anywhere. A section over the rows inside
// another one (which would print every row once per row) and HTML nested beyond `limits` are
// errors too.
QList<TemplateProblem> checkTemplate(const QString &text, const QSet<QString> &knownNames,
                                     const QSet<QString> &rowNames = {},
                                     const ReportLimits &limits = ReportLimits());

// The first section over the rows ({{#Daten}}) that stands inside another one, if any (its
// position); other delimiters set with {{=<% %>=}} are followed.
std::optional<TemplateProblem> nestedRowSection(const QString &text);
// Whether `position` in `text` lies inside a section over the rows.
bool insideRowSection(const QString &text, int position);

// How deeply the elements of `html` nest (elements HTML closes by itself, such as p, li, td and
// tr, are closed when the next one opens), and tables in tables; for each, where the first element
// beyond its limit opens (where the deepest does when none is).
struct HtmlNesting {
    int depth = 0;
    int offset = 0;
    int tables = 0;
    int tableOffset = 0;
};
HtmlNesting htmlNesting(const QString &html, int limit = ReportLimits::kDefaultMaxNesting,
                        int tableLimit = ReportLimits::kDefaultMaxTableNesting);

// The names the tags of a template use (fields, raw.F, sum.F, variables, sections).
QSet<QString> templateNames(const QString &text);

// The data of one report, built once and rendered into the layout's three templates.
class ReportData {
public:
    // Rows built AllAtOnce are part of the data from the start; built OnDemand, only the totals
    // are, and the rows are built a batch at a time by renderRows, so that the data of a report
    // of any size stays small (`rows` must then outlive the data).
    enum class RowBuilding { AllAtOnce, OnDemand };

    // With usedNames (templateNames of the templates to render), only what they name is built.
    ReportData(const ReportRows &rows, const ReportVariables &variables,
               const QSet<QString> *usedNames = nullptr, RowBuilding building = RowBuilding::AllAtOnce);
    ~ReportData();
    ReportData(const ReportData &) = delete;
    ReportData &operator=(const ReportData &) = delete;

    // Renders a template; a syntax error, a section over the rows inside another, or output
    // beyond `limits` (too large, nested too deeply, past the deadline) raise ReportTemplateError.
    // The page header and footer keep pageNumberMark and pageCountMark where {{page}} and
    // {{pages}} stand.
    QString render(const QString &templateText, const ReportLimits &limits = ReportLimits()) const;

    // Renders `rowSection` (a template whose only section over the rows is its whole text, as
    // splitAtRowSection gives it) over `count` rows from `firstRow` (0-based) alone; row_number,
    // first and last still count over all rows. Only for data built OnDemand.
    QString renderRows(const QString &rowSection, int firstRow, int count,
                       const ReportLimits &limits = ReportLimits()) const;

    static const QChar pageNumberMark;
    static const QChar pageCountMark;
    // Where an escaped value ({{x}}) holds a line break. The document decides what it becomes: a
    // line break in a paragraph that wraps, a space in a row of tab-separated cells or in a line
    // that does not wrap, so that a note never starts a new row of a list.
    static const QChar lineBreakMark;

    // The images of the charts the templates show ({{chart.F}}), by the name their element
    // loads them under (reportChartUrl).
    const QHash<QString, QImage> &charts() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// A body template cut around its one section over the rows, so that the rows can be rendered and
// laid out a batch at a time: `before` and `after` render over the totals, `rows` (the section
// with its tags) per batch. Nothing when that would not render the same as the whole: no section
// or more than one, other delimiters, first or last in the rows (they may open what another batch
// closes), or an element that `before` opens and `after` closes around the rows.
struct RowSectionSplit {
    QString before;
    QString rows;
    QString after;
};
std::optional<RowSectionSplit> splitAtRowSection(const QString &body);

// The position of a 0-based character offset as a 1-based line and column.
void lineAndColumn(const QString &text, int offset, int *line, int *column);
