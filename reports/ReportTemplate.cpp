// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ReportTemplate.h"

#include "reports/ReportRows.h"
#include "reports/ReportTexts.h"
#include "store/FieldFormats.h"

#include <QLocale>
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

std::string utf8(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

const QStringList kAggregates = {QStringLiteral("sum"), QStringLiteral("avg"), QStringLiteral("min"),
                                 QStringLiteral("max")};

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
    static const QRegularExpression pattern(QStringLiteral("^(.*?)(?: \"(.*)\")? at (\\d+)$"));
    const QString msg = QString::fromStdString(message);
    const QRegularExpressionMatch match = pattern.match(msg);
    TemplateProblem problem;
    int offset = 0;
    QString what = msg;
    if (match.hasMatch()) {
        const qsizetype byteOffset = qBound<qsizetype>(0, match.captured(3).toLongLong(), bytes.size());
        offset = static_cast<int>(QString::fromUtf8(bytes.left(byteOffset)).size());
        const QString kind = match.captured(1);
        const QString name = match.captured(2);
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

} // namespace

const QChar ReportData::pageNumberMark = QChar(0xE000);
const QChar ReportData::pageCountMark = QChar(0xE001);
const QChar ReportData::lineBreakMark = QChar(0xE002);

namespace {

// A value as HTML text: markup escaped, a tab as a space (a tab would move every later cell of
// a tab-separated row), each line break (CR LF, CR or LF) as the line-break mark, and other
// control characters dropped, since no reader shows them alike.
std::string escapeValue(const std::string &value) {
    static const std::string lineBreak = utf8(QString(ReportData::lineBreakMark));
    std::string out;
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
            if (i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
            out += lineBreak;
            break;
        case '\n':
            out += lineBreak;
            break;
        default:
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
    return reportText(warning ? "strTEMPLATE_WARNING" : "strTEMPLATE_ERROR").arg(line).arg(column).arg(what);
}

ReportTemplateError::ReportTemplateError(const TemplateProblem &problem)
    : Exception(problem.text())
    , _problem(problem) {}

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
    return names;
}

QSet<QString> rowTemplateNames(const ReportRows &rows) {
    QSet<QString> names = {QStringLiteral("row_number"), QStringLiteral("first"), QStringLiteral("last"),
                           QStringLiteral("raw")};
    for (int f = 0; f < rows.fieldCount(); ++f) {
        names.insert(rows.fieldName(f));
        names.insert(QStringLiteral("raw.") + rows.fieldName(f));
    }
    return names;
}

QList<TemplateProblem> checkTemplate(const QString &text, const QSet<QString> &knownNames,
                                     const QSet<QString> &rowNames) {
    QList<TemplateProblem> problems;
    const QByteArray bytes = text.toUtf8();
    const std::string source(bytes.constData(), static_cast<size_t>(bytes.size()));
    mustache parsed(source);
    if (!parsed.is_valid())
        problems.append(parserProblem(text, bytes, parsed.error_message()));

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
            const qsizetype at = open.lastIndexOf(name);
            if (at >= 0)
                open.remove(at, open.size() - at);
            continue;
        }
        if (sigil == QLatin1String("!"))
            continue;
        TemplateProblem problem;
        lineAndColumn(text, static_cast<int>(match.capturedStart(0)), &problem.line, &problem.column);
        if (sigil == QLatin1String(">") || !knownNames.contains(name)) {
            problem.what = reportText("strTEMPLATE_UNKNOWN_FIELD").arg(name);
            problems.append(problem);
        } else if (rowNames.contains(name) && !inside({QStringLiteral("Daten")}) &&
                   !(inside(kAggregates) && knownNames.contains(QStringLiteral("sum.") + name))) {
            problem.what = reportText("strTEMPLATE_OUTSIDE_ROWS").arg(name);
            problem.warning = true;
            problems.append(problem);
        }
        if (sigil == QLatin1String("#") || sigil == QLatin1String("^"))
            open.append(name);
    }
    std::stable_sort(problems.begin(), problems.end(),
                     [](const TemplateProblem &a, const TemplateProblem &b) {
                         return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    return problems;
}

struct ReportData::Impl {
    data root;
};

QSet<QString> templateNames(const QString &text) {
    static const QRegularExpression tag(
        QStringLiteral("\\{\\{\\{?\\s*[#^/&]?\\s*([^}!>=\\s][^}]*?)\\s*\\}?\\}\\}"));
    QSet<QString> names;
    for (auto it = tag.globalMatch(text); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

ReportData::ReportData(const ReportRows &rows, const ReportVariables &variables,
                       const QSet<QString> *usedNames)
    : _impl(std::make_unique<Impl>()) {
    const int fieldCount = rows.fieldCount();
    const int rowCount = rows.rowCount();
    // Only the fields a template names are copied into the data, which halves the work for a
    // list that shows a few columns of many rows.
    struct Column {
        int field;
        std::string name;
        bool text;
        bool raw;
        bool aggregate;
    };
    std::vector<Column> columns;
    for (int f = 0; f < fieldCount; ++f) {
        const QString name = rows.fieldName(f);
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
            column.aggregate = column.aggregate && aggregate;
        }
        if (column.text || column.raw || column.aggregate)
            columns.push_back(std::move(column));
    }

    struct Aggregate {
        double sum = 0;
        double min = std::numeric_limits<double>::infinity();
        double max = -std::numeric_limits<double>::infinity();
        int count = 0;
    };
    std::vector<Aggregate> aggregates(columns.size());

    auto uses = [usedNames](const char *name) {
        return !usedNames || usedNames->contains(QLatin1String(name));
    };
    bool anyRaw = false;
    for (const Column &column : columns)
        anyRaw = anyRaw || column.raw;
    data items(data::type::list);
    for (int r = 0; r < rowCount; ++r) {
        data row;
        data raw;
        for (size_t c = 0; c < columns.size(); ++c) {
            const Column &column = columns[c];
            if (column.text)
                row[column.name] = data(utf8(rows.text(r, column.field)));
            if (!column.raw && !column.aggregate)
                continue;
            const QVariant value = rows.value(r, column.field);
            if (column.raw)
                raw[column.name] = data(utf8(rawText(value)));
            if (column.aggregate && isNumber(value)) {
                const double v = value.toDouble();
                Aggregate &a = aggregates[c];
                a.sum += v;
                a.min = std::min(a.min, v);
                a.max = std::max(a.max, v);
                ++a.count;
            }
        }
        if (anyRaw)
            row["raw"] = std::move(raw);
        if (uses("row_number"))
            row["row_number"] = data(std::to_string(r + 1));
        if (uses("first"))
            row["first"] = data(r == 0 ? data::type::bool_true : data::type::bool_false);
        if (uses("last"))
            row["last"] = data(r == rowCount - 1 ? data::type::bool_true : data::type::bool_false);
        items.push_back(row);
    }

    data &root = _impl->root;
    root["Daten"] = std::move(items);
    data sum;
    data avg;
    data min;
    data max;
    for (size_t c = 0; c < columns.size(); ++c) {
        if (!columns[c].aggregate)
            continue;
        const QString format = rows.displayFormat(columns[c].field);
        const Aggregate &a = aggregates[c];
        auto text = [&](double v) {
            return data(a.count ? utf8(formatFloatDisplay(v, format)) : std::string());
        };
        const std::string &name = columns[c].name;
        sum[name] = text(a.sum);
        avg[name] = text(a.count ? a.sum / a.count : 0);
        min[name] = text(a.min);
        max[name] = text(a.max);
    }
    root["sum"] = std::move(sum);
    root["avg"] = std::move(avg);
    root["min"] = std::move(min);
    root["max"] = std::move(max);
    root["printed_at"] = data(utf8(QLocale().toString(variables.printedAt, QLocale::ShortFormat)));
    root["row_count"] = data(std::to_string(rowCount));
    root["layout_name"] = data(utf8(variables.layoutName));
    root["version"] = data(utf8(variables.version));
    root["page"] = data(utf8(QString(pageNumberMark)));
    root["pages"] = data(utf8(QString(pageCountMark)));
}

ReportData::~ReportData() = default;

QString ReportData::render(const QString &templateText) const {
    const QByteArray bytes = templateText.toUtf8();
    mustache parsed(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!parsed.is_valid())
        throw ReportTemplateError(parserProblem(templateText, bytes, parsed.error_message()));
    parsed.set_custom_escape(escapeValue);
    const std::string out = parsed.render(_impl->root);
    if (!parsed.is_valid())
        throw ReportTemplateError(parserProblem(templateText, bytes, parsed.error_message()));
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}
