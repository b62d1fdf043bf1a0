// SPDX-License-Identifier: GPL-3.0-or-later
// Report rendering: the list layout over 10,000 rows until page 1 is painted (what the preview
// shows first), the same to a PDF file alternating with LibreOffice converting the same rendered
// HTML, and the real designer window from a keystroke in the body until its preview shows it.
// Prints figures (min / median / max over several runs, with the machine's load); asserts nothing.
//   bench_reports [--rows N] [--runs N] [--no-libreoffice]
#include "bench/PaintCounter.h"
#include "reports/ReportDocument.h"
#include "reports/ReportEngine.h"
#include "reports/ReportLayout.h"
#include "reports/ReportRows.h"
#include "reports/ReportTemplate.h"
#include "reports/RowTable.h"
#include "reports/ui/ReportDesigner.h"
#include "reports/ui/ReportPageView.h"
#include "store/FieldFormats.h"
#include "store/MeasurementStore.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <sys/resource.h>
#include <vector>

namespace {

// Returns the process's high-water resident size from getrusage, which Linux gives in kilobytes,
// so the figure printed at 164 covers everything the process has held up to that point, not just
// the current use.
long peakMemoryKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Renders page index 0 at 96 pixels per inch into a throwaway image, so only the time spent
// matters: a page W document units wide becomes W / kUnitsPerInch inches, times 96 pixels.
void paintFirstPage(const ReportDocument &document) {
    const double scale = 96.0 / ReportDocument::kUnitsPerInch;
    QImage page((document.pageSize() * scale).toSize(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.scale(scale, scale);
    document.paintPage(painter, 0);
}

// "min / median / max" of some runs in ms.
QString spread(std::vector<double> ms) {
    // An empty list gives text instead of indexing into an empty vector.
    if (ms.empty())
        return QStringLiteral("no runs");
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    // The vector is a copy, so sorting it leaves the caller's order alone; for an even count the
    // two middle values are averaged, e.g. {3, 5, 8, 10} gives (5 + 8) / 2 = 6.5.
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    return QStringLiteral("min %1 / median %2 / max %3 ms")
        .arg(ms.front(), 0, 'f', 1)
        .arg(median, 0, 'f', 1)
        .arg(ms.back(), 0, 'f', 1);
}

// Same median as in spread, but 0 for no runs, which the ratio at 239 checks before dividing.
double median(std::vector<double> ms) {
    if (ms.empty())
        return 0;
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    return n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
}

// The machine's load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
QString machineLoad() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    // The file holds more fields after the three averages; only the first three space-separated
    // ones are kept.
    const QStringList parts = QString::fromLatin1(file.readAll()).split(QLatin1Char(' '));
    return parts.mid(0, 3).join(QLatin1Char(' '));
}

} // namespace

// The steps run in a fixed order: fill a database, read it into a row table, time the list on
// screen and to PDF, then the batched and external PDF runs, the LibreOffice comparison, and last
// the designer window.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    int rows = 10000;
    int runs = 7;
    bool libreoffice = true;
    const QStringList args = app.arguments();
    // A flag with no value after it is ignored; --runs is held at 1 or more so both timing loops
    // run at least once, while --rows is passed on unchecked.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            rows = args[++i].toInt();
        else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--no-libreoffice"))
            libreoffice = false;
    }
    // The layout is looked up in a layouts folder beside the executable, so the benchmark depends
    // on being run from its build location.
    const QString layoutPath = QCoreApplication::applicationDirPath() + QStringLiteral("/layouts/Liste.qrl");
    const ReportLayout layout = readReportLayoutFile(layoutPath);
    std::printf("machine load at the start (1, 5, 15 min): %s\n", qPrintable(machineLoad()));
    // A real archive: quarvel-admin fills a SQLite file, the archive dataset reads it.
    QTemporaryDir dir;
    const QString connection =
        QStringLiteral("Driver=QSQLITE;Database=") + dir.filePath(QStringLiteral("m.db"));
    // QProcess::execute blocks until quarvel-admin exits, so the database is complete before the
    // store opens it; exit codes are not checked.
    QProcess::execute(QStringLiteral(QUARVEL_ADMIN),
                      {QStringLiteral("init"), QStringLiteral("--connection"), connection});
    QProcess::execute(QStringLiteral(QUARVEL_ADMIN),
                      {QStringLiteral("generate"), QStringLiteral("--finished"), QString::number(rows),
                       QStringLiteral("--active"), QStringLiteral("0"), QStringLiteral("--connection"),
                       connection});
    MeasurementStore store;
    store.setConnectionString(connection);
    store.openConnection();
    DataSet *archive = &store.archive();
    // All six archive parameters are given wide bounds and wildcard patterns before open(), so the
    // dataset covers the generated rows.
    archive->parameters().setValue(0, QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    archive->parameters().setValue(1, QDateTime(QDate(9999, 1, 1), QTime(0, 0)));
    archive->parameters().setValue(2, 0);
    archive->parameters().setValue(3, std::numeric_limits<int>::max());
    archive->parameters().setValue(4, QStringLiteral("%"));
    archive->parameters().setValue(5, QStringLiteral("%"));
    archive->open();

    QElapsedTimer reading;
    reading.start();
    // Reading into the row table is timed on its own, so the rendering figures below exclude
    // database access.
    const std::optional<RowTable> table = buildRowTable(*archive, RecordScope::AllRows);
    const qint64 tableMs = reading.elapsed();
    // The optional is dereferenced without a check, so a failed read is not reported here.
    const RowTableReportRows data(*table);
    std::printf("archive read to its end into the row table: %lld ms (%d rows)\n",
                static_cast<long long>(tableMs), data.rowCount());

    QElapsedTimer timer;
    timer.start();
    auto document = ReportEngine::prepare(layout, layoutPath, data);
    const qint64 prepared = timer.elapsed();
    paintFirstPage(*document);
    // The timer was not restarted after prepare, so firstPage includes preparation: it is the time
    // until page 1 is painted.
    const qint64 firstPage = timer.elapsed();
    QElapsedTimer again;
    // A second paint of the same page shows the cost once layout is done.
    again.start();
    paintFirstPage(*document);
    std::printf("  page 1 painted again: %lld ms\n", static_cast<long long>(again.elapsed()));
    again.restart();
    {
        // Page index 100 goes into a small unscaled image; the inner scope ends the painter before
        // the image is destroyed.
        QImage page(100, 100, QImage::Format_RGB32);
        QPainter painter(&page);
        document->paintPage(painter, 100);
    }
    std::printf("  page 101 painted into a small image: %lld ms\n", static_cast<long long>(again.elapsed()));
    std::printf("list layout, %d rows: rendered and laid out %lld ms, page 1 painted %lld ms (goal <= 1000), "
                "%d pages\n",
                rows, static_cast<long long>(prepared), static_cast<long long>(firstPage),
                document->pageCount());

    timer.restart();
    // A fresh document, so the PDF time includes rendering and layout; it is kept alive because
    // its HTML feeds the LibreOffice comparison at 207.
    auto pdfDocument = ReportEngine::prepare(layout, layoutPath, data);
    pdfDocument->exportPdf(dir.filePath(QStringLiteral("list.pdf")), QStringLiteral("list"));
    const qint64 pdf = timer.elapsed();
    std::printf("list layout, %d rows to PDF: %lld ms (goal <= 3000), %lld bytes\n", rows,
                static_cast<long long>(pdf), static_cast<long long>(QFile(dir.filePath("list.pdf")).size()));
    std::printf("peak memory: %ld MB\n", peakMemoryKb() / 1024);

    // The way a printed list goes: rows laid out and painted a batch at a time after a counting
    // pass; in this process (time) and as quarvel-admin prints it (its own peak memory).
    timer.restart();
    // Printing with batching takes the layout variables of the moment and the default batch
    // settings; the document is freed at 175 before the external run so its memory is gone.
    auto batchedDocument = ReportEngine::prepareForPrinting(layout, layoutPath, data,
                                                            reportVariablesNow(layoutPath), ReportBatching());
    batchedDocument->exportPdf(dir.filePath(QStringLiteral("batched.pdf")), QStringLiteral("list"));
    std::printf("list layout, %d rows to PDF in batches of %d: %lld ms, %d pages\n", rows,
                ReportBatching::kDefaultBatchRows, static_cast<long long>(timer.elapsed()),
                batchedDocument->pageCount());
    batchedDocument.reset();
    // GNU time reports the command's own peak memory.
    const QString time = QStringLiteral("/usr/bin/time");
    // GNU time writes its -f line to stderr after the command ends, so the last non-empty stderr
    // line at 191 is the peak figure.
    if (!QFileInfo(time).isExecutable()) {
        std::printf("quarvel-admin report --pdf: /usr/bin/time is not installed, no figure\n");
    } else {
        QProcess admin;
        timer.restart();
        admin.start(time, {QStringLiteral("-f"), QStringLiteral("peak %M kB"), QStringLiteral(QUARVEL_ADMIN),
                           QStringLiteral("report"), QStringLiteral("--layout"), layoutPath,
                           QStringLiteral("--pdf"), dir.filePath(QStringLiteral("admin.pdf")),
                           QStringLiteral("--connection"), connection});
        // No timeout: a hung quarvel-admin stops the benchmark here.
        admin.waitForFinished(-1);
        const qint64 adminMs = timer.elapsed();
        const QStringList lines =
            QString::fromUtf8(admin.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString peak = lines.isEmpty() ? QString() : lines.last();
        std::printf("quarvel-admin report --pdf, %d rows: %lld ms (exit %d), %s\n", rows,
                    static_cast<long long>(adminMs), admin.exitCode(), qPrintable(peak));
    }

    // Quarvel and LibreOffice alternately, so that both see the same machine: the same rendered
    // HTML to PDF, each run a whole conversion (Quarvel: render, lay out, write; LibreOffice: a
    // process converting the file).
    const QString office =
        libreoffice ? QStandardPaths::findExecutable(QStringLiteral("libreoffice")) : QString();
    // The message appears only when the comparison was asked for and no executable was found.
    if (libreoffice && office.isEmpty())
        std::printf("libreoffice: not installed, no comparison\n");
    if (!office.isEmpty()) {
        const QString html = dir.filePath(QStringLiteral("list.html"));
        QFile file(html);
        file.open(QIODevice::WriteOnly);
        // One HTML file from page 0's header, the whole body and page 0's footer, so LibreOffice
        // converts the same content the Quarvel run renders.
        file.write(QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>%1%2%3</body></html>")
                       .arg(pdfDocument->headerHtml(0), pdfDocument->bodyHtml(), pdfDocument->footerHtml(0))
                       .toUtf8());
        file.close();
        std::vector<double> ours;
        std::vector<double> theirs;
        int failures = 0;
        std::printf("machine load before the comparison: %s\n", qPrintable(machineLoad()));
        // Each run times Quarvel then LibreOffice right after, so both see roughly the same
        // machine load.
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer clock;
            clock.start();
            {
                // The inner scope destroys the document before the clock is read, so teardown is
                // part of each Quarvel run.
                auto converted = ReportEngine::prepare(layout, layoutPath, data);
                converted->exportPdf(dir.filePath(QStringLiteral("ours.pdf")), QStringLiteral("list"));
            }
            ours.push_back(clock.nsecsElapsed() / 1e6);
            QProcess process;
            process.setWorkingDirectory(dir.path());
            clock.restart();
            // A user profile inside the temporary folder keeps LibreOffice off the user's own
            // profile; the output is named after the input, hence lo/list.pdf at 232.
            process.start(
                office, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath("lo-profile"),
                         QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                         QStringLiteral("--outdir"), dir.filePath(QStringLiteral("lo")), html});
            process.waitForFinished(-1);
            theirs.push_back(clock.nsecsElapsed() / 1e6);
            if (process.exitCode() != 0 || !QFileInfo::exists(dir.filePath(QStringLiteral("lo/list.pdf"))))
                ++failures;
        }
        std::printf("list layout, %d rows to PDF, %d alternating runs each:\n", rows, runs);
        std::printf("  Quarvel:                                      %s\n", qPrintable(spread(ours)));
        std::printf("  libreoffice --headless --convert-to pdf (same HTML): %s (%d failed)\n",
                    qPrintable(spread(theirs)), failures);
        // The ratio is LibreOffice's median over Quarvel's, e.g. 900 ms over 300 ms prints 3.00x.
        std::printf("  Quarvel is %.2fx faster by the medians (goal >= 3x)\n",
                    median(ours) > 0 ? median(theirs) / median(ours) : 0.0);
        std::printf("machine load after the comparison: %s\n", qPrintable(machineLoad()));
    }

    // The designer as the user has it: the window shown, a key typed into the body in the row
    // section (so that every row of page 1 changes), measured until the preview has painted the
    // new page 1, the designer's delay before it renders included.
    ReportEngine engine;
    engine.setLayout(layout, layoutPath);
    ReportDesigner designer(engine, data, QStringLiteral("Layout|*.qrl"));
    designer.show();
    // If the window never appears, the benchmark ends with success and no designer figure.
    if (!QTest::qWaitForWindowExposed(&designer)) {
        std::printf("designer: the window was not shown, no figure\n");
        return 0;
    }
    auto *pageView = designer.findChild<ReportPageView *>();
    // The paint counter on the preview's page view is what tells when the new page has reached the
    // screen.
    PaintCounter paints(pageView);
    // Lets the first preview render and paint before any key is timed.
    QTest::qWait(200);
    QPlainTextEdit *body = designer.editor(1);
    // The cursor goes just before the placeholder so each typed letter lands in the row section
    // and every row of page 1 changes.
    const int at = body->toPlainText().indexOf(QLatin1String("{{Probename}}"));
    if (at < 0) {
        std::printf("designer: the list's body has no {{Probename}}, no figure\n");
        return 0;
    }
    QTextCursor cursor = body->textCursor();
    cursor.setPosition(at);
    body->setTextCursor(cursor);
    body->setFocus();
    std::vector<double> keystrokes;
    int unseen = 0;
    // Letters no generated sample name holds, so that page 1 is seen to show them.
    const QString typed = QStringLiteral("Xyq");
    // 2 * runs + 6 keystrokes, e.g. 20 for the default 7 runs, cycling X, y, q.
    for (int i = 0; i < 2 * runs + 6; ++i) {
        const QChar key = typed.at(i % typed.size());
        const ReportDocument *before = designer.previewDocument();
        const int paintsBefore = paints.count;
        QElapsedTimer clock;
        clock.start();
        // Key_unknown with a text payload makes the editor insert the character without depending
        // on a key code.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(key));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(key));
        QCoreApplication::sendEvent(body, &press);
        QCoreApplication::sendEvent(body, &release);
        // Shown: a new preview document, and the page view painted after it came.
        int paintsAtNewDocument = -1;
        // Polls for up to 5 s: first for a preview document pointer differing from the one before
        // the key, then for the paint count to rise above its value before the key.
        while (clock.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (paintsAtNewDocument < 0 && designer.previewDocument() != before)
                paintsAtNewDocument = paintsBefore;
            if (paintsAtNewDocument >= 0 && paints.count > paintsAtNewDocument)
                break;
        }
        const double ms = clock.nsecsElapsed() / 1e6;
        // A keystroke not shown in time is counted and left out of the figures.
        if (paintsAtNewDocument < 0 || paints.count <= paintsAtNewDocument) {
            ++unseen;
            continue;
        }
        keystrokes.push_back(ms);
        // A short pause so the next key does not land while the previous preview is still being
        // handled.
        QTest::qWait(20);
    }
    // Typing advances the cursor, so after at least two full cycles the body holds XyqXyq; its
    // absence means the edits never reached the preview document.
    const bool changed = designer.previewDocument() &&
                         designer.previewDocument()->body()->toPlainText().contains(typed + typed);
    std::printf("designer, key typed in the body's rows until the preview shows page 1, %d rows, "
                "%zu keystrokes: %s (the %d ms delay included; goal <= 150)%s%s\n",
                std::min(ReportDesigner::kPreviewRows, data.rowCount()), keystrokes.size(),
                qPrintable(spread(keystrokes)), ReportDesigner::kPreviewDelayMs,
                unseen ? qPrintable(QStringLiteral("; %1 not shown within 5 s").arg(unseen)) : "",
                changed ? "" : "; page 1 did NOT change");
    std::printf("machine load at the end: %s\n", qPrintable(machineLoad()));
    return 0;
}
