// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ReportLayout.h"

#include "reports/ReportTexts.h"
#include "support/AtomicFile.h"
#include "support/TextFileCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QStringList>

namespace {

// The first line of a layout file must begin with this, after trimming; a file without it is read
// as one bare body template.
const QString kMagic = QStringLiteral("QuarvelLayout");
const QString kSectionMark = QStringLiteral("=== ");

// Page sizes beyond A0 or below a label are taken for typing errors.
constexpr double kMinPageMm = 10;
// Besides the page size, this bounds tab positions, and half of it bounds each margin.
constexpr double kMaxPageMm = 1200;
constexpr double kMaxFontPoints = 200;

// Eight significant digits in the shortest form, so 210 is written "210" and 297.5 "297.5", which
// readNumbers reads back to the same values.
QString number(double value) {
    return QString::number(value, 'g', 8);
}

// Line numbers are 1-based as in the file; this throws and never returns.
[[noreturn]] void badHeader(const QString &fileName, int line, const QString &text) {
    throw ReportLayoutError(reportText("strLAYOUT_BAD_HEADER").arg(fileName).arg(line).arg(text));
}

// Reads "a b c ... [mm]" into `count` numbers, or nothing.
bool readNumbers(QString value, int count, QList<double> &out) {
    // "210 x 297 mm" becomes "210   297 " and splits into two parts; infinity and NaN are refused
    // as well as text.
    value.replace(QLatin1Char('x'), QLatin1Char(' '));
    value.replace(QLatin1String("mm"), QString());
    const QStringList parts = value.split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts);
    if (parts.size() != count)
        return false;
    // The output is touched only once the count matches, but a later bad part still leaves it
    // partly filled before false is returned.
    out.clear();
    for (const QString &part : parts) {
        bool ok = false;
        const double v = part.toDouble(&ok);
        if (!ok || !qIsFinite(v))
            return false;
        out.append(v);
    }
    return true;
}

// A band's text as its lines in the file, each ended by a line break; none for an empty band.
QString bandLines(const QString &text) {
    // With the newline added, a band's lines end before the next mark, and an empty band writes no
    // line that would read back as one empty line.
    return text.isEmpty() ? QString() : text + QLatin1Char('\n');
}

} // namespace

// fileLines, the lines the bands were read from, is not compared, so a layout read from a file
// equals the same layout built in memory.
bool ReportLayout::operator==(const ReportLayout &o) const {
    return pageWidthMm == o.pageWidthMm && pageHeightMm == o.pageHeightMm && landscape == o.landscape &&
           marginLeftMm == o.marginLeftMm && marginTopMm == o.marginTopMm &&
           marginRightMm == o.marginRightMm && marginBottomMm == o.marginBottomMm &&
           fontFamily == o.fontFamily && fontPointSize == o.fontPointSize && tabs == o.tabs &&
           comments == o.comments && header == o.header && body == o.body && footer == o.footer;
}

QString defaultReportFontFamily() {
    // Arial is taken if installed under any casing; otherwise Liberation Sans is returned without
    // checking that it is installed.
    const QStringList families = QFontDatabase::families();
    if (families.contains(QStringLiteral("Arial"), Qt::CaseInsensitive))
        return QStringLiteral("Arial");
    return QStringLiteral("Liberation Sans");
}

ReportLayout initialReportLayout() {
    ReportLayout layout;
    layout.fontFamily = defaultReportFontFamily();
    return layout;
}

ReportLayout parseReportLayout(const QByteArray &bytes, const QString &fileName) {
    // The size is checked before any decoding.
    if (bytes.size() > kMaxReportLayoutBytes)
        throw ReportLayoutError(
            reportText("strLAYOUT_TOO_LARGE").arg(fileName).arg(kMaxReportLayoutBytes / (1024 * 1024)));
    // A UTF-16 little-endian byte-order mark allows NUL bytes, which are normal there, so for such
    // files the NUL test runs on the decoded text.
    const bool utf16 = bytes.startsWith("\xFF\xFE");
    if (!utf16 && bytes.contains('\0'))
        throw ReportLayoutError(reportText("strLAYOUT_NOT_TEXT").arg(fileName));
    const QString text = decodeTextFile(bytes).text;
    if (utf16 && text.contains(QChar(0)))
        throw ReportLayoutError(reportText("strLAYOUT_NOT_TEXT").arg(fileName));

    ReportLayout layout = initialReportLayout();
    // Carriage returns are stripped so files with CRLF line ends parse like LF ones.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    if (lines.isEmpty() || !lines.first().trimmed().startsWith(kMagic)) {
        layout.body = text;
        layout.fileLines[static_cast<size_t>(ReportBand::Body)] = 1;
        return layout;
    }

    // Null until the first mark; lines before it are header keys and comments, every line after it
    // belongs to the current band.
    QString *section = nullptr;
    QStringList sectionLines;
    auto flush = [&] {
        if (section)
            *section = sectionLines.join(QLatin1Char('\n'));
        sectionLines.clear();
    };
    // Index 0 is the magic line, so parsing starts at 1 and line numbers in errors are i + 1.
    for (int i = 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        // The line must begin with the mark itself, without leading blanks; "=== Body ===" trims
        // to "=== Body ===", mid(4) gives "Body ===", chopped(3) "Body ", then "body".
        if (line.startsWith(kSectionMark) && line.trimmed().endsWith(QLatin1String("==="))) {
            flush();
            const QString name = line.trimmed().mid(4).chopped(3).trimmed().toLower();
            ReportBand band = ReportBand::Body;
            if (name == QLatin1String("header")) {
                band = ReportBand::Header;
                section = &layout.header;
            } else if (name == QLatin1String("body")) {
                section = &layout.body;
            } else if (name == QLatin1String("footer")) {
                band = ReportBand::Footer;
                section = &layout.footer;
            } else {
                badHeader(fileName, i + 1, line);
            }
            // Line i + 1 is the mark; the template begins on the next.
            layout.fileLines[static_cast<size_t>(band)] = i + 2;
            continue;
        }
        // Key lines after a mark are band text, not settings; a repeated mark for the same band
        // replaces what was gathered before.
        if (section) {
            sectionLines.append(line);
            continue;
        }
        // Comments are kept trimmed and in order, and serialiseReportLayout writes them back right
        // after the magic line.
        if (line.trimmed().startsWith(QLatin1Char('#')))
            layout.comments.append(line.trimmed());
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        // Keys are matched case-insensitively; the value is everything after the first colon, so
        // it may itself contain colons.
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            badHeader(fileName, i + 1, line);
        const QString key = line.left(colon).trimmed().toLower();
        const QString value = line.mid(colon + 1).trimmed();
        QList<double> numbers;
        // Each of width and height must lie within 10..1200 mm.
        if (key == QLatin1String("pagesize")) {
            if (!readNumbers(value, 2, numbers))
                badHeader(fileName, i + 1, line);
            for (double v : numbers)
                if (v < kMinPageMm || v > kMaxPageMm)
                    badHeader(fileName, i + 1, line);
            layout.pageWidthMm = numbers[0];
            layout.pageHeightMm = numbers[1];
        } else if (key == QLatin1String("orientation")) {
            if (value.compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0)
                layout.landscape = true;
            else if (value.compare(QLatin1String("portrait"), Qt::CaseInsensitive) == 0)
                layout.landscape = false;
            else
                badHeader(fileName, i + 1, line);
        } else if (key == QLatin1String("margins")) {
            if (!readNumbers(value, 4, numbers))
                badHeader(fileName, i + 1, line);
            // Each margin must lie within 0..600 mm; whether they leave room on the page is
            // checked after the loop.
            for (double v : numbers)
                if (v < 0 || v > kMaxPageMm / 2)
                    badHeader(fileName, i + 1, line);
            layout.marginLeftMm = numbers[0];
            layout.marginTopMm = numbers[1];
            layout.marginRightMm = numbers[2];
            layout.marginBottomMm = numbers[3];
        } else if (key == QLatin1String("font")) {
            // The last comma splits, so a family may hold commas: "Noto Sans, Bold, 10" gives
            // family "Noto Sans, Bold" and size 10; comma > 0 requires a family before it.
            const int comma = value.lastIndexOf(QLatin1Char(','));
            bool ok = comma > 0;
            const double size = ok ? value.mid(comma + 1).trimmed().toDouble(&ok) : 0;
            if (!ok || size <= 0 || size > kMaxFontPoints || value.left(comma).trimmed().isEmpty())
                badHeader(fileName, i + 1, line);
            layout.fontFamily = value.left(comma).trimmed();
            layout.fontPointSize = size;
        } else if (key == QLatin1String("tabs")) {
            QString list = value;
            list.replace(QLatin1String("mm"), QString());
            // A later Tabs line replaces the stops of an earlier one instead of adding to them.
            layout.tabs.clear();
            for (const QString &part :
                 list.split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts)) {
                ReportTab tab;
                QString number = part.toLower();
                // An optional r, c or l prefix sets the alignment: "r120" is a right stop at 120
                // mm; without one, ReportTab's own alignment stays.
                if (number.startsWith(QLatin1Char('r')) || number.startsWith(QLatin1Char('c')) ||
                    number.startsWith(QLatin1Char('l'))) {
                    tab.alignment = number.at(0).toLatin1();
                    number.remove(0, 1);
                }
                bool ok = false;
                tab.positionMm = number.toDouble(&ok);
                // The check precedes the append, so a 101st stop is refused.
                if (!ok || tab.positionMm < 0 || tab.positionMm > kMaxPageMm || layout.tabs.size() >= 100)
                    badHeader(fileName, i + 1, line);
                layout.tabs.append(tab);
            }
        } else {
            // Keys of later versions are skipped, so a newer file still opens.
        }
    }
    // The last band has no mark after it, so its lines are stored here.
    flush();
    if (layout.marginLeftMm + layout.marginRightMm >= layout.layoutWidthMm() ||
        layout.marginTopMm + layout.marginBottomMm >= layout.layoutHeightMm())
        badHeader(fileName, 1, QStringLiteral("Margins"));
    return layout;
}

QByteArray serialiseReportLayout(const ReportLayout &layout) {
    QString out;
    // The digit after the magic word is not read back by parseReportLayout, which only checks the
    // magic word.
    out += kMagic + QStringLiteral(" 1\n");
    for (const QString &comment : layout.comments)
        out += comment + QLatin1Char('\n');
    out +=
        QStringLiteral("PageSize: %1 x %2 mm\n").arg(number(layout.pageWidthMm), number(layout.pageHeightMm));
    out += QStringLiteral("Orientation: %1\n")
               .arg(layout.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    out += QStringLiteral("Margins: %1 %2 %3 %4 mm\n")
               .arg(number(layout.marginLeftMm), number(layout.marginTopMm), number(layout.marginRightMm),
                    number(layout.marginBottomMm));
    out += QStringLiteral("Font: %1, %2\n").arg(layout.fontFamily, number(layout.fontPointSize));
    if (!layout.tabs.isEmpty()) {
        QStringList stops;
        for (const ReportTab &tab : layout.tabs)
            stops.append((tab.alignment == 'l' ? QString() : QString(QLatin1Char(tab.alignment))) +
                         number(tab.positionMm));
        out += QStringLiteral("Tabs: %1 mm\n").arg(stops.join(QLatin1Char(' ')));
    }
    // An empty band takes no line of its own, as it reads back the same.
    out += QStringLiteral("=== header ===\n") + bandLines(layout.header);
    out += QStringLiteral("=== body ===\n") + bandLines(layout.body);
    // The footer is last, so no newline is added: the split on reading would otherwise turn it
    // into a trailing empty line.
    out += QStringLiteral("=== footer ===\n") + layout.footer;
    return out.toUtf8();
}

int reportBandFirstLine(const ReportLayout &layout, ReportBand band) {
    // A band read from a file reports the line recorded then; otherwise the line it would have
    // once written by serialiseReportLayout.
    if (const int read = layout.fileLines[static_cast<size_t>(band)]; read > 0)
        return read;
    // The lines before the bands: the first, the comments, page size, orientation, margins, font
    // and the tab stops.
    int line = 1 + static_cast<int>(layout.comments.size()) + 4 + (layout.tabs.isEmpty() ? 0 : 1);
    const QString *texts[] = {&layout.header, &layout.body, &layout.footer};
    for (int b = 0; b <= static_cast<int>(band); ++b) {
        line += 1; // the band's mark
        if (b == static_cast<int>(band))
            return line + 1;
        line += static_cast<int>(bandLines(*texts[b]).count(QLatin1Char('\n')));
    }
    return line;
}

QString layoutFileForLanguage(const QString &path, const QString &languageTag) {
    const QFileInfo file(path);
    // A name already ending in .de, .en or .it is a chosen variant and is kept; "list.lay" with
    // "de" becomes "list.de.lay" only if that file exists.
    static const QRegularExpression namedForLanguage(QStringLiteral("\\.(de|en|it)$"),
                                                     QRegularExpression::CaseInsensitiveOption);
    if (languageTag.isEmpty() || file.completeBaseName().contains(namedForLanguage))
        return path;
    const QString variant = file.dir().filePath(file.completeBaseName() + QLatin1Char('.') + languageTag +
                                                QLatin1Char('.') + file.suffix());
    return QFileInfo(variant).isFile() ? variant : path;
}

ReportLayout readReportLayoutFile(const QString &path) {
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    // A missing file yields the initial layout and no error.
    if (!file.exists())
        return initialReportLayout();
    // Only the size seen before opening is checked; reading at most one byte more still trips
    // parseReportLayout's size limit if the file grew meanwhile.
    if (file.size() > kMaxReportLayoutBytes)
        throw ReportLayoutError(
            reportText("strLAYOUT_TOO_LARGE").arg(name).arg(kMaxReportLayoutBytes / (1024 * 1024)));
    if (!file.open(QIODevice::ReadOnly))
        throw ReportLayoutError(reportText("strLAYOUT_READ_ERROR").arg(name, file.errorString()));
    // Error messages name only the file, not its folder.
    return parseReportLayout(file.read(kMaxReportLayoutBytes + 1), name);
}

void writeReportLayoutFile(const ReportLayout &layout, const QString &path) {
    // The old layout stays as it was unless the new one is whole on the disk.
    QString cause;
    // The write goes through writeFileAtomically, and its reason for failing ends up in the
    // ReportLayoutError.
    if (!writeFileAtomically(path, serialiseReportLayout(layout), &cause))
        throw ReportLayoutError(reportText("strLAYOUT_WRITE_ERROR").arg(QFileInfo(path).fileName(), cause));
}
