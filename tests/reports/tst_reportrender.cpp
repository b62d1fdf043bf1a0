// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ReportCharts.h"
#include "reports/ReportDocument.h"
#include "reports/ReportEngine.h"
#include "reports/ReportLayout.h"
#include "reports/ReportTemplate.h"
#include "tests/common/PrivateUserFolders.h"
#include "tests/common/TestSupport.h"
#include "tests/reports/ReportFixture.h"

#include <QImage>
#include <QMap>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

// Fixed print time, layout name and version, so that rendered output, and the golden files
// compared with it, are the same on every run.
ReportVariables fixedVariables(const QString &layoutName) {
    ReportVariables variables;
    variables.printedAt = QDateTime(QDate(2026, 4, 1), QTime(12, 0));
    variables.layoutName = layoutName;
    variables.version = QStringLiteral("1.4.3.60");
    return variables;
}

// Shipped layouts are read from a "layouts" folder beside the test executable. An empty name gives
// that folder with a trailing slash, which sampleLayoutsSaveAsTheyAre lists.
QString sampleLayoutPath(const QString &name) {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/layouts/") + name;
}

// Whitespace runs collapsed, so that the comparison does not hang on indentation.
QString normalised(const QString &text) {
    // Each line is simplified, blank lines are dropped, and a final newline is always added. "  a
    // b\n\n c " gives "a b\nc\n", and empty text gives "\n".
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString simple = line.simplified();
        if (!simple.isEmpty())
            lines.append(simple);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// With -layout, poppler keeps columns apart by spaces; "-" sends the text to standard output. A
// failed start, a run past 60 seconds or a non-zero exit gives an empty string.
QString pdfText(const QString &pdf) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A word of a PDF page as poppler's pdftotext -bbox places it, in points from the top left.
struct PdfWord {
    // Page index from 0, counted by the page elements met before the word.
    int page = 0;
    double xMin = 0;
    double yMin = 0;
    double xMax = 0;
    double yMax = 0;
    QString text;
};

// -bbox writes an XHTML document with one element per word and its box. A run past 120 seconds or
// a non-zero exit gives an empty list.
QList<PdfWord> pdfWords(const QString &pdf) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return {};
    const QString xhtml = QString::fromUtf8(process.readAllStandardOutput());
    // One pattern matches either the start of a page element or a whole word element. Global
    // matching therefore visits both in document order, and each word belongs to the page last
    // opened.
    static const QRegularExpression item(
        QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<PdfWord> words;
    // Starts at -1 so that the first page element makes it 0.
    int page = -1;
    for (auto it = item.globalMatch(xhtml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        // "&amp;" is replaced last, so a word holding "&amp;lt;" comes back as "&lt;" and is not
        // turned into "<".
        text.replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&apos;"), QLatin1String("'"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        words.append({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                      m.captured(4).toDouble(), text});
    }
    return words;
}

// A position on the page in points, from a position in mm.
double points(double mm) {
    // There are 72 points and 25.4 mm to the inch, so 10 mm is about 28.35 points.
    return mm * 72.0 / 25.4;
}

QString pdfPlainText(const QString &pdf) {
    QProcess process;
    // Without -layout. Each page in the output ends with a form feed, on which
    // oneLabelPerMeasurement splits.
    process.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A sample name of 255 characters in words, as a long lab name reads.
QString longSampleName() {
    QString name;
    int part = 1;
    // Numbered parts are added until at least 255 characters stand, then the name is cut to
    // exactly 255, which may end inside a word. Every call gives the same text.
    while (name.size() < 255)
        name += QStringLiteral("Weizen Nordfeld Parzelle %1 ").arg(part++);
    return name.left(255);
}

// Compares with the golden file, or writes it when QUARVEL_UPDATE_GOLDEN is set.
void compareGolden(const QString &actual, const QString &goldenName) {
    // The golden folder is a string macro, joined to the name at compile time.
    const QString path = QStringLiteral(QUARVEL_GOLDEN_DIR "/") + goldenName;
    // Updating writes the actual output and returns without comparing, so that run passes whatever
    // it produced.
    if (qEnvironmentVariableIsSet("QUARVEL_UPDATE_GOLDEN")) {
        writeFile(path, actual.toUtf8());
        return;
    }
    const QString expected = QString::fromUtf8(readFile(path));
    // A missing golden file reads as empty text and fails with its path, not with a difference.
    QVERIFY2(!expected.isEmpty(), qPrintable(QStringLiteral("golden file missing: ") + path));
    if (actual != expected) {
        // The differing output is written to the temporary folder under the golden file's name, to
        // be compared by hand.
        writeFile(QDir::temp().filePath(goldenName), actual.toUtf8());
        QFAIL(qPrintable(QStringLiteral("differs from %1; actual output in %2")
                             .arg(path, QDir::temp().filePath(goldenName))));
    }
}

// The images in a PDF as poppler's pdfimages lists them: one line each (type "image", or "smask"
// for an image's transparency).
QStringList pdfImages(const QString &pdf) {
    QProcess process;
    process.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    // A failure gives one line of text instead of an empty list.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {QStringLiteral("pdfimages failed")};
    // Two lines of headings.
    return QString::fromUtf8(process.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
        .mid(2);
}

// Charts drawn by the test: each asked for is recorded, and drawn as a plain image.
struct RecordedCharts {
    // Each chart the renderer asked to have drawn, in the order asked.
    std::vector<ReportChart> asked;
    RecordedCharts() {
        // The drawer is installed for the object's lifetime and removed by the destructor, so
        // later tests run without it. Copies are deleted because the lambda captures this.
        setReportChartDrawer([this](const ReportChart &chart, const QSize &size) {
            asked.push_back(chart);
            // The image is twice the size asked for and filled with one colour; chartsOfTheRows
            // checks that doubled size in the document.
            QImage image(size * 2, QImage::Format_RGB32);
            image.fill(QColor(0x1f, 0x5f, 0xa8));
            return image;
        });
    }
    ~RecordedCharts() { setReportChartDrawer(nullptr); }
    RecordedCharts(const RecordedCharts &) = delete;
    RecordedCharts &operator=(const RecordedCharts &) = delete;
};

std::unique_ptr<ReportDocument> render(const ReportLayout &layout, const ReportRows &rows,
                                       const QString &fileName = QString()) {
    // The path serves the engine as the layout file. Its file name, empty for an empty path,
    // becomes the layout name among the fixed variables.
    return ReportEngine::prepare(layout, fileName, rows, fixedVariables(QFileInfo(fileName).fileName()));
}

ReportLayout bodyLayout(const QString &body) {
    ReportLayout layout = initialReportLayout();
    layout.body = body;
    return layout;
}

} // namespace

class TestReportRender : public QObject {
    Q_OBJECT

public:
    // Runs before the application object exists.
    static void initMain() { usePrivateUserFolders(); }

private slots:
    void sampleLayoutsGolden_data();
    void sampleLayoutsGolden();
    void sampleLayoutsSaveAsTheyAre();
    void layoutInTheChosenLanguage();
    void listKeepsEveryValueUnderItsHeading();
    void listPrintsLongIdsWhole_data();
    void listPrintsLongIdsWhole();
    void eachRowOnOnePage();
    void oneLabelPerMeasurement();
    void certificateKeepsLineBreaksInNotes();
    void valueLineBreaksAndTabs();
    void rowFieldsOutsideTheRowsWarn();
    void pageNumbersInBands();
    void layoutFileRoundTrip();
    void badLayoutFiles_data();
    void badLayoutFiles();
    void templateErrors_data();
    void templateErrors();
    void unknownFieldsAreNamed();
    void dataIsEscaped();
    void recordScopeRows();
    void chartsOfTheRows();
    void chartsPrintInBatches();
    void chartsWithoutADrawer();
    void imagesOnlyBesideLayout_data();
    void imagesOnlyBesideLayout();
    void styleSheetsOnlyBesideLayout();
    void sectionsThatDoNotMultiply();
    void renderingIsBounded();
    void unwritablePdf();
    void bodiesThatPrintInBatches_data();
    void bodiesThatPrintInBatches();
};

void TestReportRender::sampleLayoutsGolden_data() {
    // Each shipped layout in German (no suffix), English and Italian. The list and the statistics
    // take one page each; the certificate and the labels take one page per fixture row, three in
    // all.
    QTest::addColumn<QString>("layoutName");
    QTest::addColumn<int>("pages");
    for (const char *language : {"", ".en", ".it"}) {
        const QString suffix = QString::fromLatin1(language) + QStringLiteral(".qrl");
        QTest::addRow("list%s", language) << QStringLiteral("Liste") + suffix << 1;
        QTest::addRow("certificate%s", language) << QStringLiteral("Zertifikat") + suffix << 3;
        QTest::addRow("labels%s", language) << QStringLiteral("Etiketten") + suffix << 3;
        QTest::addRow("statistics%s", language) << QStringLiteral("Statistik") + suffix << 1;
    }
}

// Each shipped layout over the fixture: the rendered HTML and the text of the PDF read back by
// pdftotext.
void TestReportRender::sampleLayoutsGolden() {
    QFETCH(QString, layoutName);
    QFETCH(int, pages);
    const QString path = sampleLayoutPath(layoutName);
    const ReportLayout layout = readReportLayoutFile(path);
    QVERIFY(!layout.body.isEmpty());
    FixtureRows rows;
    // The statistics show a chart, in the HTML as the element that loads it.
    const RecordedCharts charts;
    const auto document = render(layout, rows, path);
    QCOMPARE(document->pageCount(), pages);
    // completeBaseName keeps the language: "Liste.en.qrl" gives "Liste.en", so each variant has
    // golden files of its own.
    const QString base = QFileInfo(layoutName).completeBaseName();
    // Header and footer of the first page only, around the whole body.
    compareGolden(normalised(document->headerHtml(0) + document->bodyHtml() + document->footerHtml(0)),
                  base + QStringLiteral(".html"));

    // Skipped only after the HTML has been compared, so that part runs without poppler too.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    QVERIFY(document->exportPdf(pdf, base));
    compareGolden(normalised(pdfText(pdf)), base + QStringLiteral(".pdf.txt"));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY(info.waitForFinished(60000));
    const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
    // pdfinfo reports the document's author metadata and its page count, which must equal the
    // rendered count.
    QVERIFY2(infoText.contains(QRegularExpression(QStringLiteral("Author:\\s+Quarvel\n"))),
             qPrintable(infoText));
    QVERIFY(infoText.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\n").arg(pages))));
}

// Written back unchanged, a shipped layout is the same file, so the line of an error the
// designer names is the line in the file.
void TestReportRender::sampleLayoutsSaveAsTheyAre() {
    // entryList gives file names only, each turned back into a full path.
    for (const QString &name : QDir(sampleLayoutPath(QString())).entryList({QStringLiteral("*.qrl")})) {
        const QByteArray bytes = readFile(sampleLayoutPath(name));
        const ReportLayout layout = parseReportLayout(bytes, name);
        // Parsing and then serialising must give back the very bytes read.
        QCOMPARE(serialiseReportLayout(layout), bytes);
        // The line the designer names for a band's first line is that line of the file.
        const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
        // reportBandFirstLine counts from 1, hence the - 1 to index the lines. An empty band has
        // no first line to compare and is skipped.
        const QPair<ReportBand, QString> bands[] = {{ReportBand::Header, layout.header},
                                                    {ReportBand::Body, layout.body},
                                                    {ReportBand::Footer, layout.footer}};
        for (const auto &[band, text] : bands)
            if (!text.isEmpty())
                QCOMPARE(lines.at(reportBandFirstLine(layout, band) - 1),
                         text.section(QLatin1Char('\n'), 0, 0));
    }
}

void TestReportRender::layoutInTheChosenLanguage() {
    const QString list = sampleLayoutPath(QStringLiteral("Liste.qrl"));
    // The language is inserted before ".qrl". German has no variant of its own and gives the base
    // file.
    QCOMPARE(layoutFileForLanguage(list, QStringLiteral("en")),
             sampleLayoutPath(QStringLiteral("Liste.en.qrl")));
    QCOMPARE(layoutFileForLanguage(list, QStringLiteral("it")),
             sampleLayoutPath(QStringLiteral("Liste.it.qrl")));
    QCOMPARE(layoutFileForLanguage(list, QStringLiteral("de")), list);
    // Chosen by its language's name, a layout is taken as it is; one without variants too.
    const QString italian = sampleLayoutPath(QStringLiteral("Liste.it.qrl"));
    // A file already chosen as a language variant is not replaced by another language's variant.
    QCOMPARE(layoutFileForLanguage(italian, QStringLiteral("en")), italian);
    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("Kunde.qrl"));
    // The content does not matter: with no variant beside it, the path comes back unchanged.
    writeFile(own, "x");
    QCOMPARE(layoutFileForLanguage(own, QStringLiteral("en")), own);

    // The English list speaks English throughout.
    FixtureRows rows;
    const auto document =
        render(readReportLayoutFile(layoutFileForLanguage(list, QStringLiteral("en"))), rows);
    const QString text = document->plainText();
    // Every English word must appear in the text and no German one may, so a band left
    // untranslated fails.
    for (const char *english : {"Measurements", "Sample", "Mean", "Page 1 of 1"})
        QVERIFY2(text.contains(QLatin1String(english)), english);
    for (const char *german : {"Messungen", "Probe", "Mittelwert", "Seite"})
        QVERIFY2(!text.contains(QLatin1String(german)), german);
}

// The list with a 255-character name, a name with a tab and one with a line break: read back
// from the PDF, every value stands where its heading stands (left-aligned columns begin at their
// tab stop, right-aligned ones end there), a long name is cut inside its column, and each row
// stays on one line.
void TestReportRender::listKeepsEveryValueUnderItsHeading() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    FixtureRows rows;
    // Row 0 gets the 255-character name, row 1 a tab inside its name, and row 2 a CRLF and a
    // barcode longer than its column.
    rows.set(0, QStringLiteral("Probename"), longSampleName());
    rows.set(1, QStringLiteral("Probename"), QStringLiteral("Gerste\tSommer"));
    rows.set(2, QStringLiteral("Probename"), QStringLiteral("Mais\r\nKörner"));
    rows.set(2, QStringLiteral("Barcode_schale"), QStringLiteral("S-03-LANGER-BARCODE-XYZ-1234567"));
    const ReportLayout layout = readReportLayoutFile(sampleLayoutPath(QStringLiteral("Liste.qrl")));
    const auto document = render(layout, rows);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    QVERIFY(document->exportPdf(pdf, QStringLiteral("Liste")));
    const QList<PdfWord> words = pdfWords(pdf);
    QVERIFY(!words.isEmpty());

    // The tab stops in points on the page: left margin plus the stop.
    auto stop = [&](int index) {
        // Tab stop positions are in mm from the left margin, while the PDF's coordinates are in
        // points from the page edge.
        return points(layout.marginLeftMm + layout.tabs.at(index).positionMm);
    };
    // The allowed difference, in points, between a word's edge and its stop.
    const double tolerance = 1.5;
    // Words on the same page whose top lies within 1 point of the anchor's top, sorted from left
    // to right.
    auto lineOf = [&](const PdfWord &anchor) {
        QList<PdfWord> line;
        for (const PdfWord &word : words)
            if (word.page == anchor.page && qAbs(word.yMin - anchor.yMin) < 1.0)
                line.append(word);
        std::sort(line.begin(), line.end(),
                  [](const PdfWord &a, const PdfWord &b) { return a.xMin < b.xMin; });
        return line;
    };
    // Returns a pointer into the list passed in, so that list must outlive its use; the callers
    // keep it in a local.
    auto find = [&](const QList<PdfWord> &line, const QString &text) -> const PdfWord * {
        for (const PdfWord &word : line)
            if (word.text == text)
                return &word;
        return nullptr;
    };

    // The headings.
    const PdfWord *heading = nullptr;
    // The last word reading "Probe" is taken as the heading.
    for (const PdfWord &word : words)
        if (word.text == QLatin1String("Probe"))
            heading = &word;
    QVERIFY(heading);
    const QList<PdfWord> headings = lineOf(*heading);
    // Each heading on its stop, as the values below it.
    const QList<std::tuple<int, bool, QString>> columns = {
        {0, true, "Nr."}, {1, false, "Schale"}, {2, false, "Probe"}, {3, false, "Start"},
        {4, true, "g"},   {5, true, "g"},       {6, true, "g"},      {7, false, "Trockenzeit"},
        {8, true, "%"},   {9, true, "%"},       {10, true, "%"}};
    for (const auto &[index, right, text] : columns) {
        const bool found = std::any_of(headings.begin(), headings.end(), [&](const PdfWord &word) {
            return word.text == text && qAbs((right ? word.xMax : word.xMin) - stop(index)) < tolerance;
        });
        QVERIFY2(found, qPrintable(QStringLiteral("heading %1 at stop %2").arg(text).arg(index)));
    }

    const QStringList ids = {"101", "102", "103"};
    // Each ID is measured against the line above, starting from the headings.
    double previousY = heading->yMin;
    for (int r = 0; r < 3; ++r) {
        const PdfWord *idWord = nullptr;
        for (const PdfWord &word : words)
            if (word.text == ids[r] && qAbs(word.xMax - stop(0)) < tolerance)
                idWord = &word;
        QVERIFY2(idWord, qPrintable(ids[r]));
        // One line below the one before: nothing of a name started a line of its own.
        QVERIFY2(idWord->yMin - previousY > 5 && (r == 0 || idWord->yMin - previousY < 12),
                 qPrintable(ids[r]));
        previousY = idWord->yMin;
        const QList<PdfWord> line = lineOf(*idWord);
        const QString where = QStringLiteral("row %1").arg(r);

        // Values on their stops: the dish, the start, the weights, the results.
        const PdfWord *dish = nullptr;
        // The dish begins with "S-0". In row 2 the long barcode must still start on stop 1 and end
        // before stop 2.
        for (const PdfWord &word : line)
            if (word.text.startsWith(QLatin1String("S-0")))
                dish = &word;
        QVERIFY2(dish && qAbs(dish->xMin - stop(1)) < tolerance, qPrintable(where));
        QVERIFY2(dish->xMax < stop(2), qPrintable(where));
        // Column 2 of the fixture, up to its first space, is the first word printed at the start
        // column.
        const QString start = rows.text(r, 2).section(QLatin1Char(' '), 0, 0);
        const PdfWord *startWord = find(line, start);
        QVERIFY2(startWord && qAbs(startWord->xMin - stop(3)) < tolerance, qPrintable(where + " start"));
        const int rightFields[] = {3, 6, 8, 11, 12, 9}; // Leer, Nass, Trocken, Wasser, Feuchte, Trockens.
        // Paired by index with rightFields: field 3 ends on stop 4, field 6 on stop 5, and so on.
        const int rightStops[] = {4, 5, 6, 8, 9, 10};
        for (int i = 0; i < 6; ++i) {
            const PdfWord *value = find(line, rows.text(r, rightFields[i]));
            QVERIFY2(value, qPrintable(where + " " + rows.text(r, rightFields[i])));
            QVERIFY2(qAbs(value->xMax - stop(rightStops[i])) < tolerance,
                     qPrintable(where + " " + rows.text(r, rightFields[i])));
        }
        // Looked for only right of stop 6, so a word with the same text in the start column is not
        // taken.
        const QString dried = rows.text(r, 10).section(QLatin1Char(' '), 0, 0);
        const PdfWord *driedWord = nullptr;
        for (const PdfWord &word : line)
            if (word.text == dried && word.xMin > stop(6))
                driedWord = &word;
        QVERIFY2(driedWord && qAbs(driedWord->xMin - stop(7)) < tolerance, qPrintable(where + " dried"));

        // The name fills its own column and no more.
        QStringList name;
        for (const PdfWord &word : line) {
            // Words that begin within the name column, between stops 2 and 3 less the tolerance.
            // Each must end before stop 3.
            if (word.xMin < stop(2) - tolerance || word.xMin >= stop(3) - tolerance)
                continue;
            QVERIFY2(word.xMax < stop(3), qPrintable(where + ": " + word.text));
            name << word.text;
        }
        const QString shown = name.join(QLatin1Char(' '));
        if (r == 0) {
            // The long name starts as it was built and ends in an ellipsis, U+2026, so it was cut
            // within its column.
            QVERIFY2(shown.startsWith(QLatin1String("Weizen Nordfeld Parzelle 1")), qPrintable(shown));
            QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        } else {
            // The tab and the CRLF of the other names became spaces, keeping each row on one line.
            QCOMPARE(shown, r == 1 ? QStringLiteral("Gerste Sommer") : QStringLiteral("Mais Körner"));
        }
    }
}

// The rows of a list that runs over several pages are each drawn once: nothing of the first row
// of a page is left, clipped, at the foot of the page before.
void TestReportRender::listPrintsLongIdsWhole_data() {
    // The list in each language, each variant with its own golden files above.
    QTest::addColumn<QString>("layout");
    QTest::newRow("German") << "Liste.qrl";
    QTest::newRow("English") << "Liste.en.qrl";
    QTest::newRow("Italian") << "Liste.it.qrl";
}

// An archive reaches seven-digit IDs after some years: the list's number column prints them
// whole, beside the dish, as a PDF's text shows.
void TestReportRender::listPrintsLongIdsWhole() {
    QFETCH(QString, layout);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    FixtureRows rows;
    // The largest six-digit and seven-digit numbers, and one seven-digit number between them.
    rows.set(0, QStringLiteral("ID"), 999999);
    rows.set(1, QStringLiteral("ID"), 1234567);
    rows.set(2, QStringLiteral("ID"), 9999999);
    const auto document = render(readReportLayoutFile(sampleLayoutPath(layout)), rows);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    QVERIFY(document->exportPdf(pdf, QStringLiteral("Liste")));
    const QString text = pdfText(pdf);
    QVERIFY(!text.isEmpty());
    const QList<std::pair<QString, QString>> expected = {
        {"999999", "S-01"}, {"1234567", "S-02"}, {"9999999", "S-03"}};
    for (const auto &[id, dish] : expected) {
        // The ID must follow a line start or whitespace, and be followed by whitespace and its
        // dish. An ID cut short, wrapped or run into the dish therefore does not match.
        // MultilineOption lets ^ match at each line's start, so "1234567   S-02 " matches.
        const QRegularExpression line(QStringLiteral("(^|\\s)%1\\s+%2\\s").arg(id, dish),
                                      QRegularExpression::MultilineOption);
        QVERIFY2(line.match(text).hasMatch(), qPrintable(id + QStringLiteral(" not whole in:\n") + text));
    }
}

void TestReportRender::eachRowOnOnePage() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    FixtureRows rows;
    // Two hundred more rows, to spread the list over three pages or more.
    rows.appendNumbered(200);
    const auto document = render(readReportLayoutFile(sampleLayoutPath(QStringLiteral("Liste.qrl"))), rows);
    QVERIFY(document->pageCount() >= 3);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("pages.pdf"));
    QVERIFY(document->exportPdf(pdf, QStringLiteral("Liste")));
    QMap<QString, int> seen;
    // Words made of P and four digits, counted per text. Two hundred distinct ones, each seen
    // once, mean no row was drawn twice across a page break.
    for (const PdfWord &word : pdfWords(pdf))
        if (word.text.contains(QRegularExpression(QStringLiteral("^P\\d{4}$"))))
            ++seen[word.text];
    QCOMPARE(seen.size(), 200);
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        QVERIFY2(it.value() == 1,
                 qPrintable(QStringLiteral("%1 found %2 times").arg(it.key()).arg(it.value())));
}

// 300 measurements give 300 labels, each with its dish barcode, whatever the names hold.
void TestReportRender::oneLabelPerMeasurement() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    FixtureRows rows;
    // One fixture row and 299 more make 300.
    rows.keepOnly(0);
    rows.appendNumbered(299);
    // Every third row gets the long name. Rows 1 and 4 are set afterwards, one name with a line
    // break and one of 255 letters without a space.
    for (int r = 0; r < 300; r += 3)
        rows.set(r, QStringLiteral("Probename"), longSampleName());
    rows.set(1, QStringLiteral("Probename"), QStringLiteral("Zwei\nZeilen"));
    rows.set(4, QStringLiteral("Probename"), QString(255, QLatin1Char('W')));
    for (const char *name : {"Etiketten.qrl", "Etiketten.en.qrl", "Etiketten.it.qrl"}) {
        const auto document = render(readReportLayoutFile(sampleLayoutPath(QLatin1String(name))), rows);
        // One page per label.
        QCOMPARE(document->pageCount(), 300);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
        QVERIFY(document->exportPdf(pdf, QStringLiteral("Etiketten")));
        const QStringList pages = pdfPlainText(pdf).split(QLatin1Char('\f'));
        QCOMPARE(pages.size(), 301); // the last form feed ends the last page
        for (int r = 0; r < 300; ++r) {
            // Each label holds its dish barcode (column 1) and its ID (column 0), the ID between a
            // space and " · ".
            const QString barcode = rows.text(r, 1);
            QVERIFY2(pages[r].contains(barcode), qPrintable(QStringLiteral("%1: %2").arg(r).arg(pages[r])));
            QVERIFY2(pages[r].contains(QStringLiteral(" %1 · ").arg(rows.text(r, 0))), qPrintable(pages[r]));
        }
        // The first label's long name is cut with an ellipsis; on the second label, the name's
        // line break became a space.
        QVERIFY2(pages[0].contains(QStringLiteral("Weizen Nordfeld")) && pages[0].contains(QChar(0x2026)),
                 qPrintable(pages[0]));
        QVERIFY2(pages[1].contains(QStringLiteral("Zwei Zeilen")), qPrintable(pages[1]));
    }
}

// A note's line breaks stay line breaks on the certificate; a long name wraps in its cell.
void TestReportRender::certificateKeepsLineBreaksInNotes() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    FixtureRows rows;
    rows.keepOnly(0);
    // The note holds an LF and a CRLF, and each must start a new line.
    rows.set(0, QStringLiteral("Zusatzdaten1"), QStringLiteral("Kunde Hofgut\nLieferung 12\r\nPalette 3"));
    rows.set(0, QStringLiteral("Probename"), longSampleName());
    const auto document = render(readReportLayoutFile(sampleLayoutPath(QStringLiteral("Zertifikat.qrl"))),
                                 rows, sampleLayoutPath(QStringLiteral("Zertifikat.qrl")));
    QCOMPARE(document->pageCount(), 1);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("certificate.pdf"));
    QVERIFY(document->exportPdf(pdf, QStringLiteral("Zertifikat")));
    const QList<PdfWord> words = pdfWords(pdf);
    QMap<QString, double> lineOf;
    // The top of each of the three words; each must stand more than 5 points below the one before
    // it.
    for (const PdfWord &word : words)
        if (word.text == QLatin1String("Hofgut") || word.text == QLatin1String("Lieferung") ||
            word.text == QLatin1String("Palette"))
            lineOf[word.text] = word.yMin;
    QCOMPARE(lineOf.size(), 3);
    QVERIFY(lineOf["Lieferung"] > lineOf["Hofgut"] + 5);
    QVERIFY(lineOf["Palette"] > lineOf["Lieferung"] + 5);
    // The whole name is there, inside the page.
    for (const PdfWord &word : words)
        QVERIFY2(word.xMax <= points(210 - 20) + 1, qPrintable(word.text));
    // Both sides are simplified, so where the name wrapped does not matter, only that every
    // character of it is printed.
    QVERIFY(pdfPlainText(pdf).simplified().contains(longSampleName().simplified()));
}

// In a value, a tab is a space and a line break is a line break in a paragraph that wraps, a
// space in a row of cells and in a line that does not wrap; other control characters are gone.
void TestReportRender::valueLineBreaksAndTabs() {
    FixtureRows rows;
    rows.keepOnly(0);
    // The value holds a tab, a CRLF, a vertical tab (\x0b) and an LF.
    rows.set(0, QStringLiteral("Probename"),
             QStringLiteral("a\tb\r\nc\x0b"
                            "d\ne"));
    ReportLayout layout = initialReportLayout();
    // Two left-aligned tab stops, at 20 and 60 mm.
    layout.tabs = {{20, 'l'}, {60, 'l'}};
    layout.body = QStringLiteral("{{#Daten}}<p>{{Probename}}</p>"
                                 "<p style=\"white-space:pre-wrap\">x\t{{Probename}}\ty</p>"
                                 "<p style=\"white-space:nowrap\">{{Probename}}</p>{{/Daten}}");
    const auto document = render(layout, rows);
    // toRawText keeps paragraph and line separators as their own characters, where toPlainText
    // would turn them into newlines.
    const QStringList blocks = document->body()->toRawText().split(QChar::ParagraphSeparator);
    QCOMPARE(blocks.size(), 3);
    // In the wrapping paragraph the tab becomes a space, the CRLF and the LF become one line break
    // each, and the vertical tab is dropped, joining c and d.
    QCOMPARE(blocks[0], QStringLiteral("a b") + QChar::LineSeparator + QStringLiteral("cd") +
                            QChar::LineSeparator + QStringLiteral("e"));
    // Here the layout's own tabs stay tabs, while the value's tab and breaks become spaces.
    QCOMPARE(blocks[1], QStringLiteral("x\ta b cd e\ty"));
    // The paragraph that does not wrap holds non-breaking spaces, made plain before comparing.
    QCOMPARE(QString(blocks[2]).replace(QChar::Nbsp, QLatin1Char(' ')), QStringLiteral("a b cd e"));
}

void TestReportRender::rowFieldsOutsideTheRowsWarn() {
    FixtureRows rows;
    const QString text =
        QStringLiteral("{{Probename}}{{#Daten}}{{ID}}{{#raw}}{{Leergewicht}}{{/raw}}{{/Daten}}\n"
                       "{{#sum}}{{Leergewicht}}{{/sum}} {{avg.Feuchte}} {{row_number}} {{raw.ID}}");
    // The third argument names the fields that belong to a row; these warn when used outside the
    // section over the rows.
    const QList<TemplateProblem> problems =
        checkTemplate(text, knownTemplateNames(rows), rowTemplateNames(rows));
    // The warnings are for Probename before the section and for row_number and raw.ID after it.
    // The field inside the section over the sum, the average, and the fields inside the section
    // over the rows give no problem.
    QCOMPARE(problems.size(), 3);
    for (const TemplateProblem &problem : problems)
        QVERIFY(problem.warning);
    QCOMPARE(problems[0].line, 1);
    QCOMPARE(problems[0].column, 1);
    QCOMPARE(problems[0].text(),
             QStringLiteral("Warnung im Drucklayout in Zeile 1, Spalte 1: das Feld \"Probename\" steht "
                            "außerhalb von {{#Daten}} … {{/Daten}} und druckt dort nichts"));
    QCOMPARE(problems[1].what.contains(QLatin1String("row_number")), true);
    QCOMPARE(problems[2].what.contains(QLatin1String("raw.ID")), true);
    // It is no error: the layout renders, the field printing nothing.
    QCOMPARE(render(bodyLayout(QStringLiteral("[{{Probename}}]")), rows)->body()->toPlainText(),
             QStringLiteral("[]"));
}

void TestReportRender::pageNumbersInBands() {
    const ReportLayout layout = readReportLayoutFile(sampleLayoutPath(QStringLiteral("Zertifikat.qrl")));
    FixtureRows rows;
    const auto document = render(layout, rows);
    QCOMPARE(document->pageCount(), 3);
    // Footer indexes count from 0, so footer 1 belongs to page 2.
    QVERIFY(document->footerHtml(1).contains(QStringLiteral("Seite 2 von 3")));
    QVERIFY(document->footerHtml(2).contains(QStringLiteral("Seite 3 von 3")));
    // Each certificate stands on its own page.
    QCOMPARE(document->findText(QStringLiteral("S-01"), 0), 0);
    QCOMPARE(document->findText(QStringLiteral("S-02"), 0), 1);
    QCOMPARE(document->findText(QStringLiteral("S-03"), 0), 2);
    QCOMPARE(document->findText(QStringLiteral("S-01"), 1), -1);

    // A report of a thousand pages and more counts them on its last pages too.
    ReportLayout manyPages =
        bodyLayout(QStringLiteral("<p style=\"page-break-after:always\">x</p>").repeated(1001));
    manyPages.footer = QStringLiteral("<p>{{page}}/{{pages}}</p>");
    const auto thousand = render(manyPages, rows);
    QCOMPARE(thousand->pageCount(), 1001);
    // Index 998 is page 999.
    QVERIFY2(thousand->footerHtml(998).contains(QStringLiteral("999/1001")),
             qPrintable(thousand->footerHtml(998)));
    QVERIFY2(thousand->footerHtml(1000).contains(QStringLiteral("1001/1001")),
             qPrintable(thousand->footerHtml(1000)));
}

void TestReportRender::layoutFileRoundTrip() {
    ReportLayout layout = initialReportLayout();
    // The initial layout is A4 portrait, with 10 mm margins and 10-point type in one of two fonts.
    QCOMPARE(layout.pageWidthMm, 210.0);
    QCOMPARE(layout.pageHeightMm, 297.0);
    QVERIFY(!layout.landscape);
    QCOMPARE(layout.marginLeftMm, 10.0);
    QCOMPARE(layout.marginBottomMm, 10.0);
    QCOMPARE(layout.fontPointSize, 10.0);
    QVERIFY(layout.fontFamily == QLatin1String("Arial") ||
            layout.fontFamily == QLatin1String("Liberation Sans"));
    layout.landscape = true;
    layout.pageWidthMm = 148.5;
    layout.marginTopMm = 12.25;
    // A line starting with "===" inside a band must come back as text, not as a new band mark.
    layout.header = QStringLiteral("<p>Kopf {{page}}</p>\n=== not a mark\n");
    layout.body = QStringLiteral("{{#Daten}}<p>Größe {{Probename}}</p>{{/Daten}}\r\n\nEnde");
    layout.footer = QStringLiteral("<p>Fuß</p>");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.qrl"));
    writeReportLayoutFile(layout, path);
    ReportLayout back = readReportLayoutFile(path);
    // The file keeps LF line ends only, so the expected body is changed the same way before
    // comparing.
    layout.body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QCOMPARE(back.header, layout.header);
    QCOMPARE(back.body, layout.body);
    QCOMPARE(back.footer, layout.footer);
    // Compares all fields, including orientation, page width and top margin.
    QVERIFY(back == layout);
}

void TestReportRender::badLayoutFiles_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("body");
    // An empty file is taken as a layout with an empty body. A file without a header line becomes
    // the body as a whole.
    QTest::newRow("empty file: an empty report") << QByteArray() << false << QString();
    QTest::newRow("plain HTML: the body")
        << QByteArray("<p>{{row_count}}</p>") << false << QStringLiteral("<p>{{row_count}}</p>");
    // Bytes that are not valid UTF-8 are read as Windows-1252, as the expected body shows.
    QTest::newRow("Windows-1252 text") << QByteArray("<p>Gr\xf6\xdf"
                                                     "e</p>")
                                       << false << QStringLiteral("<p>Größe</p>");
    // The length is given because the bytes hold NUL characters, which would end a C string.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << true << QString();
    // Ten bytes over the largest size allowed.
    QTest::newRow("huge") << QByteArray(int(kMaxReportLayoutBytes) + 10, 'a') << true << QString();
    QTest::newRow("page too small") << QByteArray("QuarvelLayout 1\nPageSize: 1 x 297 mm\n") << true
                                    << QString();
    QTest::newRow("margins wider than the page")
        << QByteArray("QuarvelLayout 1\nMargins: 110 10 110 10 mm\n") << true << QString();
    QTest::newRow("bad orientation") << QByteArray("QuarvelLayout 1\nOrientation: sideways\n") << true
                                     << QString();
    // An unknown section fails, while an unknown key, in the next row, is skipped.
    QTest::newRow("unknown section") << QByteArray("QuarvelLayout 1\n=== sidebar ===\n") << true << QString();
    QTest::newRow("unknown key skipped")
        << QByteArray("QuarvelLayout 1\nColour: red\n=== body ===\nx") << false << QStringLiteral("x");
}

void TestReportRender::badLayoutFiles() {
    QFETCH(QByteArray, content);
    QFETCH(bool, fails);
    QFETCH(QString, body);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.qrl"));
    writeFile(path, content);
    ReportEngine engine;
    try {
        engine.loadFromFile(path);
        // Reached only when loading did not throw.
        QVERIFY2(!fails, "the file was accepted");
        QCOMPARE(engine.layout().body, body);
        QCOMPARE(engine.fileName(), path);
        FixtureRows rows;
        // An accepted file must render at least one page.
        QVERIFY(engine.prepare(rows)->pageCount() >= 1);
    } catch (const ReportLayoutError &error) {
        QVERIFY2(fails, qPrintable(error.message()));
        // The message names the file.
        QVERIFY(error.message().contains(QStringLiteral("bad.qrl")));
        QVERIFY(engine.fileName().isEmpty()); // the layout held before stays
    }
}

void TestReportRender::templateErrors_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("what");
    // "ä" counts as one column: two spaces, "ä" and a space put the tag at column 5.
    QTest::newRow("unclosed tag") << QStringLiteral("<p>\n  ä {{Probename</p>") << 2 << 5
                                  << QStringLiteral("Tag ohne schließendes \"}}\"");
    QTest::newRow("unclosed section") << QStringLiteral("<p>x</p>\n{{#Daten}}\n<p>{{ID}}</p>") << 2 << 1
                                      << QStringLiteral("Abschnitt \"Daten\" wird nicht geschlossen");
    QTest::newRow("unopened section")
        << QStringLiteral("a\nb\n  {{/Daten}}") << 3 << 3
        << QStringLiteral("Abschnitt \"Daten\" wird geschlossen, aber nicht geöffnet");
    // A section over the rows inside another prints rows times rows (three levels over 200 rows
    // are eight million rows): refused before anything is rendered.
    const QString nested = QStringLiteral(
        "Abschnitt \"Daten\" steht in einem anderen Abschnitt \"Daten\"; so würde jede Zeile einmal je Zeile "
        "gedruckt");
    QTest::newRow("rows inside rows")
        << QStringLiteral("{{#Daten}}\n<p>{{#Daten}}{{ID}}{{/Daten}}</p>\n{{/Daten}}") << 2 << 4 << nested;
    QTest::newRow("rows inside rows, through another section")
        << QStringLiteral("{{#Daten}}{{#first}}\n  {{#Daten}}{{ID}}{{/Daten}}{{/first}}{{/Daten}}") << 2 << 3
        << nested;
    QTest::newRow("rows inside rows, other delimiters")
        << QStringLiteral("{{=<% %>=}}<%#Daten%>\n<%#Daten%><%ID%><%/Daten%><%/Daten%>") << 2 << 1 << nested;
    // Three levels give one problem, at the second opening: column 11, right after the first
    // ten-character "{{#Daten}}".
    QTest::newRow("three levels") << QStringLiteral(
                                         "{{#Daten}}{{#Daten}}{{#Daten}}.{{/Daten}}{{/Daten}}{{/Daten}}")
                                  << 1 << 11 << nested;
    // Each "<table><tr><td>" is 15 characters, so the seventh table, one more than six, begins at
    // column 1 + 6 × 15 = 91.
    QTest::newRow("300 nested tables")
        << QStringLiteral("<table><tr><td>").repeated(300) + QStringLiteral("x") +
               QStringLiteral("</td></tr></table>").repeated(300)
        << 1 << 1 + 6 * 15
        << QStringLiteral("Tabellen sind hier 300-fach ineinander verschachtelt; höchstens 6 sind erlaubt");
    QTest::newRow("deep elements on the second line")
        << QStringLiteral("<p>x</p>\n") + QStringLiteral("<div>").repeated(70) << 2 << 1 + 64 * 5
        << QStringLiteral("HTML-Elemente sind hier 70-fach verschachtelt; höchstens 64 sind erlaubt");
}

// Sections over the rows side by side, an inverted one inside, and HTML that closes its own
// paragraphs and cells are no problem.
void TestReportRender::sectionsThatDoNotMultiply() {
    FixtureRows rows;
    // The body holds an inverted section over the rows inside the section over them, and a raw
    // section inside a second one. It also holds HTML that leaves cells and paragraphs to close
    // themselves, and 200 open paragraphs, which close each other and do not nest.
    const QString text =
        QStringLiteral(
            "{{#Daten}}{{ID}}{{^Daten}}-{{/Daten}};{{/Daten}}{{#Daten}}{{#raw}}{{ID}}{{/raw}},{{/Daten}}"
            "<table><tr><td><p>a<p>b<td>c<tr><td>d</table>") +
        QStringLiteral("<p>x").repeated(200);
    QVERIFY(checkTemplate(text, knownTemplateNames(rows)).isEmpty());
    // The inverted section prints nothing while there are rows, so each ID is followed only by ";"
    // in the first section and by "," in the second.
    QVERIFY(render(bodyLayout(text), rows)
                ->body()
                ->toPlainText()
                .startsWith(QStringLiteral("101;102;103;101,102,103,")));
    // table, tr and td twice over. An open td is closed by the next td or tr, so the depth stays
    // 6.
    QCOMPARE(
        htmlNesting(QStringLiteral("<table><tr><td>a<td>b<tr><td><table><tr><td>c</table></table>")).depth,
        6);
}

// What one rendering may produce is bounded; a report beyond it is refused with a message
// instead of exhausting the workstation.
void TestReportRender::renderingIsBounded() {
    FixtureRows rows;
    // Gives the message of a refused rendering, or empty text when the layout rendered; the
    // document itself is dropped.
    const auto refusal = [&](const ReportLayout &layout, const ReportLimits &limits) {
        try {
            ReportEngine::prepare(layout, QString(), rows, fixedVariables(QString()), limits);
        } catch (const ReportTemplateError &error) {
            return error.message();
        }
        return QString();
    };
    ReportLimits small;
    // Each of the three rows prints 400 KiB of text, 1200 KiB in all, which is more than the 1024
    // KiB allowed.
    small.maxHtmlBytes = 1024 * 1024;
    QCOMPARE(
        refusal(bodyLayout(QStringLiteral("{{#Daten}}") + QString(400 * 1024, QLatin1Char('x')) +
                           QStringLiteral("{{/Daten}}")),
                small),
        QStringLiteral("Der Bericht würde größer als 1 MB und wird nicht gesetzt. Bitte weniger Messungen "
                       "wählen oder das Drucklayout kürzen."));
    // A value written as HTML cannot nest deeper than the layout may.
    FixtureRows marked;
    // The note of row 0, written unescaped by the triple braces below, opens 100 elements, more
    // than 64.
    marked.setNote(0, QStringLiteral("<div>").repeated(100));
    try {
        ReportEngine::prepare(bodyLayout(QStringLiteral("{{#Daten}}{{{Zusatzdaten1}}}{{/Daten}}")), QString(),
                              marked, fixedVariables(QString()));
        QFAIL("deep HTML from a value was laid out");
    } catch (const ReportTemplateError &error) {
        QCOMPARE(
            error.message(),
            QStringLiteral("Der Bericht verschachtelt HTML-Elemente tiefer, als ein Drucklayout darf "
                           "(höchstens 64 Elemente und 6 Tabellen ineinander), und wird nicht gesetzt. Bitte "
                           "die als HTML geschriebenen Werte ({{{…}}}) prüfen."));
        QCOMPARE(error.problem().line, 0);
    }
    // Seven tables, one more than the six allowed.
    marked.setNote(0, QStringLiteral("<table><tr><td>").repeated(7));
    try {
        ReportEngine::prepare(bodyLayout(QStringLiteral("{{#Daten}}{{{Zusatzdaten1}}}{{/Daten}}")), QString(),
                              marked, fixedVariables(QString()));
        QFAIL("tables nested by a value were laid out");
    } catch (const ReportTemplateError &error) {
        QCOMPARE(error.problem().line, 0);
    }
    // A preview past its time is given up.
    ReportLimits late;
    // A deadline of zero has already passed when rendering starts.
    late.deadline = QDeadlineTimer(0);
    QCOMPARE(
        refusal(bodyLayout(QStringLiteral("{{#Daten}}<p>{{ID}}</p>{{/Daten}}")), late),
        QStringLiteral("Die Vorschau braucht zu lange und wurde abgebrochen; sie zeigt den letzten guten "
                       "Stand."));
    // Within the limits the same layouts render.
    QVERIFY(
        refusal(bodyLayout(QStringLiteral("{{#Daten}}<p>{{ID}}</p>{{/Daten}}")), ReportLimits()).isEmpty());
}

void TestReportRender::templateErrors() {
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, what);
    FixtureRows rows;
    const QList<TemplateProblem> problems = checkTemplate(text, knownTemplateNames(rows));
    QVERIFY(!problems.isEmpty());
    QCOMPARE(problems.first().line, line);
    QCOMPARE(problems.first().column, column);
    QCOMPARE(problems.first().what, what);
    try {
        render(bodyLayout(text), rows);
        QFAIL("the template rendered");
    } catch (const ReportTemplateError &error) {
        // Rendered, the line is the layout file's: the body of the initial layout begins on line 8.
        line += reportBandFirstLine(bodyLayout(text), ReportBand::Body) - 1;
        QCOMPARE(reportBandFirstLine(bodyLayout(text), ReportBand::Body), 8);
        QCOMPARE(error.problem().line, line);
        QCOMPARE(error.problem().column, column);
        QCOMPARE(error.message(), QStringLiteral("Fehler im Drucklayout in Zeile %1, Spalte %2: %3")
                                      .arg(line)
                                      .arg(column)
                                      .arg(what));
    }
}

void TestReportRender::unknownFieldsAreNamed() {
    FixtureRows rows;
    // "{{#Daten}}" is 10 characters and "{{Probename}}" is 13, so after the space "{{Probenname}}"
    // begins at column 25.
    const QString text = QStringLiteral("{{#Daten}}{{Probename}} {{Probenname}}\n{{raw.Nassgewicht}} "
                                        "{{sum.Barcode_schale}}{{/Daten}}{{avg.Feuchte}}");
    const QList<TemplateProblem> problems = checkTemplate(text, knownTemplateNames(rows));
    // raw.Nassgewicht and the average outside the section are known; only the misspelt name and
    // the sum over the barcode are not.
    QCOMPARE(problems.size(), 2);
    QCOMPARE(problems[0].what, QStringLiteral("unbekanntes Feld \"Probenname\""));
    QCOMPARE(problems[0].line, 1);
    QCOMPARE(problems[0].column, 25);
    QCOMPARE(problems[1].what, QStringLiteral("unbekanntes Feld \"sum.Barcode_schale\""));
    QCOMPARE(problems[1].line, 2);
    // Unknown names render as empty text.
    const auto document = render(bodyLayout(QStringLiteral("{{#Daten}}[{{Probenname}}]{{/Daten}}")), rows);
    // Each of the three rows prints empty brackets.
    QCOMPARE(document->body()->toPlainText(), QStringLiteral("[][][]"));
}

void TestReportRender::dataIsEscaped() {
    FixtureRows rows;
    // Only the third fixture row is kept; its name and note carry markup and an ampersand.
    rows.keepOnly(2);
    const auto escaped = render(
        bodyLayout(QStringLiteral("<p>{{Probename}}|{{Zusatzdaten1}}|{{#Daten}}{{Probename}}|{{Zusatzdaten1}}"
                                  "|{{raw.Leergewicht}}|{{raw.Startzeit}}{{/Daten}}</p>")),
        rows);
    // Outside the section the row fields print nothing. Values holding tags as text are escaped,
    // and template tags inside values, such as "{{ID}}" and "{{#Daten}}", are printed literally,
    // not expanded again.
    QCOMPARE(escaped->bodyHtml(),
             QStringLiteral("<p>||&lt;script&gt;alert(&apos;x&apos;)&lt;/script&gt; {{ID}}|a "
                            "&amp; b {{#Daten}}|12|2026-03-03T07:05:00</p>"));
    QCOMPARE(escaped->body()->toPlainText(),
             QStringLiteral("||<script>alert('x')</script> {{ID}}|a & b {{#Daten}}|12|2026-03-03T07:05:00"));
    // Raw output is the layout's own choice.
    const auto raw = render(bodyLayout(QStringLiteral("{{#Daten}}{{{Probename}}}{{/Daten}}")), rows);
    // Triple braces leave the value's markup as it is.
    QVERIFY(raw->bodyHtml().startsWith(QStringLiteral("<script>")));
    // Quotes in a value cannot leave an attribute.
    FixtureRows quoted;
    // Only the second fixture row is kept; its name holds double quotes.
    quoted.keepOnly(1);
    const auto attribute =
        render(bodyLayout(QStringLiteral("{{#Daten}}<a title=\"{{Probename}}\">x</a>{{/Daten}}")), quoted);
    // Quotes come out as &quot;, so the value stays inside the title attribute.
    QCOMPARE(attribute->bodyHtml(), QStringLiteral("<a title=\"Gerste &quot;Sommer&quot;\">x</a>"));
}

// The rows app/ hands over are the rows printed: one for the current-row scope, all otherwise,
// none for an archive that is closed or was never filtered.
// {{chart.F}}: the control chart of a result over the rows' start time, drawn by whoever the
// program installed, with the statistics the tags give; the document holds its image.
void TestReportRender::chartsOfTheRows() {
    FixtureRows rows;
    // The first row started last: the chart takes the values in order of time.
    rows.set(0, QStringLiteral("Startzeit"), FixtureRows::dt(2026, 3, 4, 6, 0));
    const RecordedCharts charts;
    const auto document =
        render(bodyLayout(QStringLiteral("<p>{{chart.Trockensubstanz}}</p><p>{{avg.Trockensubstanz}} "
                                         "{{s.Trockensubstanz}}</p><p>{{Probename}}</p>")),
               rows);
    // Only the chart the layout names is drawn.
    QCOMPARE(charts.asked.size(), std::size_t(1));
    const ReportChart &chart = charts.asked.front();
    QCOMPARE(chart.field, QStringLiteral("Trockensubstanz"));
    QCOMPARE(chart.points.size(), std::size_t(3));
    // Points are ordered by start time: IDs 102 and 103 first, then 101, whose start was set
    // latest above.
    const std::vector<std::pair<int, double>> expected = {{102, 88.97}, {103, 90.0}, {101, 90.0}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(chart.points[i].id, expected[i].first);
        QCOMPARE(chart.points[i].value, expected[i].second);
    }
    QCOMPARE(chart.statistics.count, 3);
    // The mean of the three values, compared within 1e-9 because it is computed in floating point.
    QVERIFY(std::fabs(*chart.statistics.mean - (88.97 + 90.0 + 90.0) / 3) < 1e-9);
    const QString text = document->body()->toPlainText();
    // The average prints with two decimals and the standard deviation with three, as
    // formatFloatDisplay gives them with those patterns.
    QVERIFY2(text.contains(formatFloatDisplay(*chart.statistics.mean, QStringLiteral("0.00")) +
                           QLatin1Char(' ') +
                           formatFloatDisplay(*chart.statistics.standardDeviation, QStringLiteral("0.000"))),
             qPrintable(text));
    // One element, for the one chart; a value never becomes one.
    QCOMPARE(document->bodyHtml().count(QStringLiteral("<img")), 1);
    QVERIFY(document->bodyHtml().contains(reportChartHtml(QStringLiteral("Trockensubstanz"))));
    QVERIFY(!document->bodyHtml().contains(QChar(0xE003)));
    const QImage image =
        document->body()
            ->resource(QTextDocument::ImageResource, QUrl(reportChartUrl(QStringLiteral("Trockensubstanz"))))
            .value<QImage>();
    // The document holds the drawer's image at the drawer's size, twice kReportChartSize.
    QCOMPARE(image.size(), kReportChartSize * 2);

    // The designer offers the results' charts, and names a chart of any other field.
    const QSet<QString> known = knownTemplateNames(rows);
    // Charts of Wassergehalt, Feuchte and Trockensubstanz are known; a chart of Leergewicht is
    // named as one problem.
    QVERIFY(checkTemplate(QStringLiteral("{{chart.Wassergehalt}}{{chart.Feuchte}}{{chart.Trockensubstanz}}"),
                          known, rowTemplateNames(rows))
                .isEmpty());
    QCOMPARE(checkTemplate(QStringLiteral("{{chart.Leergewicht}}"), known).size(), 1);

    if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        QSKIP("pdfimages (poppler-utils) is not installed");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    QVERIFY(document->exportPdf(pdf, QStringLiteral("chart")));
    const QStringList images = pdfImages(pdf);
    QCOMPARE(images.size(), 1);
    // A single line, for the image of 1280 by 800 pixels, with no separate line for a transparency
    // mask.
    QVERIFY2(images.first().simplified().contains(QStringLiteral(" image 1280 800 ")),
             qPrintable(images.first()));
}

// A list printed a batch of rows at a time shows its chart, drawn once over all rows.
void TestReportRender::chartsPrintInBatches() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        QSKIP("pdfimages (poppler-utils) is not installed");
    FixtureRows rows;
    // Sixty more rows, 63 in all, printed ten rows at a time.
    rows.appendNumbered(60);
    const RecordedCharts charts;
    ReportBatching batching;
    batching.batchRows = 10;
    const auto document = ReportEngine::prepareForPrinting(
        bodyLayout(
            QStringLiteral("<p>{{chart.Feuchte}}</p>\n{{#Daten}}<p>{{ID}}</p>{{/Daten}}\n<p>Ende</p>")),
        QString(), rows, fixedVariables(QString()), batching);
    // This body qualifies for batches, so the document is built in them.
    QVERIFY(document->isBatched());
    QCOMPARE(charts.asked.size(), std::size_t(1));
    // The chart is drawn once, over all 63 rows, not once per batch.
    QCOMPARE(charts.asked.front().points.size(), std::size_t(63));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("batched.pdf"));
    QVERIFY(document->exportPdf(pdf, QStringLiteral("batched")));
    // One image in the PDF, not one per batch.
    QCOMPARE(pdfImages(pdf).size(), 1);
}

// Without a drawer (a tool that draws no charts), and for a result without values, the tag
// prints nothing: no element, no mark.
void TestReportRender::chartsWithoutADrawer() {
    FixtureRows rows;
    // No drawer is installed yet: any drawer from earlier tests was removed by its destructor.
    const auto document = render(bodyLayout(QStringLiteral("<p>a{{chart.Trockensubstanz}}b</p>")), rows);
    QCOMPARE(document->body()->toPlainText(), QStringLiteral("ab"));
    QVERIFY(!document->bodyHtml().contains(QStringLiteral("<img")));

    const RecordedCharts charts;
    // With a drawer but no rows, nothing is asked of the drawer and the tag still prints nothing.
    rows.clear();
    const auto empty = render(bodyLayout(QStringLiteral("<p>a{{chart.Trockensubstanz}}b</p>")), rows);
    QVERIFY(charts.asked.empty());
    QCOMPARE(empty->body()->toPlainText(), QStringLiteral("ab"));
}

void TestReportRender::recordScopeRows() {
    const QString body = QStringLiteral("{{row_count}}:{{#Daten}}{{ID}};{{/Daten}}{{sum.Leergewicht}}");
    FixtureRows all;
    // The fixture's tare weights 12.5, 11.875 and 12 sum to 36.375.
    QCOMPARE(render(bodyLayout(body), all)->body()->toPlainText(), QStringLiteral("3:101;102;103;36.375"));
    FixtureRows current;
    current.keepOnly(1);
    // Only row 102 remains, so the count is one and its tare weight is the sum.
    QCOMPARE(render(bodyLayout(body), current)->body()->toPlainText(), QStringLiteral("1:102;11.875"));
    // Row flags, numbers and sections over raw values and totals reach the template.
    const QString flags =
        QStringLiteral("{{#Daten}}{{#first}}[{{/first}}{{row_number}}:{{#raw}}{{Leergewicht}}{{/raw}}"
                       "{{^last}},{{/last}}{{/Daten}}]{{#max}}{{Feuchte}}{{/max}}");
    // first opens "[", last leaves out the comma after the third row, and the maximum of Feuchte
    // prints with two decimals.
    QCOMPARE(render(bodyLayout(flags), all)->body()->toPlainText(),
             QStringLiteral("[1:12.5,2:11.875,3:12]12.40"));
    // The statistics of a number field: n, s (n - 1) and RSD; one row has no s.
    const QString statistics = QStringLiteral("{{n.Leergewicht}}|{{s.Leergewicht}}|{{rsd.Leergewicht}}");
    // The mean is 12.125. The squared deviations 0.140625, 0.0625 and 0.015625 sum to 0.21875, and
    // over n - 1 = 2 that gives 0.109375. So s is about 0.3307, printed 0.331, and RSD is 0.3307 /
    // 12.125 × 100, about 2.727, printed 2.73.
    QCOMPARE(render(bodyLayout(statistics), all)->body()->toPlainText(), QStringLiteral("3|0.331|2.73"));
    // With one row, n is 1 and s and RSD print nothing.
    QCOMPARE(render(bodyLayout(statistics), current)->body()->toPlainText(), QStringLiteral("1||"));
    FixtureRows none;
    none.clear();
    const auto empty = render(bodyLayout(body), none);
    // With no rows the count is 0, the section and the sum print nothing, and one page remains.
    QCOMPARE(empty->body()->toPlainText(), QStringLiteral("0:"));
    QCOMPARE(empty->pageCount(), 1);
}

// Images come only from regular files in the layout's folder, named by a relative path without a
// link on the way. Checked where it counts: on the painted page, for Qt's text engine opens a path
// itself when the loader gives it nothing.
void TestReportRender::imagesOnlyBesideLayout_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("shown");
    QTest::newRow("beside the layout") << "logo.png" << true;
    QTest::newRow("in a folder below") << "bilder/logo.png" << true;
    // An absolute path is refused even inside the folder, and so is a file URL.
    QTest::newRow("absolute, inside the folder") << "FOLDER/logo.png" << false;
    QTest::newRow("file:// inside the folder") << "file://FOLDER/logo.png" << false;
    QTest::newRow("absolute, outside") << "TOP/outside.png" << false;
    QTest::newRow("up and out") << "../outside.png" << false;
    // Links are refused whatever they point to.
    QTest::newRow("link to a file beside it") << "link-inside.png" << false;
    QTest::newRow("link to a file outside") << "link-outside.png" << false;
    QTest::newRow("link to a folder outside") << "linked/outside.png" << false;
    // A FIFO is not a regular file, and neither is a folder.
    QTest::newRow("FIFO") << "pipe.png" << false;
    QTest::newRow("folder") << "bilder" << false;
    QTest::newRow("network") << "http://127.0.0.1:9/logo.png" << false;
    QTest::newRow("Qt resource") << ":/qt-project.org/styles/commonstyle/images/file-16.png" << false;
    QTest::newRow("missing") << "missing.png" << false;
}

void TestReportRender::imagesOnlyBesideLayout() {
    QFETCH(QString, source);
    QFETCH(bool, shown);
    QTemporaryDir dir;
    // The canonical path holds no symbolic link, so the links the test makes are the only ones on
    // the way.
    const QString top = QFileInfo(dir.path()).canonicalFilePath();
    const QString folder = top + QStringLiteral("/layouts");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/bilder")));
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(folder + QStringLiteral("/logo.png")));
    QVERIFY(red.save(folder + QStringLiteral("/bilder/logo.png")));
    QVERIFY(red.save(top + QStringLiteral("/outside.png")));
    // A link to a file beside the layout, one to a file outside, and one to the folder above.
    QVERIFY(QFile::link(folder + QStringLiteral("/logo.png"), folder + QStringLiteral("/link-inside.png")));
    QVERIFY(QFile::link(top + QStringLiteral("/outside.png"), folder + QStringLiteral("/link-outside.png")));
    QVERIFY(QFile::link(top, folder + QStringLiteral("/linked")));
    // The FIFO must be created for its case to mean anything, so mkfifo's exit code is checked.
    QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {folder + QStringLiteral("/pipe.png")}), 0);
    // The words FOLDER and TOP in a source become the layout folder and the folder holding it.
    source.replace(QStringLiteral("FOLDER"), folder).replace(QStringLiteral("TOP"), top);

    FixtureRows rows;
    const QString layoutFile = folder + QStringLiteral("/Zertifikat.qrl");
    // The layout file is only named: its folder is where images are looked up.
    const auto document =
        render(bodyLayout(QStringLiteral("<img src=\"%1\" width=\"60\" height=\"60\">").arg(source)), rows,
               layoutFile);
    // A white page image, the size the document reports for a page.
    QImage page(document->pageSize().toSize(), QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        // The painter ends at the block's close, before the pixels are read.
        QPainter painter(&page);
        document->paintPage(painter, 0);
    }
    int redPixels = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            redPixels += page.pixel(x, y) == qRgb(255, 0, 0);
    // More than 1000 pure red pixels count as the 60 × 60 image having been drawn.
    QCOMPARE(redPixels > 1000, shown);
    // Nothing in place of a refused image, not even Qt's sign for a missing one.
    if (!shown) {
        // No pixel may be darker than mid grey, so not even a sign for a missing image is painted.
        int dark = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                dark += qGray(page.pixel(x, y)) < 128;
        QCOMPARE(dark, 0);
    }
}

void TestReportRender::styleSheetsOnlyBesideLayout() {
    QTemporaryDir dir;
    // Canonical for the same reason as with the images.
    const QString top = QFileInfo(dir.path()).canonicalFilePath();
    const QString folder = top + QStringLiteral("/layouts");
    QVERIFY(QDir().mkpath(folder));
    writeFile(folder + QStringLiteral("/stil.css"), "p { color: red }");
    writeFile(top + QStringLiteral("/fremd.css"), "p { color: red }");
    // Only a relative path inside the folder loads. An absolute path inside it, a way up, and a
    // file URL do not.
    const QList<QPair<QString, bool>> cases = {
        {QStringLiteral("stil.css"), true},
        {folder + QStringLiteral("/stil.css"), false},
        {QStringLiteral("../fremd.css"), false},
        {QUrl::fromLocalFile(top + QStringLiteral("/fremd.css")).toString(), false},
    };
    for (const auto &[href, loads] : cases) {
        // The loader and the document's resource lookup must agree in each case.
        QVERIFY2(readLayoutResource(folder, QUrl(href)).has_value() == loads, qPrintable(href));
        ReportTextDocument document(folder);
        const QVariant sheet = document.resource(QTextDocument::StyleSheetResource, QUrl(href));
        QCOMPARE(sheet.toString(), loads ? QStringLiteral("p { color: red }") : QString());
    }
    // Without a layout file nothing is loaded at all.
    QVERIFY(!readLayoutResource(QString(), QUrl(QStringLiteral("stil.css"))).has_value());
}

void TestReportRender::unwritablePdf() {
    FixtureRows rows;
    const auto document = render(bodyLayout(QStringLiteral("x")), rows);
    // An unwritable path makes exportPdf return false instead of throwing.
    QVERIFY(!document->exportPdf(QStringLiteral("/nonexistent-folder/out.pdf"), QStringLiteral("x")));
}

QTEST_MAIN(TestReportRender)
#include "tst_reportrender.moc"

// A body is cut at its row section for printing in batches only where each batch, a document of
// its own, lays out as it would among the others.
void TestReportRender::bodiesThatPrintInBatches_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("batched");
    // A paragraph per row, with text before and after the section, can be cut at the section.
    QTest::newRow("paragraph per row") << "<h1>{{row_count}}</h1>\n{{#Daten}}\n<p>{{ID}}\t{{Probename}}</"
                                          "p>\n{{/Daten}}\n<hr/><p>{{avg.Feuchte}}</p>"
                                       << true;
    QTest::newRow("table per row") << "{{#Daten}}<table><tr><td>{{ID}}</td></tr></table>{{/Daten}}" << true;
    // Rows inside one table or one paragraph, or as bare text, share an element with their
    // neighbours, so such a body is printed whole.
    QTest::newRow("rows in one table")
        << "<table>{{#Daten}}<tr><td>{{ID}}</td></tr>{{/Daten}}</table>" << false;
    QTest::newRow("rows in one paragraph") << "<p>{{row_count}}:{{#Daten}} {{ID}}{{/Daten}}</p>" << false;
    QTest::newRow("rows as bare text") << "{{#Daten}}{{ID}} {{/Daten}}" << false;
    // An open paragraph, a first-row flag, two row sections or changed delimiters also keep the
    // body whole.
    QTest::newRow("paragraph left open") << "{{#Daten}}<p>{{ID}}{{/Daten}}" << false;
    QTest::newRow("first in the rows") << "{{#Daten}}<p>{{#first}}x{{/first}}{{ID}}</p>{{/Daten}}" << false;
    QTest::newRow("two row sections")
        << "{{#Daten}}<p>{{ID}}</p>{{/Daten}}{{#Daten}}<p>{{ID}}</p>{{/Daten}}" << false;
    QTest::newRow("no row section") << "<p>{{row_count}}</p>" << false;
    QTest::newRow("other delimiters") << "{{=<% %>=}}<%#Daten%><p><%ID%></p><%/Daten%>" << false;
}

void TestReportRender::bodiesThatPrintInBatches() {
    QFETCH(QString, body);
    QFETCH(bool, batched);
    // The three parts joined must give back the body unchanged.
    const std::optional<RowSectionSplit> split = splitAtRowSection(body);
    QCOMPARE(split.has_value(), batched);
    if (split)
        QCOMPARE(split->before + split->rows + split->after, body);

    // Printed in batches of two rows or whole, the report reads the same.
    FixtureRows rows;
    ReportLayout layout = bodyLayout(body);
    // The footer counts pages, so a batch that numbered its pages on its own would show up here.
    layout.footer = QStringLiteral("<p>{{page}}/{{pages}}</p>");
    const auto whole = ReportEngine::prepare(layout, QString(), rows, ReportVariables());
    const auto inBatches =
        ReportEngine::prepareForPrinting(layout, QString(), rows, ReportVariables(), ReportBatching{2, 0});
    QCOMPARE(inBatches->isBatched(), batched);
    QCOMPARE(inBatches->pageCount(), whole->pageCount());
    QCOMPARE(inBatches->plainText().simplified(), whole->plainText().simplified());
}
