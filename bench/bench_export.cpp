// SPDX-License-Identifier: GPL-3.0-or-later
// Spreadsheet export: 65,535 rows x 15 columns to .xls by our own writer, side by side with
// python3-xlwt writing the same cells in the same run, and 200,000 rows to .xlsx through
// libxlsxwriter in constant-memory mode with the peak memory of the process.
//   bench_export [--xls-rows N] [--xlsx-rows N]

#include "reports/RowTable.h"
#include "reports/SpreadsheetExport.h"
#include "support/DateTimeHelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <sys/resource.h>

namespace {

// The archive's fifteen columns with their kinds and formats.
RowTable archiveTable(int rows) {
    RowTable table({{"ID", "Nr.", FieldType::Integer, "", 20},
                    {"Barcode_schale", "Bardcode Schale", FieldType::String, "", 80},
                    {"Startzeit", "Start Nassgewicht", FieldType::DateTime, "", 46},
                    {"Leergewicht", "Leergewicht", FieldType::Float, "#0.000", 63},
                    {"Wiegezeit", "Wiegezeit", FieldType::DateTime, "", 52},
                    {"Probename", "Probename", FieldType::String, "", 59},
                    {"Nassgewicht", "Nassgewicht", FieldType::Float, "#0.000", 65},
                    {"Nasszeit", "Nasszeit", FieldType::DateTime, "", 45},
                    {"Trockengewicht", "Trockengewicht", FieldType::Float, "#0.000", 80},
                    {"Trockensubstanz", "Trockensubstanz", FieldType::Float, "0.00", 86},
                    {"Trockenzeit", "Trockenzeit", FieldType::DateTime, "", 60},
                    {"Wassergehalt", "Wassergehalt", FieldType::Float, "0.00", 71},
                    {"Feuchte", "Feuchte", FieldType::Float, "0.00", 44},
                    {"Zusatzdaten1", "Zusatzdaten1", FieldType::Memo, "", 71},
                    {"Zusatzdaten2", "Zusatzdaten2", FieldType::Memo, "", 71}});
    table.reserveRows(rows);
    const QString names[] = {QStringLiteral("Käse"), QStringLiteral("Maissilage"),
                             QStringLiteral("Grünschnitt"), QStringLiteral("Erde")};
    for (int i = 0; i < rows; ++i) {
        const double start = 46000.0 + i / 50.0;
        table.appendRow({i + 1, QStringLiteral("S%1").arg(i % 2000), start, 10.0 + (i % 997) * 0.001,
                         start + 0.001, names[i % 4] + QStringLiteral(" %1").arg(i % 300),
                         40.0 + (i % 991) * 0.01, start + 0.002, 25.0 + (i % 983) * 0.01, 61.5 + (i % 13),
                         start + 1.0, 38.5 - (i % 13), 62.1 + (i % 7),
                         i % 3 ? QVariant(QStringLiteral("Charge %1").arg(i % 5000)) : QVariant(),
                         i % 4 ? QVariant() : QVariant(QStringLiteral("Bemerkung zu Probe %1").arg(i))});
    }
    return table;
}

// The same cells for the Python anchor: kinds and formats, titles, then the raw values.
void writeCells(const RowTable &table, const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QTextStream out(&file);
    QStringList kinds;
    QStringList titles;
    for (const RowTableColumn &c : table.columns()) {
        const char *kind = c.type == FieldType::String || c.type == FieldType::Memo ? "s"
                           : c.type == FieldType::DateTime                          ? "d"
                           : c.type == FieldType::Float                             ? "f"
                                                                                    : "i";
        QString format =
            c.type == FieldType::DateTime ? QStringLiteral("dd.mm.yyyy hh:mm:ss") : c.displayFormat;
        kinds << QLatin1String(kind) + (format.isEmpty() ? QString() : QStringLiteral(":") + format);
        titles << c.caption;
    }
    out << kinds.join('\t') << '\n' << titles.join('\t') << '\n';
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table.columnCount(); ++c) {
            const QVariant &v = table.value(r, c);
            cells << (!v.isValid()                       ? QString()
                      : v.typeId() == QMetaType::QString ? v.toString()
                                                         : QString::number(v.toDouble(), 'g', 17));
        }
        out << cells.join('\t') << '\n';
    }
}

// Processor time of this process (user and system) in seconds: on a busy machine it says more
// than the wall clock, so both are printed.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    int xlsRows = 65535;
    int xlsxRows = 200000;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--xls-rows"))
            xlsRows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--xlsx-rows"))
            xlsxRows = args[i + 1].toInt();
    }
    QTemporaryDir dir;

    {
        const RowTable table = archiveTable(xlsRows);
        const QString xls = dir.filePath(QStringLiteral("quarvel.xls"));
        // A warm-up run first, so both writers are measured warm.
        writeSpreadsheet(table, xls, SpreadsheetFormat::Xls, QStringLiteral("Archiv"));
        double best = 1e9;
        double bestCpu = 1e9;
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer timer;
            timer.start();
            const double cpu = cpuSeconds();
            writeSpreadsheet(table, xls, SpreadsheetFormat::Xls, QStringLiteral("Archiv"));
            best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e9);
            bestCpu = std::min(bestCpu, cpuSeconds() - cpu);
        }
        std::printf(".xls  %d rows x %d columns: %.3f s wall, %.3f s CPU (best of 3), %.1f MB\n",
                    table.rowCount(), table.columnCount(), best, bestCpu,
                    static_cast<double>(QFileInfo(xls).size()) / 1e6);

        const QString cells = dir.filePath(QStringLiteral("cells.tsv"));
        writeCells(table, cells);
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(QUARVEL_SOURCE_DIR "/bench/xlwt_same_cells.py"), cells,
                      dir.filePath(QStringLiteral("xlwt.xls"))});
        python.waitForFinished(-1);
        bool ok = false;
        const double xlwt = QString::fromUtf8(python.readAllStandardOutput()).trimmed().toDouble(&ok);
        if (ok)
            std::printf("       python3-xlwt, same cells: %.3f s  -> ours is %.1fx faster\n", xlwt,
                        xlwt / best);
        else
            std::printf("       python3-xlwt did not run: %s\n", python.readAllStandardError().constData());
    }

    {
        const RowTable table = archiveTable(xlsxRows);
        const double before = peakMiB();
        const QString xlsx = dir.filePath(QStringLiteral("quarvel.xlsx"));
        QElapsedTimer timer;
        timer.start();
        const double cpu = cpuSeconds();
        writeSpreadsheet(table, xlsx, SpreadsheetFormat::Xlsx, QStringLiteral("Archiv"));
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        std::printf(
            ".xlsx %d rows x %d columns (constant memory): %.3f s wall, %.3f s CPU, %.1f MB; peak RSS "
            "%.0f MiB (%.0f MiB with the table alone)\n",
            table.rowCount(), table.columnCount(), seconds, cpuSeconds() - cpu,
            static_cast<double>(QFileInfo(xlsx).size()) / 1e6, peakMiB(), before);
    }
    return 0;
}
