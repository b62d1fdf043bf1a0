// SPDX-License-Identifier: GPL-3.0-or-later
// Spreadsheet export from the database to the closed file, as "Exportiere Messung" and
// "quarvel-admin export" do it: the archive dataset over a SQLite file made by quarvel-admin,
// read in batches and written as it is read. Each run is a fresh process, so its peak memory is
// its own; min / median / max over the runs and the machine's load are printed. The anchors
// write the same cells: python3-xlwt for .xls, python3-openpyxl in write-only mode for .xlsx.
//   bench_export [--rows N] [--runs R] [--format xls|xlsx] [--folder DIR] [--anchor-runs A]
// The database of N rows is kept in DIR (default: a folder in the temporary folder) for the next
// run of the benchmark.

#include "reports/RowSource.h"
#include "reports/SpreadsheetExport.h"
#include "store/ArchiveFilter.h"
#include "store/MeasurementStore.h"
#include "store/SqlConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

// Adds user and system CPU time of this process, whole seconds plus microseconds over 1e6; oneRun
// subtracts a reading taken at its start, so only the export's own CPU time is printed.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// ru_maxrss is the peak resident set size, counted in kilobytes on Linux, so dividing by 1024
// gives MiB.
double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    // Keeps the first three space-separated fields, the 1, 5 and 15 minute load averages; "?"
    // stands in when /proc/loadavg cannot be read.
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// For example "/tmp/b/export-1000.db" gives "Driver=QSQLITE;Database=/tmp/b/export-1000.db"; main
// passes the same string to quarvel-admin, so the generator and the export use one file.
QString connectionOf(const QString &database) {
    return QStringLiteral("Driver=QSQLITE;Database=") + database;
}

// The returned pointer points into the store, so it is only valid while that store lives; the
// filter is bound to the archive's parameters before open(), so the query runs with this date
// range.
DataSet *openArchive(MeasurementStore &store, const QString &database) {
    store.setConnectionString(connectionOf(database));
    store.openConnection();
    DataSet *archive = &store.archive();
    // Everything since 2000, as a laboratory exports its whole archive.
    ArchiveFilter filter;
    filter.from = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    filter.until = QDateTime(QDate(2100, 1, 1), QTime(0, 0));
    filter.bindTo(archive->parameters());
    archive->open();
    return archive;
}

// One export in this process: prints seconds, CPU seconds, peak MiB, file bytes and rows.
int oneRun(const QString &database, const QString &target, SpreadsheetFormat format) {
    // Timer and CPU reading start before the store exists, so connecting and running the query
    // count in the figures, not only the writing.
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuSeconds();
    MeasurementStore store;
    DataSet *archive = openArchive(store, database);
    DataSetRowSource rows(*archive, RecordScope::AllRows);
    // The sheet is named "Archiv"; an empty result is printed as -1 in the fifth field.
    const std::optional<int> written = writeSpreadsheet(rows, target, format, QStringLiteral("Archiv"));
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // Five space-separated fields: wall seconds, CPU seconds, peak MiB, file size and rows. main
    // reads them back by position, so their order must not change.
    std::printf("%.3f %.3f %.1f %lld %d\n", seconds, cpuSeconds() - cpu, peakMiB(),
                static_cast<long long>(QFileInfo(target).size()), written.value_or(-1));
    return 0;
}

// The cells the export writes, for the anchors (not timed): column kinds with their number
// formats, the captions, then the raw values, tab-separated.
int dumpCells(const QString &database, const QString &target) {
    MeasurementStore store;
    DataSet *archive = openArchive(store, database);
    DataSetRowSource rows(*archive, RecordScope::AllRows);
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(target));
    QTextStream out(&file);
    QStringList kinds;
    QStringList titles;
    // One header entry per column: a kind letter (s for String or Memo, d for DateTime, f for
    // Float, i for anything else), then ":" and the number format if there is one. A Float with
    // displayFormat "0.000" gives "f:0.000", a DateTime always gives "d:dd.mm.yyyy hh:mm:ss", and
    // a String without a format gives "s".
    for (const RowTableColumn &c : rows.columns()) {
        const char *kind = c.type == FieldType::String || c.type == FieldType::Memo ? "s"
                           : c.type == FieldType::DateTime                          ? "d"
                           : c.type == FieldType::Float                             ? "f"
                                                                                    : "i";
        const QString numberFormat =
            c.type == FieldType::DateTime ? QStringLiteral("dd.mm.yyyy hh:mm:ss") : c.displayFormat;
        kinds << QLatin1String(kind) +
                     (numberFormat.isEmpty() ? QString() : QStringLiteral(":") + numberFormat);
        titles << c.caption;
    }
    out << kinds.join('\t') << '\n' << titles.join('\t') << '\n';
    rows.forEachRow([&](const QVector<QVariant> &values) {
        QStringList cells;
        for (const QVariant &v : values) {
            // An invalid value becomes an empty cell and a string stays text; every other value is
            // written as a double with 17 significant digits, so the anchors read back the same
            // number.
            QString text = !v.isValid()                       ? QString()
                           : v.typeId() == QMetaType::QString ? v.toString()
                                                              : QString::number(v.toDouble(), 'g', 17);
            // Tabs and newlines become spaces and carriage returns are dropped, so each row stays
            // on one line with exactly one field per column.
            text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            cells << text.remove(QLatin1Char('\r'));
        }
        out << cells.join('\t') << '\n';
        return true;
    });
    return 0;
}

// Collects one figure per run; summary sorts a copy and prints min / median / max. For 3, 1, 2 at
// 3 decimals this gives "1.000 / 2.000 / 3.000"; for 1, 2, 3, 4 the median is (2 + 3) / 2 = 2.5,
// and with no values the result is "-".
struct Figures {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    QString summary(int decimals) const {
        if (values.empty())
            return QStringLiteral("-");
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        return QStringLiteral("%1 / %2 / %3")
            .arg(sorted.front(), 0, 'f', decimals)
            .arg(median, 0, 'f', decimals)
            .arg(sorted.back(), 0, 'f', decimals);
    }
};

// Runs this same executable with the given arguments, forwards its stderr and returns its trimmed
// stdout. It waits without a limit, and a failed or nonzero exit stops the whole benchmark.
QString runChild(const QStringList &arguments) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        qFatal("a run failed: %s", qPrintable(arguments.join(' ')));
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    int rows = 200000;
    int runs = 5;
    int anchorRuns = 3;
    QString formatName = QStringLiteral("xlsx");
    QString folder = QDir::temp().filePath(QStringLiteral("quarvel-bench-export"));
    const QStringList args = app.arguments();
    // Options are read in pairs, and the loop stops when no value follows an option; unknown
    // options are skipped. For example "--rows 1000 --runs 3" sets rows to 1000 and runs to 3.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString &option = args[i];
        const QString &value = args[i + 1];
        // The child modes used by runChild take the database and the target from the next two
        // arguments; in --one-run the format comes from the target path.
        if (option == QLatin1String("--one-run"))
            return oneRun(value, args.value(i + 2), spreadsheetFormatOf(args.value(i + 2)));
        if (option == QLatin1String("--dump-cells"))
            return dumpCells(value, args.value(i + 2));
        if (option == QLatin1String("--rows"))
            rows = value.toInt();
        else if (option == QLatin1String("--runs"))
            runs = value.toInt();
        else if (option == QLatin1String("--anchor-runs"))
            anchorRuns = value.toInt();
        else if (option == QLatin1String("--format"))
            formatName = value;
        else if (option == QLatin1String("--folder"))
            folder = value;
    }
    // Any format other than "xls" exports .xlsx.
    const bool xls = formatName == QLatin1String("xls");
    QDir().mkpath(folder);
    // The row count in the name keeps databases of different sizes side by side; each is generated
    // only when it is missing and is reused after that.
    const QString database = QDir(folder).filePath(QStringLiteral("export-%1.db").arg(rows));
    if (!QFileInfo::exists(database)) {
        std::printf("generating %d finished measurements in %s ...\n", rows, qPrintable(database));
        std::fflush(stdout);
        // "init" then "generate" with no active measurements; a nonzero exit of either one stops
        // the benchmark.
        if (QProcess::execute(QStringLiteral(QUARVEL_ADMIN),
                              {"init", "--connection", connectionOf(database)}) != 0 ||
            QProcess::execute(QStringLiteral(QUARVEL_ADMIN),
                              {"generate", "--finished", QString::number(rows), "--active", "0",
                               "--connection", connectionOf(database)}) != 0)
            qFatal("quarvel-admin could not make the database");
    }
    const QString target =
        QDir(folder).filePath(xls ? QStringLiteral("out.xls") : QStringLiteral("out.xlsx"));

    std::printf("export of %d archived measurements to %s, database to closed file, %d runs in fresh "
                "processes; load average before: %s\n",
                rows, xls ? ".xls" : ".xlsx", runs, qPrintable(loadAverage()));
    Figures wall, cpu, peak;
    qint64 bytes = 0;
    int written = 0;
    // bytes and written keep the last run's values; only time, CPU and peak memory are summarised
    // over the runs.
    for (int run = 0; run < runs; ++run) {
        const QStringList parts =
            runChild({QStringLiteral("--one-run"), database, target}).split(QLatin1Char(' '));
        wall.add(parts.value(0).toDouble());
        cpu.add(parts.value(1).toDouble());
        peak.add(parts.value(2).toDouble());
        bytes = parts.value(3).toLongLong();
        written = parts.value(4).toInt();
    }
    std::printf("  Quarvel        wall s %s   CPU s %s   peak RSS MiB %s   (min / median / max)\n",
                qPrintable(wall.summary(3)), qPrintable(cpu.summary(3)), qPrintable(peak.summary(1)));
    std::printf("                 %d rows written, %.1f MB\n", written, static_cast<double>(bytes) / 1e6);

    if (anchorRuns > 0) {
        // The cells file is dumped once per row count and reused, and its dumping is never timed.
        const QString cells = QDir(folder).filePath(QStringLiteral("cells-%1.tsv").arg(rows));
        if (!QFileInfo::exists(cells))
            runChild({QStringLiteral("--dump-cells"), database, cells});
        const QString script = xls ? QStringLiteral(QUARVEL_SOURCE_DIR "/bench/xlwt_same_cells.py")
                                   : QStringLiteral(QUARVEL_SOURCE_DIR "/bench/openpyxl_same_cells.py");
        Figures anchor;
        for (int run = 0; run < anchorRuns; ++run) {
            QProcess python;
            // The script gets the cells file and an output path and prints its seconds on stdout.
            // Output that is not a number stops the anchor runs and shows the script's stderr
            // instead.
            python.start(QStringLiteral("/usr/bin/python3"),
                         {script, cells, QDir(folder).filePath(xls ? "anchor.xls" : "anchor.xlsx")});
            python.waitForFinished(-1);
            bool ok = false;
            const double seconds = QString::fromUtf8(python.readAllStandardOutput()).trimmed().toDouble(&ok);
            if (!ok) {
                std::printf("  anchor did not run: %s\n", python.readAllStandardError().constData());
                break;
            }
            anchor.add(seconds);
        }
        std::printf("  %s, same cells (writing only): wall s %s\n",
                    xls ? "python3-xlwt" : "python3-openpyxl write-only", qPrintable(anchor.summary(3)));
    }
    std::printf("load average after: %s\n", qPrintable(loadAverage()));
    return 0;
}
