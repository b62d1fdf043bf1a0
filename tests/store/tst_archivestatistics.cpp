// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ArchiveStatistics.h"
#include "store/SummaryLine.h"
#include "support/DateTimeHelpers.h"
#include "tests/common/TestSupport.h"
#include "tests/store/StoreFixture.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>

// The archive's statistics as the database computes them, against the same figures computed
// independently: by the sqlite3 shell on the SQLite file, by a query of the test's own
// connection on PostgreSQL, each in two passes (mean first, then the squared deviations).
class TestArchiveStatistics : public QObject {
    Q_OBJECT

public:
    // Holds the backend so that `independently` can choose between the sqlite3 shell and a query
    // on the test's own connection, and builds the test database for that same backend.
    explicit TestArchiveStatistics(Backend backend)
        : _backend(backend)
        , _database(backend) {}

private:
    // Figures from the hand-written SQL for one result column. When fewer than two values pass,
    // the variance cell comes back empty, so `s` stays unset; with no values, the mean, minimum
    // and maximum read as 0 from empty cells.
    struct Expected {
        qint64 count = 0;
        double mean = 0;
        std::optional<double> s;
        double minimum = 0;
        double maximum = 0;
    };

    Backend _backend;
    TestDatabase _database;
    // Given to the admin tool as QUARVEL_HOME. `initTestCase` copies the language file into it.
    QTemporaryDir _home;
    // Base start time of the fixture. Each row starts `dayOffset` days later, so offsets 0 to 4
    // fall before 2026-03-09, the "first week" bound, while offsets 8 to 10 fall after it.
    QDateTime _day = QDateTime(QDate(2026, 3, 2), QTime(8, 0));
    // ID of the Hafer row. Filtering from this ID leaves only that finished row, because the one
    // row inserted after it has status 2.
    int _singleId = 0;

    // Inserts one row whose barcode is S plus the row count plus one, so barcodes stay distinct
    // while no row is deleted. Empty and wet weight are fixed; the dry weight is derived from
    // dryMatter. Returns the new ID. The default status of 4 passes the `Status >= 4` conditions
    // below.
    int insertFinished(const QString &name, double water, const QVariant &dampness, double dryMatter,
                       int dayOffset, int status = 4) {
        return _database.insert({{"Barcode_schale", QStringLiteral("S%1").arg(_database.count() + 1)},
                                 {"Probename", name},
                                 {"Startzeit", daysFromDateTime(_day.addDays(dayOffset))},
                                 {"Leergewicht", 10.0},
                                 {"Nassgewicht", 20.0},
                                 {"Trockengewicht", 10.0 + dryMatter / 10.0},
                                 {"Wassergehalt", water},
                                 {"Feuchte", dampness},
                                 {"Trockensubstanz", dryMatter},
                                 {"Status", status}});
    }

    // The condition each case states by hand, for the independent computation.
    static QString handWrittenCondition(const QString &caseName, int singleId) {
        // These conditions must select the same rows as `filterOf` gives the library for each case
        // name. Any unknown name falls through to the "no row" condition.
        if (caseName == QLatin1String("every row"))
            return QStringLiteral("Status >= 4");
        if (caseName == QLatin1String("one sample name"))
            return QStringLiteral("Status >= 4 AND Probename LIKE 'Weizen%'");
        if (caseName == QLatin1String("one row"))
            return QStringLiteral("Status >= 4 AND ID = %1").arg(singleId);
        if (caseName == QLatin1String("first week"))
            return QStringLiteral("Status >= 4 AND Startzeit < '2026-03-09'");
        return QStringLiteral("Status >= 4 AND Probename = 'nothing of the kind'");
    }

    // Computes the figures in two passes. CTE `f` keeps the column's non-null values under the
    // condition, `m` holds their mean, and the variance divides the summed squared deviations by n
    // − 1. For example, 12.31 and 12.45 have mean 12.38 and variance (0.0049 + 0.0049) / 1 =
    // 0.0098.
    Expected independently(const QString &column, const QString &condition) {
        const QString sql =
            QStringLiteral("WITH f AS (SELECT %1 AS x FROM Measurement WHERE %2 AND %1 IS NOT NULL), "
                           "m AS (SELECT avg(x) AS a FROM f) "
                           "SELECT count(x), avg(x), sum((x - a) * (x - a)) / (count(x) - 1), min(x), max(x) "
                           "FROM f CROSS JOIN m")
                .arg(column, condition);
        QStringList cells;
        if (_backend == Backend::Sqlite) {
            QProcess shell;
            shell.start(QStringLiteral("sqlite3"),
                        {QStringLiteral("-separator"), QStringLiteral("|"), _database.path(), sql + ';'});
            // qFatal stops the whole run when sqlite3 cannot be started, takes longer than 30 s or
            // exits with an error. No case is compared without its expected figures.
            if (!shell.waitForFinished(30000) || shell.exitCode() != 0)
                qFatal("sqlite3: %s", shell.readAllStandardError().constData());
            // The shell prints one line of five cells separated by '|'. A NULL prints as nothing
            // between separators, so an empty variance stays in the third place.
            cells = QString::fromUtf8(shell.readAllStandardOutput()).trimmed().split(QLatin1Char('|'));
        } else {
            QSqlQuery query(_database.db());
            // NULLIF keeps the division of one value by zero an empty variance, as in SQLite.
            QString postgresSql = sql;
            // The replace depends on the exact text "(count(x) - 1)" in the query above, so
            // editing that text silently drops the NULLIF.
            postgresSql.replace(QStringLiteral("(count(x) - 1)"), QStringLiteral("NULLIF(count(x) - 1, 0)"));
            if (!query.exec(postgresSql) || !query.next())
                qFatal("psql check: %s", qPrintable(query.lastError().text()));
            // NULL becomes an empty string, the same as the shell's output, so the parsing below
            // serves both backends.
            for (int i = 0; i < 5; ++i)
                cells << (query.value(i).isNull() ? QString() : query.value(i).toString());
        }
        Expected expected;
        expected.count = cells.value(0).toLongLong();
        expected.mean = cells.value(1).toDouble();
        // An empty cell means count below two: there is no variance, so no square root is taken.
        if (!cells.value(2).isEmpty())
            expected.s = std::sqrt(cells.value(2).toDouble());
        expected.minimum = cells.value(3).toDouble();
        expected.maximum = cells.value(4).toDouble();
        return expected;
    }

    // Starts from a range from 2000 to 2100 that holds every fixture row. Each case then narrows
    // exactly one field, matching `handWrittenCondition`; "every row" keeps the range as it is.
    ArchiveFilter filterOf(const QString &caseName) const {
        ArchiveFilter filter;
        filter.from = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
        filter.until = QDateTime(QDate(2100, 1, 1), QTime(0, 0));
        if (caseName == QLatin1String("one sample name"))
            filter.namePattern = QStringLiteral("Weizen%");
        else if (caseName == QLatin1String("one row"))
            filter.idFrom = _singleId;
        else if (caseName == QLatin1String("first week"))
            filter.until = QDateTime(QDate(2026, 3, 8), QTime(23, 59, 59, 999));
        else if (caseName == QLatin1String("no row"))
            filter.namePattern = QStringLiteral("nothing of the kind");
        return filter;
    }

    // Relative tolerance of 1e-9, with 1 as the smallest scale. An expected 12.385 allows about
    // 1.24e-8, and values near zero allow 1e-9. On failure, both numbers print with 17 significant
    // digits.
    static void compareNear(double actual, double expected) {
        QVERIFY2(std::fabs(actual - expected) <= 1e-9 * std::max(1.0, std::fabs(expected)),
                 qPrintable(QStringLiteral("%1 != %2").arg(actual, 0, 'g', 17).arg(expected, 0, 'g', 17)));
    }

    // Runs the admin tool with its home pointed at `_home`, the test database's connection string
    // and English texts, allowing 120 s. The caller's arguments come first.
    ToolRun admin(const QStringList &arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUARVEL_HOME"), _home.path());
        return runTool(QStringLiteral(QUARVEL_ADMIN),
                       QStringList{arguments} << QStringLiteral("--connection")
                                              << _database.connectionString() << QStringLiteral("--language")
                                              << QStringLiteral("en"),
                       environment, 120000);
    }

private slots:
    void initTestCase() {
        if (_backend == Backend::Postgres)
            qInfo("on PostgreSQL");
        // The table must exist before the rows below are inserted.
        _database.create();
        // The admin tool reads its texts from the language file in its program folder.
        QVERIFY(QFile::copy(
            QFileInfo(QStringLiteral(QUARVEL_ADMIN)).dir().filePath(QStringLiteral("quarvel.sil")),
            _home.filePath(QStringLiteral("quarvel.sil"))));
        // Wheat near 12 % water, rye with one result far out; a dampness left empty (a row of
        // an older program), an active measurement the archive never counts.
        insertFinished(QStringLiteral("Weizen A"), 12.31, 14.04, 87.69, 0);
        insertFinished(QStringLiteral("Weizen A"), 12.45, 14.22, 87.55, 1);
        // Empty dampness: for every row, dampness has one value fewer than water and dry matter, 6
        // against 7.
        insertFinished(QStringLiteral("Weizen B"), 12.18, QVariant(), 87.82, 2);
        insertFinished(QStringLiteral("Weizen B"), 12.60, 14.42, 87.40, 3);
        insertFinished(QStringLiteral("Roggen"), 13.05, 15.01, 86.95, 8);
        // The far-out rye value. The every-row maximum of water comes from it.
        insertFinished(QStringLiteral("Roggen"), 19.90, 24.84, 80.10, 9);
        // The last finished row. Its ID is the start of the "one row" filter.
        _singleId = insertFinished(QStringLiteral("Hafer"), 11.02, 12.38, 88.98, 10);
        // Status 2 keeps this row out of every case, although its day falls in the first week and
        // its 50 % water would change every maximum if it were counted.
        insertFinished(QStringLiteral("Weizen A"), 50.0, 100.0, 50.0, 4, 2);
    }

    // Each row name must match a string tested in `handWrittenCondition` and `filterOf`.
    void summaryMatchesAnIndependentComputation_data() {
        QTest::addColumn<QString>("caseName");
        for (const char *name : {"every row", "one sample name", "one row", "first week", "no row"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void summaryMatchesAnIndependentComputation() {
        QFETCH(QString, caseName);
        const ArchiveSummary summary = readArchiveSummary(_database.db(), filterOf(caseName));
        const QString condition = handWrittenCondition(caseName, _singleId);
        // The row count uses the same hand-written condition as the per-result figures, so a
        // filter that drops rows is caught even when every result agrees.
        QCOMPARE(summary.rows, static_cast<qint64>(_database.count(condition)));
        for (const ResultStatistics &result : summary.results) {
            const Expected expected = independently(statisticsColumn(result.result), condition);
            QCOMPARE(result.count, expected.count);
            // With no values every optional figure of the summary is expected to be empty, not
            // zero.
            if (expected.count == 0) {
                QVERIFY(!result.mean && !result.standardDeviation && !result.minimum);
                continue;
            }
            compareNear(*result.mean, expected.mean);
            compareNear(*result.minimum, expected.minimum);
            compareNear(*result.maximum, expected.maximum);
            // One value has no standard deviation.
            QCOMPARE(result.standardDeviation.has_value(), expected.s.has_value());
            if (expected.s) {
                compareNear(*result.standardDeviation, *expected.s);
                // The relative standard deviation is expected to be s divided by the mean, in
                // percent.
                compareNear(*result.relativeStandardDeviation, *expected.s / expected.mean * 100.0);
            }
        }
    }

    // Without an upper ID the range ends at ArchiveFilter::kOpenUpperId, as in the archive's list;
    // the summary compares no ID only while every ID of the table lies in the range.
    void aRowBeyondTheOpenIdRangeStaysOut() {
        // One above the open upper end. The explicit ID lets the insert place the row outside the
        // range the filter uses when no upper ID is given.
        const int beyond = ArchiveFilter::kOpenUpperId + 1;
        QVariantMap row{{"ID", beyond},
                        {"Barcode_schale", QStringLiteral("S-beyond")},
                        {"Probename", QStringLiteral("Weizen A")},
                        {"Startzeit", daysFromDateTime(_day)},
                        {"Wassergehalt", 99.0},
                        {"Feuchte", 99.0},
                        {"Trockensubstanz", 1.0},
                        {"Status", 4}};
        // The insert is expected to return the ID it was given.
        QCOMPARE(_database.insert(row), beyond);
        const ArchiveSummary summary =
            readArchiveSummary(_database.db(), filterOf(QStringLiteral("every row")));
        const QString condition = QStringLiteral("Status >= 4 AND ID <= %1").arg(ArchiveFilter::kOpenUpperId);
        const Expected water = independently(QStringLiteral("Wassergehalt"), condition);
        // The row is deleted before any comparison, because a failing QCOMPARE returns at once and
        // would leave the row to distort the later cases.
        _database.exec(QStringLiteral("DELETE FROM Measurement WHERE ID = %1").arg(beyond));
        // Seven finished fixture rows; the row beyond the range is not among them.
        QCOMPARE(summary.rows, qint64(7));
        QCOMPARE(summary.of(StatisticsResult::WaterContent).count, water.count);
        compareNear(*summary.of(StatisticsResult::WaterContent).maximum, water.maximum);
        compareNear(*summary.of(StatisticsResult::WaterContent).mean, water.mean);
    }

    void oneRowHasNoStandardDeviationAndNoRowsSaySo() {
        SummaryLineTexts texts;
        texts.result = QStringLiteral("%1: n = %2, mean = %3, s = %4, RSD = %5 %, min = %6, max = %7");
        texts.noRows = QStringLiteral("no rows");
        texts.captions = {QStringLiteral("Water"), QStringLiteral("Dampness"), QStringLiteral("Dry matter")};
        // The German locale writes the decimal comma, so 11.02 appears as "11,02". The missing s
        // and RSD show as "–".
        const QLocale german(QLocale::German, QLocale::Germany);
        const QString one =
            formatSummaryLine(readArchiveSummary(_database.db(), filterOf("one row")), texts, german);
        QVERIFY2(one.startsWith(QStringLiteral("Water: n = 1, mean = 11,02, s = –, RSD = – %, min = 11,02, "
                                               "max = 11,02")),
                 qPrintable(one));
        // With no rows the line is the noRows text alone, with no result parts.
        QCOMPARE(formatSummaryLine(readArchiveSummary(_database.db(), filterOf("no row")), texts, german),
                 QStringLiteral("no rows"));
    }

    void seriesHoldsTheValuesInTheArchivesOrder() {
        // Six points, because the Weizen B row at offset 2 has no dampness. The first point is the
        // day-0 row with 14.04.
        const std::vector<ResultPoint> points =
            readResultSeries(_database.db(), filterOf("every row"), StatisticsResult::Dampness);
        // Six of the seven finished rows have a dampness.
        QCOMPARE(points.size(), std::size_t(6));
        for (std::size_t i = 1; i < points.size(); ++i)
            QVERIFY(points[i - 1].startTime <= points[i].startTime);
        QCOMPARE(points.front().startTime, _day);
        QCOMPARE(points.front().value, 14.04);
    }

    void adminStatsPrintsOneLinePerResult() {
        // The --name pattern matches the four finished wheat rows. Output is a header line plus
        // one line for each of the three results.
        const ToolRun run =
            admin({QStringLiteral("stats"), QStringLiteral("--name"), QStringLiteral("Weizen%")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QStringList lines = run.out.trimmed().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QStringLiteral("Result\tn\tMean\ts\tRSD %\tMin.\tMax."));
        const ArchiveSummary summary = readArchiveSummary(_database.db(), filterOf("one sample name"));
        // The tool's lines must equal the library's table lines for the same filter.
        QCOMPARE(lines.mid(1), summaryTableLines(summary));
        // Water mean (12.31 + 12.45 + 12.18 + 12.60) / 4 = 12.385, printed with four decimals and
        // a point.
        QVERIFY2(lines[1].startsWith(QStringLiteral("Wassergehalt\t4\t12.3850\t")), qPrintable(lines[1]));
        // Three, not four: one wheat row has no dampness.
        QVERIFY2(lines[2].startsWith(QStringLiteral("Feuchte\t3\t")), qPrintable(lines[2]));

        const ToolRun one =
            admin({QStringLiteral("stats"), QStringLiteral("--from-id"), QString::number(_singleId)});
        QCOMPARE(one.exitCode, 0);
        // One value: the s and RSD columns are empty, so two tabs follow each other.
        QVERIFY2(one.out.contains(QStringLiteral("\nTrockensubstanz\t1\t88.9800\t\t\t88.9800\t88.9800\n")),
                 qPrintable(one.out));
        const ToolRun none =
            admin({QStringLiteral("stats"), QStringLiteral("--name"), QStringLiteral("nix")});
        QCOMPARE(none.exitCode, 0);
        // A pattern that matches nothing still exits 0, with a count of 0 and six empty cells.
        QVERIFY2(none.out.contains(QStringLiteral("\nWassergehalt\t0\t\t\t\t\t\n")), qPrintable(none.out));
    }

    void adminChartWritesAPngAndAPdf() {
        QTemporaryDir folder;
        const QString png = folder.filePath(QStringLiteral("chart.png"));
        const ToolRun pngRun = admin({QStringLiteral("chart"), QStringLiteral("--out"), png,
                                      QStringLiteral("--result"), QStringLiteral("Trockensubstanz")});
        QVERIFY2(pngRun.exitCode == 0, qPrintable(pngRun.err));
        // Seven: every finished row has a dry matter value.
        QVERIFY2(pngRun.out.contains(QStringLiteral("Chart with 7 values")), qPrintable(pngRun.out));
        const QImage image(png);
        QVERIFY(!image.isNull());
        QVERIFY(image.width() >= 800 && image.height() >= 500);

        const QString pdf = folder.filePath(QStringLiteral("chart.pdf"));
        const ToolRun pdfRun =
            admin({QStringLiteral("chart"), QStringLiteral("--out"), pdf, QStringLiteral("--result"),
                   QStringLiteral("Feuchte"), QStringLiteral("--name"), QStringLiteral("Weizen%")});
        QVERIFY2(pdfRun.exitCode == 0, qPrintable(pdfRun.err));
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(info.waitForFinished(30000));
        QCOMPARE(info.exitCode(), 0);
        const QString pdfText = QString::fromUtf8(info.readAllStandardOutput());
        // pdfinfo must be installed. The chart must fit on one page.
        QVERIFY2(pdfText.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(pdfText));

        // No values in the filter, an unknown result: a clear message, no file.
        const QString empty = folder.filePath(QStringLiteral("empty.png"));
        const ToolRun none = admin({QStringLiteral("chart"), QStringLiteral("--out"), empty,
                                    QStringLiteral("--name"), QStringLiteral("nix")});
        // Exit code 1 when the filter leaves no values. No file may be left behind.
        QCOMPARE(none.exitCode, 1);
        QVERIFY2(none.err.contains(QStringLiteral("No measurement in the filter has a value")),
                 qPrintable(none.err));
        QVERIFY(!QFile::exists(empty));
        const ToolRun unknown = admin({QStringLiteral("chart"), QStringLiteral("--out"), empty,
                                       QStringLiteral("--result"), QStringLiteral("Leergewicht")});
        // A column that is not one of the statistics results gives exit code 2, again with no
        // file.
        QCOMPARE(unknown.exitCode, 2);
        QVERIFY(!QFile::exists(empty));
    }
};

// Pure arithmetic: shifted sums keep the digits of values far from zero.
class TestShiftedSums : public QObject {
    Q_OBJECT

private slots:
    void shiftedSumsKeepTheDigits() {
        // 1e9 + 1, 1e9 + 2, 1e9 + 3 shifted by the first value: sums 0+1+2, squares 0+1+4.
        const ResultStatistics statistics =
            statisticsFromShiftedSums(StatisticsResult::DryMatter, 3, 1e9 + 1, 3.0, 5.0, 1e9 + 1, 1e9 + 3);
        QCOMPARE(*statistics.mean, 1e9 + 2);
        QCOMPARE(*statistics.standardDeviation, 1.0);
        // A single value has no standard deviation.
        QVERIFY(!statisticsFromShiftedSums(StatisticsResult::DryMatter, 1, 5.0, 0, 0, 5.0, 5.0)
                     .standardDeviation);
        const ResultStatistics zeroMean =
            statisticsFromShiftedSums(StatisticsResult::DryMatter, 2, -1.0, 2.0, 4.0, -1.0, 1.0);
        QCOMPARE(*zeroMean.mean, 0.0);
        QVERIFY(zeroMean.standardDeviation && !zeroMean.relativeStandardDeviation);
    }
};

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    int failures = 0;
    {
        // The scope destroys the pure test object before the backend runs start.
        TestShiftedSums pure;
        failures += QTest::qExec(&pure, argc, argv);
    }
    // The exit code is the sum of the failures of both test classes.
    return failures + runOnEveryBackend<TestArchiveStatistics>(argc, argv);
}

#include "tst_archivestatistics.moc"
