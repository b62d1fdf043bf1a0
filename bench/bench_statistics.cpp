// SPDX-License-Identifier: GPL-3.0-or-later
// The archive's statistics: the summary of the three results over "since 2000" (every finished
// measurement, as the archive's filter selects them after a search by name or number), computed
// by the database, and a control chart of 10,000 points built and drawn offscreen.
//
//   bench_statistics --connection "Driver=QSQLITE;Database=/tmp/m.db" [--runs N]
//
// The database is filled beforehand (bench/run-bench.sh: quarvel-admin generate). The first
// summary after opening is reported apart (cold: pages not yet in the cache), then N warm runs.
#include "app/ControlChart.h"
#include "bench/BenchFigures.h"
#include "store/ArchiveStatistics.h"
#include "store/DataSet.h"
#include "store/SqlConnection.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QPainter>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <cstdio>

namespace {

double millisecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

ArchiveFilter sinceTwoThousand() {
    ArchiveFilter filter;
    filter.from = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    filter.until = QDateTime(QDate(9999, 12, 30), QTime(23, 59, 59, 999));
    return filter;
}

void printPlan(const QSqlDatabase &database) {
    QSqlQuery plan(database);
    const QString text = database.driverName() == QLatin1String("QSQLITE")
                             ? QStringLiteral("EXPLAIN QUERY PLAN ")
                             : QStringLiteral("EXPLAIN ");
    // On SQLite the summary uses the program's own aggregate function (the benchmark's table has no
    // ID outside the filter's range, so the query compares no ID).
    const bool sqlite = database.driverName() == QLatin1String("QSQLITE");
    QueryParameters parameters;
    parameters.parse(sqlite ? sqliteSummaryCommandText(sinceTwoThousand(), true)
                            : archiveSummaryCommandText(database.driverName(), sinceTwoThousand()));
    QString sql = parameters.positionalText();
    // The plan of the shape, with the filter's values written in.
    const QStringList values{QStringLiteral("'2000-01-01 00:00:00.000'"),
                             QStringLiteral("'9999-12-30 23:59:59.999'"),
                             QStringLiteral("0"),
                             QStringLiteral("999999999"),
                             QStringLiteral("'%'"),
                             QStringLiteral("'%'"),
                             QStringLiteral("'%'")};
    for (int i = 0; i < parameters.count(); ++i)
        sql.replace(sql.indexOf(QLatin1Char('?')), 1, values.at(i % values.size()));
    if (!plan.exec(text + sql))
        return;
    std::printf("  query plan:\n");
    while (plan.next())
        std::printf("    %s\n", qPrintable(plan.value(plan.record().count() - 1).toString()));
}

} // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString connectionString;
    int runs = 10;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--connection"))
            connectionString = args[i + 1];
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
    }
    if (connectionString.isEmpty()) {
        std::fprintf(stderr, "usage: bench_statistics --connection TEXT [--runs N]\n");
        return 2;
    }

    SqlConnection connection;
    connection.setConnectionString(connectionString);
    connection.open();
    const QSqlDatabase database = connection.database();
    const ArchiveFilter filter = sinceTwoThousand();
    std::printf("archive statistics on %s\n", qPrintable(connection.describe()));
    printMachineLoad("before");

    auto start = SteadyClock::now();
    ArchiveSummary summary = readArchiveSummary(database, filter);
    const double cold = millisecondsSince(start);
    std::printf("  rows of the filter: %lld; dry matter mean %.3f, s %.3f\n",
                static_cast<long long>(summary.rows),
                summary.of(StatisticsResult::DryMatter).mean.value_or(0),
                summary.of(StatisticsResult::DryMatter).standardDeviation.value_or(0));
    printRuns("summary since 2000, first after opening", {cold}, "ms", "<= 300 ms");
    std::vector<double> warm;
    std::vector<double> warmCpu;
    for (int i = 0; i < runs; ++i) {
        start = SteadyClock::now();
        const double cpuBefore = processCpuMilliseconds();
        summary = readArchiveSummary(database, filter);
        warm.push_back(millisecondsSince(start));
        warmCpu.push_back(processCpuMilliseconds() - cpuBefore);
    }
    printRuns("summary since 2000, warm", warm, "ms", "<= 300 ms");
    printRuns("summary since 2000, warm, CPU time", warmCpu, "ms");
    printPlan(database);

    // 10,000 points of a result over a year and a half, built and drawn as the window and the
    // PNG export draw them.
    ChartData data;
    data.resultCaption = QStringLiteral("Trockensubstanz");
    const QDateTime first(QDate(2025, 1, 1), QTime(8, 0));
    for (int i = 0; i < 10000; ++i)
        data.points.push_back(
            {first.addSecs(i * 4800LL), 87.0 + std::sin(i * 0.37) * 0.6 + (i % 997 == 0 ? 3 : 0), i});
    double sum = 0;
    double squares = 0;
    double low = data.points.front().value;
    double high = low;
    for (const ResultPoint &point : data.points) {
        sum += point.value - data.points.front().value;
        squares += (point.value - data.points.front().value) * (point.value - data.points.front().value);
        low = std::min(low, point.value);
        high = std::max(high, point.value);
    }
    data.statistics = statisticsFromShiftedSums(StatisticsResult::DryMatter, 10000, data.points.front().value,
                                                sum, squares, low, high);
    ChartTexts texts;
    texts.title = QStringLiteral("%1 (n = %2)");
    std::vector<double> built;
    std::vector<double> drawn;
    for (int i = 0; i < runs; ++i) {
        start = SteadyClock::now();
        QChartView view;
        view.setRenderHint(QPainter::Antialiasing);
        view.setChart(buildControlChart(data, texts));
        built.push_back(millisecondsSince(start));
        view.resize(kChartImageSize);
        start = SteadyClock::now();
        const QImage image = view.grab().toImage();
        drawn.push_back(millisecondsSince(start));
        if (image.isNull())
            return 1;
    }
    printRuns("control chart of 10,000 points, built", built, "ms");
    printRuns("control chart of 10,000 points, drawn 1200x750", drawn, "ms", "<= 200 ms");
    printMachineLoad("after");
    return 0;
}
