// SPDX-License-Identifier: GPL-3.0-or-later
// Report rendering: the list layout over 10,000 rows until page 1 is painted (what the preview
// shows first), the same to a PDF file beside LibreOffice converting the same rendered HTML, and
// the designer's preview after a keystroke over 200 rows. Prints figures; asserts nothing.
//   bench_reports [--rows N] [--no-libreoffice]
#include "reports/ReportDocument.h"
#include "reports/ReportEngine.h"
#include "reports/ReportLayout.h"
#include "reports/ReportRows.h"
#include "reports/ReportTemplate.h"
#include "reports/RowTable.h"
#include "store/FieldFormats.h"
#include "store/MeasurementStore.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <limits>
#include <sys/resource.h>

namespace {

long peakMemoryKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void paintFirstPage(const ReportDocument &document) {
    const double scale = 96.0 / ReportDocument::kUnitsPerInch;
    QImage page((document.pageSize() * scale).toSize(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.scale(scale, scale);
    document.paintPage(painter, 0);
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    int rows = 10000;
    bool libreoffice = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            rows = args[++i].toInt();
        else if (args[i] == QLatin1String("--no-libreoffice"))
            libreoffice = false;
    }
    const QString layoutPath = QCoreApplication::applicationDirPath() + QStringLiteral("/layouts/Liste.qrl");
    const ReportLayout layout = readReportLayoutFile(layoutPath);
    // A real archive: quarvel-admin fills a SQLite file, the archive dataset reads it.
    QTemporaryDir dir;
    const QString connection =
        QStringLiteral("Driver=QSQLITE;Database=") + dir.filePath(QStringLiteral("m.db"));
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
    archive->parameters().setValue(0, QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    archive->parameters().setValue(1, QDateTime(QDate(9999, 1, 1), QTime(0, 0)));
    archive->parameters().setValue(2, 0);
    archive->parameters().setValue(3, std::numeric_limits<int>::max());
    archive->parameters().setValue(4, QStringLiteral("%"));
    archive->parameters().setValue(5, QStringLiteral("%"));
    archive->open();

    QElapsedTimer reading;
    reading.start();
    const std::optional<RowTable> table = buildRowTable(*archive, RecordScope::AllRows);
    const qint64 tableMs = reading.elapsed();
    const RowTableReportRows data(*table);
    std::printf("archive read to its end into the row table: %lld ms (%d rows)\n",
                static_cast<long long>(tableMs), data.rowCount());

    QElapsedTimer timer;
    timer.start();
    auto document = ReportEngine::prepare(layout, layoutPath, data);
    const qint64 prepared = timer.elapsed();
    paintFirstPage(*document);
    const qint64 firstPage = timer.elapsed();
    QElapsedTimer again;
    again.start();
    paintFirstPage(*document);
    std::printf("  page 1 painted again: %lld ms\n", static_cast<long long>(again.elapsed()));
    again.restart();
    {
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
    auto pdfDocument = ReportEngine::prepare(layout, layoutPath, data);
    pdfDocument->exportPdf(dir.filePath(QStringLiteral("list.pdf")), QStringLiteral("list"));
    const qint64 pdf = timer.elapsed();
    std::printf("list layout, %d rows to PDF: %lld ms (goal <= 3000), %lld bytes\n", rows,
                static_cast<long long>(pdf), static_cast<long long>(QFile(dir.filePath("list.pdf")).size()));
    std::printf("peak memory: %ld MB\n", peakMemoryKb() / 1024);

    // The way a printed list goes: rows laid out and painted a batch at a time after a counting
    // pass; in this process (time) and as quarvel-admin prints it (its own peak memory).
    timer.restart();
    auto batchedDocument = ReportEngine::prepareForPrinting(layout, layoutPath, data,
                                                            reportVariablesNow(layoutPath), ReportBatching());
    batchedDocument->exportPdf(dir.filePath(QStringLiteral("batched.pdf")), QStringLiteral("list"));
    std::printf("list layout, %d rows to PDF in batches of %d: %lld ms, %d pages\n", rows,
                ReportBatching::kDefaultBatchRows, static_cast<long long>(timer.elapsed()),
                batchedDocument->pageCount());
    batchedDocument.reset();
    // GNU time reports the command's own peak memory.
    const QString time = QStringLiteral("/usr/bin/time");
    if (!QFileInfo(time).isExecutable()) {
        std::printf("quarvel-admin report --pdf: /usr/bin/time is not installed, no figure\n");
    } else {
        QProcess admin;
        timer.restart();
        admin.start(time, {QStringLiteral("-f"), QStringLiteral("peak %M kB"), QStringLiteral(QUARVEL_ADMIN),
                           QStringLiteral("report"), QStringLiteral("--layout"), layoutPath,
                           QStringLiteral("--pdf"), dir.filePath(QStringLiteral("admin.pdf")),
                           QStringLiteral("--connection"), connection});
        admin.waitForFinished(-1);
        const qint64 adminMs = timer.elapsed();
        const QStringList lines =
            QString::fromUtf8(admin.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString peak = lines.isEmpty() ? QString() : lines.last();
        std::printf("quarvel-admin report --pdf, %d rows: %lld ms (exit %d), %s\n", rows,
                    static_cast<long long>(adminMs), admin.exitCode(), qPrintable(peak));
    }

    if (libreoffice) {
        const QString office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
        if (office.isEmpty()) {
            std::printf("libreoffice: not installed, no comparison\n");
        } else {
            const QString html = dir.filePath(QStringLiteral("list.html"));
            QFile file(html);
            file.open(QIODevice::WriteOnly);
            file.write(
                QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>%1%2%3</body></html>")
                    .arg(pdfDocument->headerHtml(0), pdfDocument->bodyHtml(), pdfDocument->footerHtml(0))
                    .toUtf8());
            file.close();
            QProcess process;
            process.setWorkingDirectory(dir.path());
            timer.restart();
            process.start(
                office, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath("lo-profile"),
                         QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                         QStringLiteral("--outdir"), dir.filePath(QStringLiteral("lo")), html});
            process.waitForFinished(-1);
            const qint64 lo = timer.elapsed();
            std::printf("libreoffice --headless --convert-to pdf on the same HTML: %lld ms (exit %d); "
                        "Quarvel is %.1fx faster (goal >= 3x)\n",
                        static_cast<long long>(lo), process.exitCode(),
                        pdf > 0 ? double(lo) / double(pdf) : 0.0);
        }
    }

    // The designer: a keystroke re-checks and re-renders the body over 200 rows and paints page 1.
    RowTable first200(table->columns());
    for (int r = 0; r < std::min(200, table->rowCount()); ++r) {
        QVector<QVariant> values;
        for (int c = 0; c < table->columnCount(); ++c)
            values.append(table->value(r, c));
        first200.appendRow(values);
    }
    const RowTableReportRows small(first200);
    ReportLayout edited = layout;
    const QSet<QString> names = knownTemplateNames(small);
    double worst = 0;
    double total = 0;
    const int keystrokes = 20;
    for (int i = 0; i < keystrokes; ++i) {
        edited.body.insert(edited.body.indexOf(QLatin1String("</table>")), QLatin1Char('x'));
        QElapsedTimer keystroke;
        keystroke.start();
        checkTemplate(edited.body, names);
        auto preview = ReportEngine::prepare(edited, layoutPath, small);
        paintFirstPage(*preview);
        const double ms = keystroke.nsecsElapsed() / 1e6;
        worst = std::max(worst, ms);
        total += ms;
    }
    std::printf("designer preview after a keystroke, 200 rows: mean %.1f ms, worst %.1f ms (goal <= 150)\n",
                total / keystrokes, worst);
    return 0;
}
