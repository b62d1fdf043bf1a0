// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ReportTemplate.h"

#include "reports/ReportCharts.h"
#include "reports/ReportRows.h"
#include "reports/ReportTexts.h"
#include "store/ArchiveStatistics.h"
#include "store/FieldFormats.h"

#include <QHash>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <kainjow/mustache.hpp>
#include <limits>

using kainjow::mustache::data;
using kainjow::mustache::list;
using kainjow::mustache::mustache;
using kainjow::mustache::object;

namespace {

// Converts to a std::string of UTF-8 bytes, the form the Mustache library works on. The explicit
// size keeps any embedded NUL bytes.
std::string utf8(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The statistics n, s (n - 1) and RSD (s in percent of the mean) come after the totals.
const QStringList kAggregates = {QStringLiteral("sum"), QStringLiteral("avg"), QStringLiteral("min"),
                                 QStringLiteral("max"), QStringLiteral("n"),   QStringLiteral("s"),
                                 QStringLiteral("rsd")};

// Text for {{raw.F}}. Doubles get 17 significant digits so the stored value reads back exactly
// (0.1 gives "0.10000000000000001"). Date-times are written without a zone, and null or invalid
// values give an empty string.
QString rawText(const QVariant &value) {
    if (value.isNull() || !value.isValid())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"));
    default:
        return value.toString();
    }
}

// Only these numeric types count toward aggregates and chart points, so a string holding digits is
// skipped.
bool isNumber(const QVariant &value) {
    if (value.isNull() || !value.isValid())
        return false;
    const int type = value.typeId();
    return type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong ||
           type == QMetaType::Float || type == QMetaType::Short;
}

// Maps an error of the Mustache parser ("Unclosed tag at 12", byte offsets) to a problem with
// its line and column.
TemplateProblem parserProblem(const QString &text, const QByteArray &bytes, const std::string &message) {
    // Splits a message such as `Unclosed section "Daten" at 57` into its kind, the optional quoted
    // name and the byte offset.
    static const QRegularExpression pattern(QStringLiteral("^(.*?)(?: \"(.*)\")? at (\\d+)$"));
    const QString msg = QString::fromStdString(message);
    const QRegularExpressionMatch match = pattern.match(msg);
    TemplateProblem problem;
    int offset = 0;
    QString what = msg;
    if (match.hasMatch()) {
        // The parser counts UTF-8 bytes, not characters. The offset is clamped to the text and
        // becomes a QString index by decoding the byte prefix: in "ä{{", byte offset 2 covers "ä"
        // and gives index 1.
        const qsizetype byteOffset = qBound<qsizetype>(0, match.captured(3).toLongLong(), bytes.size());
        offset = static_cast<int>(QString::fromUtf8(bytes.left(byteOffset)).size());
        const QString kind = match.captured(1);
        const QString name = match.captured(2);
        // Each known kind maps to its translated message, and the section name fills in where the
        // message has a place for it.
        if (kind == QLatin1String("Unclosed tag"))
            what = reportText("strTEMPLATE_UNCLOSED_TAG");
        else if (kind == QLatin1String("Unclosed section"))
            what = reportText("strTEMPLATE_UNCLOSED_SECTION").arg(name);
        else if (kind == QLatin1String("Unopened section"))
            what = reportText("strTEMPLATE_UNOPENED_SECTION").arg(name);
        else
            what = reportText("strTEMPLATE_BAD_TAG");
    }
    lineAndColumn(text, offset, &problem.line, &problem.column);
    problem.what = what;
    return problem;
}

// Calls `visit(offset, kind, name)` for every tag of a Mustache template in order: its offset, its
// kind ('#', '^', '/', '!', '&', '>', '{' for a triple mustache, or 0 for a plain variable) and its
// name. Delimiters changed with {{=<% %>=}} are followed, as the renderer follows them.
template <typename Visit>
void forEachTag(const QString &text, Visit visit) {
    // The delimiters start as {{ and }} and are replaced whenever a set-delimiter tag is met, so
    // later tags are found with the new ones.
    QString open = QStringLiteral("{{");
    QString close = QStringLiteral("}}");
    qsizetype position = 0;
    while (true) {
        const qsizetype start = text.indexOf(open, position);
        if (start < 0)
            return;
        qsizetype inner = start + open.size();
        QString closing = close;
        QChar kind;
        // A triple mustache is recognised only with the default delimiters. Its closing then needs
        // one extra brace, so "{{{x}}}" is looked for up to "}}}".
        if (open == QLatin1String("{{") && inner < text.size() && text.at(inner) == QLatin1Char('{')) {
            kind = QLatin1Char('{');
            closing = QLatin1Char('}') + close;
            ++inner;
        }
        const qsizetype end = text.indexOf(closing, inner);
        // With no closing, the scan stops; tags after it are not visited.
        if (end < 0)
            return; // the parser names the unclosed tag
        QString content = text.mid(inner, end - inner).trimmed();
        position = end + closing.size();
        // A set-delimiter tag "=<% %>=" yields "<% %>", which splits into the new opening and
        // closing. A tag that does not give exactly two parts leaves the delimiters unchanged. The
        // tag itself is never passed to visit.
        if (kind.isNull() && content.size() >= 2 && content.startsWith(QLatin1Char('=')) &&
            content.endsWith(QLatin1Char('='))) {
            const QStringList parts = content.mid(1, content.size() - 2).simplified().split(QLatin1Char(' '));
            if (parts.size() == 2) {
                open = parts[0];
                close = parts[1];
            }
            continue;
        }
        // The sigil is taken off the name, so "{{# Daten }}" is visited as kind '#' with name
        // "Daten".
        if (kind.isNull() && !content.isEmpty() && QStringLiteral("#^/!&>").contains(content.at(0))) {
            kind = content.at(0);
            content = content.mid(1).trimmed();
        }
        // The offset is that of the opening delimiter, not of the name.
        visit(static_cast<int>(start), kind, content);
    }
}

const QString kRowSection = QStringLiteral("Daten");
const QString kChart = QStringLiteral("chart");
const QString kStartField = QStringLiteral("Startzeit");

// The sections open at `until` (every one when -1), innermost last, and the first section over
// the rows that opens inside another one.
struct OpenSections {
    // Pairs of (kind '#' or '^', name) in the order the sections were opened.
    QList<QPair<QChar, QString>> stack;
    // The offset of the nested row section's opening tag, or -1 when there is none.
    int nestedRowsAt = -1;
};

OpenSections openSections(const QString &text, int until) {
    OpenSections sections;
    forEachTag(text, [&](int offset, QChar kind, const QString &name) {
        // Tags at or after `until` are skipped, so the stack shows what is open at that offset.
        if (until >= 0 && offset >= until)
            return;
        if (kind == QLatin1Char('#') || kind == QLatin1Char('^')) {
            // Only the first nesting is recorded, and only an open '#Daten' counts as enclosing.
            // In "{{#Daten}}{{#Daten}}", the second tag's offset is recorded; an enclosing
            // "{{^Daten}}" would not count.
            if (kind == QLatin1Char('#') && name == kRowSection && sections.nestedRowsAt < 0 &&
                sections.stack.contains(qMakePair(QChar(QLatin1Char('#')), kRowSection)))
                sections.nestedRowsAt = offset;
            sections.stack.append({kind, name});
        } else if (kind == QLatin1Char('/')) {
            // A closing tag closes the innermost open section of its name along with any unclosed
            // sections inside it. A closing tag with no matching open section is ignored.
            for (qsizetype i = sections.stack.size() - 1; i >= 0; --i) {
                if (sections.stack.at(i).second == name) {
                    sections.stack.resize(i);
                    break;
                }
            }
        }
    });
    return sections;
}

TemplateProblem problemAt(const QString &text, int offset, const QString &what) {
    TemplateProblem problem;
    lineAndColumn(text, offset, &problem.line, &problem.column);
    problem.what = what;
    return problem;
}

TemplateProblem reportProblem(const QString &what) {
    TemplateProblem problem;
    problem.what = what;
    return problem;
}

// Too many nested tables is reported ahead of overall depth, so a template that breaks both limits
// gets the table message.
std::optional<TemplateProblem> tooDeep(const QString &text, const ReportLimits &limits) {
    const HtmlNesting nesting = htmlNesting(text, limits.maxNesting, limits.maxTableNesting);
    if (nesting.tables > limits.maxTableNesting)
        return problemAt(
            text, nesting.tableOffset,
            reportText("strTEMPLATE_TABLES_TOO_DEEP").arg(nesting.tables).arg(limits.maxTableNesting));
    if (nesting.depth > limits.maxNesting)
        return problemAt(text, nesting.offset,
                         reportText("strTEMPLATE_TOO_DEEP").arg(nesting.depth).arg(limits.maxNesting));
    return std::nullopt;
}

} // namespace

// Scans the whole template, so a row section nested anywhere is found, however far down.
std::optional<TemplateProblem> nestedRowSection(const QString &text) {
    const int offset = openSections(text, -1).nestedRowsAt;
    if (offset < 0)
        return std::nullopt;
    return problemAt(text, offset, reportText("strTEMPLATE_NESTED_ROWS").arg(kRowSection));
}

// True only when a '#Daten' section is open at `position`; an inverted "{{^Daten}}" does not
// count.
bool insideRowSection(const QString &text, int position) {
    const OpenSections sections = openSections(text, position);
    return sections.stack.contains(qMakePair(QChar(QLatin1Char('#')), kRowSection));
}

// Reads tags in order and keeps a stack of open element names that closes implied ends as HTML
// does. It returns the deepest stack, the most nested tables and where each first went past its
// limit.
HtmlNesting htmlNesting(const QString &html, int limit, int tableLimit) {
    // Void elements are never pushed, since they have no content.
    static const QSet<QString> empty = {
        QStringLiteral("area"),  QStringLiteral("base"), QStringLiteral("br"),    QStringLiteral("col"),
        QStringLiteral("embed"), QStringLiteral("hr"),   QStringLiteral("img"),   QStringLiteral("input"),
        QStringLiteral("link"),  QStringLiteral("meta"), QStringLiteral("param"), QStringLiteral("source"),
        QStringLiteral("track"), QStringLiteral("wbr")};
    // Elements HTML closes by itself: opening one closes the open one it names here, looked for
    // no further out than the nearest of the boundaries.
    struct ImpliedEnd {
        QStringList closes;
        QStringList boundaries;
    };
    // Table parts close only within their own table, never across an enclosing one.
    static const QStringList cellScope = {QStringLiteral("table")};
    // An open paragraph is closed only when no cell, list item, div, blockquote or table lies
    // between it and the new block.
    static const QStringList blockScope = {QStringLiteral("td"),         QStringLiteral("th"),
                                           QStringLiteral("li"),         QStringLiteral("div"),
                                           QStringLiteral("blockquote"), QStringLiteral("table")};
    static const QHash<QString, ImpliedEnd> implied = {
        {QStringLiteral("td"), {{QStringLiteral("td"), QStringLiteral("th")}, cellScope}},
        {QStringLiteral("th"), {{QStringLiteral("td"), QStringLiteral("th")}, cellScope}},
        {QStringLiteral("tr"), {{QStringLiteral("tr")}, cellScope}},
        {QStringLiteral("thead"),
         {{QStringLiteral("thead"), QStringLiteral("tbody"), QStringLiteral("tfoot")}, cellScope}},
        {QStringLiteral("tbody"),
         {{QStringLiteral("thead"), QStringLiteral("tbody"), QStringLiteral("tfoot")}, cellScope}},
        {QStringLiteral("tfoot"),
         {{QStringLiteral("thead"), QStringLiteral("tbody"), QStringLiteral("tfoot")}, cellScope}},
        {QStringLiteral("li"), {{QStringLiteral("li")}, {QStringLiteral("ul"), QStringLiteral("ol")}}},
        {QStringLiteral("dt"), {{QStringLiteral("dt"), QStringLiteral("dd")}, {QStringLiteral("dl")}}},
        {QStringLiteral("dd"), {{QStringLiteral("dt"), QStringLiteral("dd")}, {QStringLiteral("dl")}}},
        {QStringLiteral("option"), {{QStringLiteral("option")}, {QStringLiteral("select")}}},
    };
    // A paragraph ends where another paragraph or a block begins.
    static const QSet<QString> endsParagraph = {
        QStringLiteral("p"),  QStringLiteral("div"), QStringLiteral("table"), QStringLiteral("ul"),
        QStringLiteral("ol"), QStringLiteral("dl"),  QStringLiteral("pre"),   QStringLiteral("blockquote"),
        QStringLiteral("h1"), QStringLiteral("h2"),  QStringLiteral("h3"),    QStringLiteral("h4"),
        QStringLiteral("h5"), QStringLiteral("h6"),  QStringLiteral("hr")};
    QStringList stack;
    // Walks outward from the innermost element. It drops the nearest element named in `closes`
    // along with everything inside it, and stops without closing anything at a boundary. With
    // stack [table, tr, td], a new <td> leaves [table, tr].
    const auto closeOpen = [&stack](const QStringList &closes, const QStringList &boundaries) {
        for (qsizetype i = stack.size() - 1; i >= 0; --i) {
            if (closes.contains(stack.at(i))) {
                stack.resize(i);
                return;
            }
            if (boundaries.contains(stack.at(i)))
                return;
        }
    };
    HtmlNesting deepest;
    const qsizetype size = html.size();
    qsizetype i = 0;
    while ((i = html.indexOf(QLatin1Char('<'), i)) >= 0) {
        // HTML comments are skipped whole. An unterminated comment ends the scan.
        if (QStringView(html).mid(i, 4) == QLatin1String("<!--")) {
            i = html.indexOf(QLatin1String("-->"), i + 4);
            if (i < 0)
                break;
            i += 3;
            continue;
        }
        qsizetype j = i + 1;
        const bool closing = j < size && html.at(j) == QLatin1Char('/');
        if (closing)
            ++j;
        const qsizetype nameStart = j;
        while (j < size && html.at(j).isLetterOrNumber())
            ++j;
        const qsizetype end = html.indexOf(QLatin1Char('>'), j);
        // A "<" that is not followed by a letter or digit ("a < b", "<!DOCTYPE"), or that has no
        // ">" after it, is stepped over by one character.
        if (j == nameStart || end < 0) {
            ++i; // "<" in text, or a declaration
            continue;
        }
        const QString name = html.mid(nameStart, j - nameStart).toLower();
        // Only the opening tag of a block closes an open paragraph; its closing tag does not.
        if (endsParagraph.contains(name) && !closing)
            closeOpen({QStringLiteral("p")}, blockScope);
        if (closing) {
            // A closing tag drops the last open element of its name and everything inside it. A
            // closing tag for an element that is not open is ignored.
            const qsizetype open = stack.lastIndexOf(name);
            if (open >= 0)
                stack.resize(open);
        } else if (!empty.contains(name) && html.at(end - 1) != QLatin1Char('/')) {
            const auto rule = implied.constFind(name);
            if (rule != implied.constEnd())
                closeOpen(rule->closes, rule->boundaries);
            stack.append(name);
            if (stack.size() > deepest.depth) {
                // The offset is moved only while the depth is still within the limit. With limit
                // 3, the element that reaches depth 4 sets it, and depth 5 later leaves it, so it
                // points at the first element past the limit.
                if (deepest.depth <= limit)
                    deepest.offset = static_cast<int>(i);
                deepest.depth = static_cast<int>(stack.size());
            }
            if (name == QLatin1String("table")) {
                // Counts every table on the stack, including the one just opened, so the count is
                // how many tables are nested here.
                const int tables = static_cast<int>(stack.count(QStringLiteral("table")));
                if (tables > deepest.tables) {
                    if (deepest.tables <= tableLimit)
                        deepest.tableOffset = static_cast<int>(i);
                    deepest.tables = tables;
                }
            }
        }
        i = end + 1;
    }
    return deepest;
}

// Private-use characters stand in the rendered HTML for the page number, the page count and a line
// break within a value.
const QChar ReportData::pageNumberMark = QChar(0xE000);
const QChar ReportData::pageCountMark = QChar(0xE001);
const QChar ReportData::lineBreakMark = QChar(0xE002);

namespace {

// A value as HTML text: markup escaped, a tab as a space (a tab would move every later cell of
// a tab-separated row), each line break (CR LF, CR or LF) as the line-break mark, and other
// control characters dropped, since no reader shows them alike.
std::string escapeValue(const std::string &value) {
    // The mark's UTF-8 bytes are built once and reused for every value.
    static const std::string lineBreak = utf8(QString(ReportData::lineBreakMark));
    std::string out;
    // Escaping only ever lengthens the text, so an eighth more is reserved up front.
    out.reserve(value.size() + value.size() / 8);
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '\t':
            out += ' ';
            break;
        case '\r':
            // CR LF gives a single mark: "a\r\nb" becomes "a", the mark, "b".
            if (i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
            out += lineBreak;
            break;
        case '\n':
            out += lineBreak;
            break;
        default:
            // Bytes from 0x20 up, except DEL, are kept. This lets the bytes of multibyte UTF-8
            // characters (0x80 and above) through unchanged.
            if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
                out += c;
            break;
        }
    }
    return out;
}

} // namespace

void lineAndColumn(const QString &text, int offset, int *line, int *column) {
    offset = qBound(0, offset, static_cast<int>(text.size()));
    int l = 1;
    int lineStart = 0;
    for (int i = 0; i < offset; ++i) {
        if (text.at(i) == QLatin1Char('\n')) {
            ++l;
            lineStart = i + 1;
        }
    }
    *line = l;
    *column = offset - lineStart + 1;
}

QString TemplateProblem::text() const {
    if (line == 0)
        return what;
    return reportText(warning ? "strTEMPLATE_WARNING" : "strTEMPLATE_ERROR").arg(line).arg(column).arg(what);
}

ReportTemplateError::ReportTemplateError(const TemplateProblem &problem)
    : Exception(problem.text())
    , _problem(problem) {}

// Charts plot values over the start time. With no "Startzeit" field the list is empty; otherwise
// it holds the number fields that isReportChartField accepts, in field order.
QStringList reportChartFields(const ReportRows &rows) {
    QStringList fields;
    bool timed = false;
    for (int f = 0; f < rows.fieldCount(); ++f) {
        const QString name = rows.fieldName(f);
        timed = timed || name == kStartField;
        if (!rows.displayFormat(f).isEmpty() && isReportChartField(name))
            fields << name;
    }
    return timed ? fields : QStringList();
}

// Every name a template may use: the fixed ones, each aggregate section, each field with its
// "raw." form, and "aggregate.F" for number fields. "chart" and "chart.F" are added only when some
// field can be charted.
QSet<QString> knownTemplateNames(const ReportRows &rows) {
    QSet<QString> names = {
        QStringLiteral("Daten"),       QStringLiteral("row_number"), QStringLiteral("first"),
        QStringLiteral("last"),        QStringLiteral("printed_at"), QStringLiteral("row_count"),
        QStringLiteral("layout_name"), QStringLiteral("version"),    QStringLiteral("page"),
        QStringLiteral("pages"),       QStringLiteral("raw"),        QStringLiteral(".")};
    for (const QString &aggregate : kAggregates)
        names.insert(aggregate);
    for (int f = 0; f < rows.fieldCount(); ++f) {
        const QString name = rows.fieldName(f);
        names.insert(name);
        names.insert(QStringLiteral("raw.") + name);
        if (!rows.displayFormat(f).isEmpty())
            for (const QString &aggregate : kAggregates)
                names.insert(aggregate + QLatin1Char('.') + name);
    }
    for (const QString &name : reportChartFields(rows)) {
        names.insert(kChart);
        names.insert(kChart + QLatin1Char('.') + name);
    }
    return names;
}

// The names that have a value only within a row of "Daten".
QSet<QString> rowTemplateNames(const ReportRows &rows) {
    QSet<QString> names = {QStringLiteral("row_number"), QStringLiteral("first"), QStringLiteral("last"),
                           QStringLiteral("raw")};
    for (int f = 0; f < rows.fieldCount(); ++f) {
        names.insert(rows.fieldName(f));
        names.insert(QStringLiteral("raw.") + rows.fieldName(f));
    }
    return names;
}

// Collects every problem rather than stopping at the first: parser error, nested rows, HTML depth,
// then each tag's name. They come back sorted by position.
QList<TemplateProblem> checkTemplate(const QString &text, const QSet<QString> &knownNames,
                                     const QSet<QString> &rowNames, const ReportLimits &limits) {
    QList<TemplateProblem> problems;
    const QByteArray bytes = text.toUtf8();
    const std::string source(bytes.constData(), static_cast<size_t>(bytes.size()));
    mustache parsed(source);
    if (!parsed.is_valid())
        problems.append(parserProblem(text, bytes, parsed.error_message()));
    if (const auto nested = nestedRowSection(text))
        problems.append(*nested);
    if (const auto deep = tooDeep(text, limits))
        problems.append(*deep);

    // Group 1 is the third brace of a triple mustache, group 2 the sigil, and group 3 the name
    // without surrounding spaces.
    static const QRegularExpression tag(
        QStringLiteral("\\{\\{(\\{?)\\s*([#^/&!>=]?)\\s*([^}]*?)\\s*\\}?\\}\\}"));
    // The sections open at a tag, to tell a row's field inside the rows from one outside them.
    QStringList open;
    auto inside = [&open](const QStringList &sections) {
        return std::any_of(open.begin(), open.end(), [&](const QString &s) { return sections.contains(s); });
    };
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString sigil = match.captured(2);
        if (sigil == QLatin1String("="))
            break; // other delimiters: the names that follow cannot be found this way
        const QString name = match.captured(3);
        if (sigil == QLatin1String("/")) {
            // A closing tag drops the innermost open section of its name and every section opened
            // after it.
            const qsizetype at = open.lastIndexOf(name);
            if (at >= 0)
                open.remove(at, open.size() - at);
            continue;
        }
        if (sigil == QLatin1String("!"))
            continue;
        TemplateProblem problem;
        lineAndColumn(text, static_cast<int>(match.capturedStart(0)), &problem.line, &problem.column);
        // A partial is always reported as unknown, as are names outside knownNames.
        if (sigil == QLatin1String(">") || !knownNames.contains(name)) {
            problem.what = reportText("strTEMPLATE_UNKNOWN_FIELD").arg(name);
            problems.append(problem);
        } else if (rowNames.contains(name) && !inside({QStringLiteral("Daten")}) &&
                   !(inside(kAggregates) && knownNames.contains(QStringLiteral("sum.") + name))) {
            problem.what = reportText("strTEMPLATE_OUTSIDE_ROWS").arg(name);
            problem.warning = true;
            problems.append(problem);
        }
        // The section is added only after its own name has been checked, so the check sees the
        // sections that enclose the tag.
        if (sigil == QLatin1String("#") || sigil == QLatin1String("^"))
            open.append(name);
    }
    // A stable sort keeps problems at the same place in the order they were found.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const TemplateProblem &a, const TemplateProblem &b) {
                         return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    return problems;
}

struct ReportData::Impl {
    // One field the data holds, and in which forms: display text, raw text, and as an input to the
    // aggregates.
    struct Column {
        int field;
        std::string name;
        bool text;
        bool raw;
        bool aggregate;
    };
    // The Mustache data every render reads: "Daten", the aggregate objects, "chart" and the report
    // variables.
    data root;
    // What a row is built from, kept when rows are built a batch at a time.
    const ReportRows *rows = nullptr;
    std::vector<Column> columns;
    bool anyRaw = false;
    // The charts: the mark each {{chart.F}} renders as, and the element it becomes once
    // rendered (a mark no value of a row can hold, as it carries a random number of this data).
    QHash<QString, QString> chartElements;
    QHash<QString, QImage> charts;
    bool rowNumber = false;
    bool first = false;
    bool last = false;

    // Builds one row object with the display text under the field name and the raw text under
    // "raw". row_number (1-based), first and last are added only when used; last compares r with
    // the full row count.
    data makeRow(int r) const {
        data row;
        data raw;
        for (const Column &column : columns) {
            if (column.text)
                row[column.name] = data(utf8(rows->text(r, column.field)));
            if (column.raw)
                raw[column.name] = data(utf8(rawText(rows->value(r, column.field))));
        }
        // "raw" is attached only when some column asked for it, so rows without it stay smaller.
        if (anyRaw)
            row["raw"] = std::move(raw);
        const int rowCount = rows->rowCount();
        if (rowNumber)
            row["row_number"] = data(std::to_string(r + 1));
        if (first)
            row["first"] = data(r == 0 ? data::type::bool_true : data::type::bool_false);
        if (last)
            row["last"] = data(r == rowCount - 1 ? data::type::bool_true : data::type::bool_false);
        return row;
    }
};

// Collects the names of variables and sections. Comments, partials, set-delimiter tags and names
// that begin with a space are left out, and the sigil is not part of the name.
QSet<QString> templateNames(const QString &text) {
    static const QRegularExpression tag(
        QStringLiteral("\\{\\{\\{?\\s*[#^/&]?\\s*([^}!>=\\s][^}]*?)\\s*\\}?\\}\\}"));
    QSet<QString> names;
    for (auto it = tag.globalMatch(text); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

ReportData::ReportData(const ReportRows &rows, const ReportVariables &variables,
                       const QSet<QString> *usedNames, RowBuilding building)
    : _impl(std::make_unique<Impl>()) {
    const int fieldCount = rows.fieldCount();
    const int rowCount = rows.rowCount();
    // Only the fields a template names are copied into the data, which halves the work for a
    // list that shows a few columns of many rows.
    using Column = Impl::Column;
    std::vector<Column> &columns = _impl->columns;
    for (int f = 0; f < fieldCount; ++f) {
        const QString name = rows.fieldName(f);
        // Without usedNames, every field is kept as text and raw, and number fields are aggregated
        // too.
        Column column{f, utf8(name), true, true, !rows.displayFormat(f).isEmpty()};
        if (usedNames) {
            column.text = usedNames->contains(name);
            // A section over "raw" or "sum" names its fields inside without the prefix.
            column.raw = usedNames->contains(QStringLiteral("raw.") + name) ||
                         usedNames->contains(QStringLiteral("raw"));
            bool aggregate = false;
            for (const QString &a : kAggregates)
                aggregate =
                    aggregate || usedNames->contains(a + QLatin1Char('.') + name) || usedNames->contains(a);
            // Only fields with a display format, the number fields, can be aggregated, whatever
            // the template names.
            column.aggregate = column.aggregate && aggregate;
        }
        // A field no template uses in any form is left out, and so are its later work and its
        // aggregates.
        if (column.text || column.raw || column.aggregate)
            columns.push_back(std::move(column));
    }

    struct Aggregate {
        double sum = 0;
        double min = std::numeric_limits<double>::infinity();
        double max = -std::numeric_limits<double>::infinity();
        int count = 0;
        // Sums of the values shifted by the first one, so s keeps its digits.
        double shift = 0;
        double shiftedSum = 0;
        double shiftedSquares = 0;
    };
    std::vector<Aggregate> aggregates(columns.size());

    // A null usedNames means every name counts as used.
    auto uses = [usedNames](const char *name) {
        return !usedNames || usedNames->contains(QLatin1String(name));
    };
    _impl->rows = &rows;
    for (const Column &column : columns)
        _impl->anyRaw = _impl->anyRaw || column.raw;
    _impl->rowNumber = uses("row_number");
    _impl->first = uses("first");
    _impl->last = uses("last");
    // The charts asked for: the values of their fields over the start time.
    struct ChartSeries {
        int field;
        ReportChart chart;
    };
    std::vector<ChartSeries> chartSeries;
    int startField = -1;
    int idField = -1;
    // When a name occurs twice, the later field wins.
    for (int f = 0; f < fieldCount; ++f) {
        if (rows.fieldName(f) == kStartField)
            startField = f;
        else if (rows.fieldName(f) == QLatin1String("ID"))
            idField = f;
    }
    // reportChartFields is empty without a start field, so startField is always found whenever a
    // chart series exists, and it is never read as -1.
    const QStringList chartFields = reportChartFields(rows);
    for (int f = 0; f < fieldCount; ++f) {
        const QString name = rows.fieldName(f);
        if (chartFields.contains(name) &&
            (!usedNames || usedNames->contains(kChart + QLatin1Char('.') + name) ||
             usedNames->contains(kChart)))
            chartSeries.push_back({f, ReportChart{name, {}, {}}});
    }
    // AllAtOnce builds every row now and drops the pointer to the rows. Otherwise "Daten" stays
    // empty and renderRows builds rows from the kept pointer, so `rows` must outlive this object.
    const bool allRows = building == RowBuilding::AllAtOnce;
    data items(data::type::list);
    for (int r = 0; r < rowCount; ++r) {
        if (!chartSeries.empty()) {
            const QDateTime start = rows.value(r, startField).toDateTime();
            for (ChartSeries &series : chartSeries) {
                const QVariant value = rows.value(r, series.field);
                // A point needs a valid start time and a numeric value. It takes its id from the
                // "ID" field when there is one, otherwise from the row index.
                if (start.isValid() && isNumber(value))
                    series.chart.points.push_back(
                        {start, value.toDouble(), idField >= 0 ? rows.value(r, idField).toInt() : r});
            }
        }
        for (size_t c = 0; c < columns.size(); ++c) {
            if (!columns[c].aggregate)
                continue;
            const QVariant value = rows.value(r, columns[c].field);
            if (isNumber(value)) {
                const double v = value.toDouble();
                Aggregate &a = aggregates[c];
                a.sum += v;
                a.min = std::min(a.min, v);
                a.max = std::max(a.max, v);
                // The first numeric value is the shift, so the shifted sums stay near zero: values
                // 1000.1 and 1000.3 add up as 0 and 0.2.
                if (a.count == 0)
                    a.shift = v;
                a.shiftedSum += v - a.shift;
                a.shiftedSquares += (v - a.shift) * (v - a.shift);
                ++a.count;
            }
        }
        if (allRows)
            items.push_back(_impl->makeRow(r));
    }
    if (allRows)
        _impl->rows = nullptr;

    data &root = _impl->root;
    root["Daten"] = std::move(items);
    data sum;
    data avg;
    data min;
    data max;
    data n;
    data s;
    data rsd;
    for (size_t c = 0; c < columns.size(); ++c) {
        if (!columns[c].aggregate)
            continue;
        const QString format = rows.displayFormat(columns[c].field);
        const Aggregate &a = aggregates[c];
        // A column without a single numeric cell prints an empty text for every total, not 0.
        auto text = [&](double v) {
            return data(a.count ? utf8(formatFloatDisplay(v, format)) : std::string());
        };
        const std::string &name = columns[c].name;
        sum[name] = text(a.sum);
        // avg is the sum over the count of numeric cells; empty cells are not counted.
        avg[name] = text(a.count ? a.sum / a.count : 0);
        min[name] = text(a.min);
        max[name] = text(a.max);
        // The standard deviation and RSD come from the shifted sums. Each prints empty when the
        // function gives no value, and otherwise with three and two decimals.
        const ResultStatistics statistics = statisticsFromShiftedSums(
            StatisticsResult::DryMatter, a.count, a.shift, a.shiftedSum, a.shiftedSquares, a.min, a.max);
        const auto statistic = [](std::optional<double> value, const QString &statisticFormat) {
            return data(value ? utf8(formatFloatDisplay(*value, statisticFormat)) : std::string());
        };
        // n is always printed, "0" included.
        n[name] = data(std::to_string(a.count));
        s[name] = statistic(statistics.standardDeviation, QStringLiteral("0.000"));
        rsd[name] = statistic(statistics.relativeStandardDeviation, QStringLiteral("0.00"));
    }
    root["sum"] = std::move(sum);
    root["avg"] = std::move(avg);
    root["min"] = std::move(min);
    root["max"] = std::move(max);
    root["n"] = std::move(n);
    root["s"] = std::move(s);
    root["rsd"] = std::move(rsd);
    data chart;
    // A mark reads U+E003, a random 64-bit hex number, '.', the field name and U+E004, and the
    // random part is drawn once per data.
    const QString markPrefix = QChar(0xE003) + QString::number(QRandomGenerator::system()->generate64(), 16);
    for (ChartSeries &series : chartSeries) {
        ReportChart &c = series.chart;
        // In order of time, as the chart window shows them, whatever order the report has.
        std::stable_sort(c.points.begin(), c.points.end(), [](const ResultPoint &a, const ResultPoint &b) {
            return a.startTime != b.startTime ? a.startTime < b.startTime : a.id < b.id;
        });
        if (c.points.empty())
            continue;
        // The shift is the earliest point's value, since the points are already sorted by time.
        double sumShifted = 0;
        double squares = 0;
        double low = c.points.front().value;
        double high = low;
        const double shift = low;
        for (const ResultPoint &point : c.points) {
            sumShifted += point.value - shift;
            squares += (point.value - shift) * (point.value - shift);
            low = std::min(low, point.value);
            high = std::max(high, point.value);
        }
        c.statistics =
            statisticsFromShiftedSums(*statisticsResultNamed(c.field), static_cast<qint64>(c.points.size()),
                                      shift, sumShifted, squares, low, high);
        const QImage image = drawReportChart(c, kReportChartSize);
        const QString mark = markPrefix + QLatin1Char('.') + c.field + QChar(0xE004);
        chart[utf8(c.field)] = data(utf8(mark));
        // A chart that draws no image still has a mark, which is replaced by an empty string, so
        // the mark never shows.
        if (image.isNull()) {
            _impl->chartElements.insert(mark, QString());
        } else {
            _impl->chartElements.insert(mark, reportChartHtml(c.field));
            _impl->charts.insert(reportChartUrl(c.field), image);
        }
    }
    root["chart"] = std::move(chart);
    // Formatted in the current locale's short form.
    root["printed_at"] = data(utf8(QLocale().toString(variables.printedAt, QLocale::ShortFormat)));
    root["row_count"] = data(std::to_string(rowCount));
    root["layout_name"] = data(utf8(variables.layoutName));
    root["version"] = data(utf8(variables.version));
    // {{page}} and {{pages}} render as the marks, and the page numbers are filled in only once the
    // pages are laid out.
    root["page"] = data(utf8(QString(pageNumberMark)));
    root["pages"] = data(utf8(QString(pageCountMark)));
}

ReportData::~ReportData() = default;

const QHash<QString, QImage> &ReportData::charts() const {
    return _impl->charts;
}

// Renders `rowSection` with "Daten" holding rows firstRow to firstRow + count - 1. This needs data
// built without AllAtOnce and a range within the row count. Afterwards "Daten" is empty again, so
// a later header or footer render sees no rows.
QString ReportData::renderRows(const QString &rowSection, int firstRow, int count,
                               const ReportLimits &limits) const {
    Q_ASSERT(_impl->rows);
    data items(data::type::list);
    // Row numbers, first and last use the absolute index r, so they stay right across batches.
    for (int r = firstRow; r < firstRow + count; ++r)
        items.push_back(_impl->makeRow(r));
    data &root = _impl->root;
    root["Daten"] = std::move(items);
    try {
        QString html = render(rowSection, limits);
        root["Daten"] = data(data::type::list);
        return html;
    } catch (...) {
        root["Daten"] = data(data::type::list);
        throw;
    }
}

// Checks the template, renders it with escaped values under the size and time limits, puts the
// chart elements in place of their marks, then checks the nesting of the result.
QString ReportData::render(const QString &templateText, const ReportLimits &limits) const {
    // What a layout asks for is checked before anything is rendered: a section over the rows
    // inside another would print rows times rows.
    if (const auto nested = nestedRowSection(templateText))
        throw ReportTemplateError(*nested);
    if (const auto deep = tooDeep(templateText, limits))
        throw ReportTemplateError(*deep);
    const QByteArray bytes = templateText.toUtf8();
    mustache parsed(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!parsed.is_valid())
        throw ReportTemplateError(parserProblem(templateText, bytes, parsed.error_message()));
    // The custom escape applies to {{x}} values only; {{{x}}} and {{&x}} go out unchanged.
    parsed.set_custom_escape(escapeValue);
    std::string out;
    int pieces = 0;
    parsed.render(_impl->root, [&](const std::string &piece) {
        out += piece;
        // The size is checked after each piece, so the output never grows much past the limit. The
        // limit is in bytes and the message shows it in MiB.
        if (static_cast<qint64>(out.size()) > limits.maxHtmlBytes)
            throw ReportTemplateError(
                reportProblem(reportText("strREPORT_TOO_LARGE").arg(limits.maxHtmlBytes / (1024 * 1024))));
        // The clock is read only every 1024 pieces (mask 0x3ff), which keeps timing cheap on long
        // lists.
        if ((++pieces & 0x3ff) == 0 && limits.deadline.hasExpired())
            throw ReportTemplateError(reportProblem(reportText("strREPORT_TOO_SLOW")));
    });
    // Errors found while rendering are reported the same way as parse errors.
    if (!parsed.is_valid())
        throw ReportTemplateError(parserProblem(templateText, bytes, parsed.error_message()));
    QString html = QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
    // The marks are replaced only when a U+E003 appears in the output, so a report without charts
    // skips the loop.
    if (!_impl->chartElements.isEmpty() && html.contains(QChar(0xE003))) {
        for (auto it = _impl->chartElements.constBegin(); it != _impl->chartElements.constEnd(); ++it)
            html.replace(it.key(), it.value());
    }
    // Values written as HTML ({{{x}}}) can nest elements the layout itself does not.
    const HtmlNesting nesting = htmlNesting(html, limits.maxNesting, limits.maxTableNesting);
    if (nesting.depth > limits.maxNesting || nesting.tables > limits.maxTableNesting)
        throw ReportTemplateError(reportProblem(
            reportText("strREPORT_TOO_DEEP").arg(limits.maxNesting).arg(limits.maxTableNesting)));
    return html;
}

namespace {

// Whether `html` (a template) is a sequence of whole block elements (paragraphs, tables, lists
// and the like), each closed within it, with nothing between them that would print: what can be
// laid out in a document of its own and still look as it does among its neighbours.
bool isBlockSequence(const QString &html) {
    // Matches an HTML tag (groups: closing slash, name, self-closing slash), an HTML comment, or a
    // Mustache tag (group 4: a section, closing or comment sigil).
    static const QRegularExpression token(
        QStringLiteral(
            "<(/?)([a-zA-Z][a-zA-Z0-9]*)[^>]*?(/?)>|<!--.*?-->|\\{\\{\\{?\\s*([#^/!]?)[^}]*\\}?\\}\\}"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QSet<QString> blocks = {
        QStringLiteral("p"),  QStringLiteral("div"), QStringLiteral("table"), QStringLiteral("ul"),
        QStringLiteral("ol"), QStringLiteral("dl"),  QStringLiteral("pre"),   QStringLiteral("blockquote"),
        QStringLiteral("h1"), QStringLiteral("h2"),  QStringLiteral("h3"),    QStringLiteral("h4"),
        QStringLiteral("h5"), QStringLiteral("h6"),  QStringLiteral("hr"),    QStringLiteral("center")};
    static const QSet<QString> empty = {QStringLiteral("br"),   QStringLiteral("hr"),
                                        QStringLiteral("img"),  QStringLiteral("meta"),
                                        QStringLiteral("link"), QStringLiteral("col")};
    QStringList open;
    qsizetype position = 0;
    // Text only prints between tokens at the top level; inside an open element it belongs to that
    // element.
    const auto printsBetween = [&](qsizetype from, qsizetype to) {
        return open.isEmpty() && !html.mid(from, to - from).trimmed().isEmpty();
    };
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (printsBetween(position, match.capturedStart()))
            return false;
        position = match.capturedEnd();
        if (match.captured(0).startsWith(QLatin1String("<!--")))
            continue;
        if (match.captured(0).startsWith(QLatin1String("{{"))) {
            // A value at the top level prints text outside any element; a section does not.
            if (open.isEmpty() && match.captured(4).isEmpty())
                return false;
            continue;
        }
        const QString name = match.captured(2).toLower();
        // An opening tag at the top level must be a block. Non-void elements that are not written
        // "<x/>" are pushed.
        if (match.captured(1).isEmpty()) {
            if (open.isEmpty() && !blocks.contains(name))
                return false;
            if (!empty.contains(name) && match.captured(3).isEmpty())
                open.append(name);
        } else {
            // A closing tag must match the innermost open element, so "<p><b></p>" is refused.
            if (open.isEmpty() || open.last() != name)
                return false;
            open.removeLast();
        }
    }
    // Every element must be closed, with nothing printable after the last one. An empty string
    // counts as a sequence.
    return open.isEmpty() && !printsBetween(position, html.size());
}

} // namespace

// Splits the body into the text before the row section, the section with its tags, and the rest,
// so the rows can be rendered in batches. It gives nullopt whenever splitting could change the
// result.
std::optional<RowSectionSplit> splitAtRowSection(const QString &body) {
    // With changed delimiters, the "Daten" tags cannot be found by this pattern.
    if (body.contains(QStringLiteral("{{=")))
        return std::nullopt;
    static const QRegularExpression rowTag(QStringLiteral("\\{\\{\\{?\\s*([#^/&]?)\\s*Daten\\s*\\}?\\}\\}"));
    QList<QRegularExpressionMatch> tags;
    for (auto it = rowTag.globalMatch(body); it.hasNext();)
        tags.append(it.next());
    // Exactly one "{{#Daten}}" followed by one "{{/Daten}}" is required. Any other tag naming
    // Daten, such as {{Daten}} or {{^Daten}}, rules out splitting.
    if (tags.size() != 2 || tags[0].captured(1) != QLatin1String("#") ||
        tags[1].captured(1) != QLatin1String("/"))
        return std::nullopt;
    const qsizetype open = tags[0].capturedStart();
    const qsizetype close = tags[1].capturedEnd();
    // "<h1>T</h1>{{#Daten}}<p>{{X}}</p>{{/Daten}}<p>E</p>" splits into "<h1>T</h1>",
    // "{{#Daten}}<p>{{X}}</p>{{/Daten}}" and "<p>E</p>".
    RowSectionSplit split{body.left(open), body.mid(open, close - open), body.mid(close)};
    const QSet<QString> rowNames = templateNames(split.rows);
    // A row section that names first or last is not split.
    if (rowNames.contains(QStringLiteral("first")) || rowNames.contains(QStringLiteral("last")))
        return std::nullopt;
    // Each batch is a document of its own: whatever comes before the rows is closed before them,
    // and a row is whole blocks.
    const QString inner = body.mid(tags[0].capturedEnd(), tags[1].capturedStart() - tags[0].capturedEnd());
    // The text before the rows and the row content are checked; the text after them is not. Empty
    // row content is refused.
    if (!isBlockSequence(split.before) || inner.trimmed().isEmpty() || !isBlockSequence(inner))
        return std::nullopt;
    return split;
}
