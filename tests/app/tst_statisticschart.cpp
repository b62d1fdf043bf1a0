// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ChartWindow.h"
#include "app/ControlChart.h"
#include "app/MainWindow.h"
#include "app/ReportChartImages.h"
#include "app/Ribbon.h"
#include "i18n/LanguageDispatcher.h"
#include "i18n/LanguageFile.h"
#include "i18n/LanguageModule.h"
#include "i18n/LinkedTextContainer.h"
#include "reports/ReportCharts.h"
#include "reports/ReportDocument.h"
#include "reports/ui/ReportPreview.h"
#include "store/FieldFormats.h"
#include "support/DateTimeHelpers.h"
#include "support/MessageService.h"
#include "tests/app/ProgramHome.h"
#include "tests/app/ProgramTest.h"
#include "tests/common/TestSupport.h"

#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDateEdit>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTabWidget>
#include <QXYSeries>
#include <QtTest>

#include <cmath>

namespace {

// 40 results around 87 % dry matter that stay within ±2s, one between 2s and 3s and one beyond
// 3s of the mean of all 42.
std::vector<ResultPoint> fixturePoints() {
    // The 40 regular values cycle through 86.8, 86.9, 87.0, 87.1 and 87.2, so they average exactly
    // 87.0; with the two extra values the mean of all 42 is 3652.9 / 42 ≈ 86.97. This puts 87.9
    // about 0.93 above it, 85.0 about 1.97 below it, and no regular value more than 0.23 away.
    std::vector<ResultPoint> points;
    // Each point is one day after the previous one, so the fixture runs from 5 January to 15
    // February 2026. This range is what the date filters and the axis checks below rely on.
    const QDateTime start(QDate(2026, 1, 5), QTime(8, 0));
    for (int i = 0; i < 40; ++i)
        points.push_back({start.addDays(i), 87.0 + 0.1 * ((i % 5) - 2), i + 1});
    // Ids continue the 1-based numbering of the loop, so they stay unique and rise in time order.
    points.push_back({start.addDays(40), 87.9, 41});
    points.push_back({start.addDays(41), 85.0, 42});
    return points;
}

ResultStatistics statisticsOf(const std::vector<ResultPoint> &points) {
    // Summing deviations from the first value instead of raw values keeps the squares small, about
    // 0.01 to 4 here instead of about 7500, which limits cancellation when the variance is formed.
    // The caller must pass at least one point, because front() is read.
    const double shift = points.front().value;
    double sum = 0;
    double squares = 0;
    // Min and max can start at the shift because the first point is itself one of the values.
    double low = shift;
    double high = shift;
    for (const ResultPoint &point : points) {
        sum += point.value - shift;
        squares += (point.value - shift) * (point.value - shift);
        low = std::min(low, point.value);
        high = std::max(high, point.value);
    }
    // The count, shift and shifted sums go to the program's own statisticsFromShiftedSums, so the
    // tests compare against the same statistics the application computes, always as dry matter.
    return statisticsFromShiftedSums(StatisticsResult::DryMatter, static_cast<qint64>(points.size()), shift,
                                     sum, squares, low, high);
}

QXYSeries *seriesNamed(QChart *chart, const QString &name) {
    // The match is on objectName, not the legend name. The cast yields nullptr for a series that
    // is not an XY series, the same as for a missing name. oneValueHasNoLimits relies on that
    // nullptr to assert that a limit line is absent.
    for (QAbstractSeries *series : chart->series())
        if (series->objectName() == name)
            return qobject_cast<QXYSeries *>(series);
    return nullptr;
}

int pixelsOf(const QImage &image, const QColor &colour) {
    // Only exact colour matches count, so anti-aliased edge pixels of a mark are missed; callers
    // therefore check against a small threshold, not an exact number.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                ++count;
    return count;
}

QString englishText(const QString &key) {
    static const QHash<QString, QString> texts{{"strCHART_TITLE", "%1 over time (n = %2)"},
                                               {"strCHART_TITLE_THINNED", "%1 over time (n = %2, %3 drawn)"},
                                               {"strCHART_HISTOGRAM_TITLE", "Distribution of %1 (n = %2)"},
                                               {"strCHART_MEAN", "Mean"},
                                               {"strCHART_WINDOW_TITLE", "Statistics"},
                                               {"strCHART_WRITE_ERROR", "cannot write %1"}};
    // An unknown key comes back as itself, so a text the chart asks for but this table lacks shows
    // up verbatim in a failing title comparison.
    return texts.value(key, key);
}

// The texts of a chart's axes as drawn: the labels along them.
QStringList axisLabels(QChartView *view) {
    QStringList labels;
    // Every visible text item in the scene is collected, including titles and legend entries, so
    // callers filter the result with patterns for numbers or dates.
    for (QGraphicsItem *item : view->scene()->items()) {
        if (auto *text = dynamic_cast<QGraphicsTextItem *>(item); text && text->isVisible())
            labels << text->toPlainText();
    }
    return labels;
}

QString runPoppler(const QString &tool, const QStringList &arguments) {
    QProcess process;
    process.start(tool, arguments);
    // A tool that runs longer than 60 s or exits with an error gives an empty string, so the
    // caller's later checks fail on missing content instead of the test hanging.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// The chart window drawn offscreen, and the archive's summary line and chart through the real
// main window on a real SQLite file.
class TestStatisticsChart : public ProgramTest {
    Q_OBJECT

    QTemporaryDir _home;
    // Receives the exported PNG and PDF files and the grabbed screenshots; it is removed with the
    // test object.
    QTemporaryDir _out;
    // Installed as the program's message service for the whole run; tests assert that its shown
    // list stays empty, meaning no message box was raised.
    std::shared_ptr<ScriptedMessages> _messages;

    static void exec(const QString &sql, const QVariantList &binds) {
        // Uses the connection named "check", which cleanupTestCase removes again.
        QSqlQuery query(QSqlDatabase::database(QStringLiteral("check")));
        // A QVERIFY inside this helper returns only from the helper, so the calling slot carries
        // on after a failed statement.
        QVERIFY(query.prepare(sql));
        for (const QVariant &bind : binds)
            query.addBindValue(bind);
        QVERIFY2(query.exec(), qPrintable(sql));
    }

    void loadArchive(const QString &namePattern) {
        // Index 1 of the ribbon holds the archive controls. The date range covers all of 2026, so
        // both the Weizen fixture and the single Roggen row from June fall inside the filter.
        _form->ribbon->setCurrentIndex(1);
        _form->dateFromEdit->setDate(QDate(2026, 1, 1));
        _form->dateToEdit->setDate(QDate(2026, 12, 31));
        // The sample-name filter is found by its objectName. Only rows whose Probename matches are
        // then loaded by the action.
        _form->findChild<QLineEdit *>(QStringLiteral("cxBarEditItem6"))->setText(namePattern);
        _form->loadArchiveAction->trigger();
    }

private slots:
    void initTestCase() {
        // The program's home folder must be ready before any row can be inserted.
        QVERIFY(prepareProgramHome(_home));
        const std::vector<ResultPoint> points = fixturePoints();
        for (const ResultPoint &point : points) {
            // The other columns are derived from the dry matter, so each row is self-consistent.
            // For 87.0 this gives Trockengewicht 18.7, Wassergehalt 13.0 and Feuchte 13 / 87 × 100
            // ≈ 14.94.
            const double dryMatter = point.value;
            exec(QStringLiteral("INSERT INTO Measurement (ID, Barcode_schale, Startzeit, Probename, Status, "
                                "Leergewicht, Nassgewicht, Trockengewicht, Wassergehalt, Feuchte, "
                                "Trockensubstanz) VALUES (?,?,?,?,?,?,?,?,?,?,?)"),
                 {point.id, QStringLiteral("S%1").arg(point.id),
                  sqlDateTimeText(daysFromDateTime(point.startTime)), QStringLiteral("Weizen"), 4, 10.0, 20.0,
                  10.0 + dryMatter / 10.0, 100.0 - dryMatter, (100.0 - dryMatter) / dryMatter * 100.0,
                  dryMatter});
        }
        // One Roggen row with only its dry matter filled gives the n = 1 case. No Hafer row
        // exists, which gives the empty-filter case.
        exec(QStringLiteral("INSERT INTO Measurement (ID, Barcode_schale, Startzeit, Probename, Status, "
                            "Trockensubstanz) VALUES (?,?,?,?,?,?)"),
             {100, QStringLiteral("S100"),
              sqlDateTimeText(daysFromDateAndTime(QDate(2026, 6, 1), QTime(9, 0))), QStringLiteral("Roggen"),
              4, 80.5});
        // Installed once for all tests, so every message the program raises during any test is
        // recorded instead of shown.
        _messages = std::make_shared<ScriptedMessages>();
        setMessageService(_messages);
    }

    // Each test that starts the program then begins from a fresh instance.
    void cleanup() { stopProgram(); }

    void cleanupTestCase() {
        // The service is detached before the connection is dropped, so nothing later reports
        // through the scripted object.
        setMessageService(nullptr);
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }

    void pointsOutsideTheLimitsAreMarked() {
        ChartData data;
        data.resultCaption = QStringLiteral("Dry matter");
        data.points = fixturePoints();
        data.statistics = statisticsOf(data.points);
        std::unique_ptr<QChart> chart(buildControlChart(data, chartTexts(englishText), QLocale::c()));
        // The title shows n = 42: the count of all points passed in, not only those within the
        // limits.
        QCOMPARE(chart->title(), QStringLiteral("Dry matter over time (n = 42)"));
        QCOMPARE(seriesNamed(chart.get(), ChartSeries::values)->count(), 42);
        QCOMPARE(seriesNamed(chart.get(), ChartSeries::outside3s)->count(), 1);
        QCOMPARE(seriesNamed(chart.get(), ChartSeries::outside3s)->at(0).y(), 85.0);
        QCOMPARE(seriesNamed(chart.get(), ChartSeries::outside2s)->count(), 1);
        QCOMPARE(seriesNamed(chart.get(), ChartSeries::outside2s)->at(0).y(), 87.9);
        const double mean = *data.statistics.mean;
        const double s = *data.statistics.standardDeviation;
        // Point 1 is the second end of the horizontal mean line, and each limit line is checked at
        // point 0. Both ends carry the same y value.
        QCOMPARE(seriesNamed(chart.get(), ChartSeries::mean)->at(1).y(), mean);
        QCOMPARE(seriesNamed(chart.get(), ChartSeries::upper3s)->at(0).y(), mean + 3 * s);
        QCOMPARE(seriesNamed(chart.get(), ChartSeries::lower2s)->at(0).y(), mean - 2 * s);

        std::unique_ptr<QChart> histogram(buildHistogram(data, chartTexts(englishText), QLocale::c()));
        // The histogram's first series must be a bar series; the bar count is then taken from its
        // first bar set.
        auto *bars = qobject_cast<QBarSeries *>(histogram->series().constFirst());
        QVERIFY(bars);
        double total = 0;
        for (int i = 0; i < bars->barSets().constFirst()->count(); ++i)
            total += bars->barSets().constFirst()->at(i);
        // The bin counts add up to 42, so both extremes, 85.0 and 87.9, fall into some bin.
        QCOMPARE(total, 42.0);
        QCOMPARE(bars->barSets().constFirst()->count(), 7); // ceil(√42)
    }

    void oneValueHasNoLimits() {
        ChartData data;
        data.resultCaption = QStringLiteral("Dry matter");
        // With a single value there is no standard deviation, so the chart must manage without any
        // limit line.
        data.points = {fixturePoints().front()};
        data.statistics = statisticsOf(data.points);
        std::unique_ptr<QChart> chart(buildControlChart(data, chartTexts(englishText), QLocale::c()));
        QCOMPARE(seriesNamed(chart.get(), ChartSeries::values)->count(), 1);
        // The mean line is still drawn, but no 2s line exists. The outside3s series must still
        // exist, because its count is read directly.
        QVERIFY(seriesNamed(chart.get(), ChartSeries::mean));
        QVERIFY(!seriesNamed(chart.get(), ChartSeries::upper2s));
        QCOMPARE(seriesNamed(chart.get(), ChartSeries::outside3s)->count(), 0);
    }

    void theWindowExportsPngAndPdf() {
        ChartData data;
        data.points = fixturePoints();
        data.statistics = statisticsOf(data.points);
        // The data source ignores which result is asked for and always returns the fixture. The
        // three names are the captions of the results the window offers.
        ChartWindow window(
            [&data](StatisticsResult) { return data; }, englishText,
            {QStringLiteral("Water"), QStringLiteral("Dampness"), QStringLiteral("Dry matter")});
        window.showResult(StatisticsResult::DryMatter);
        const QString png = _out.filePath(QStringLiteral("control.png"));
        // The file suffix decides the format: a PNG here, a PDF further down.
        window.exportTo(png);
        const QImage image(png);
        // Drawn at the size the window's layout gives the chart, never shown.
        QCOMPARE(image.size(), window.controlChartView()->size());
        // The export is at least 800 × 500 even though the window itself is never shown.
        QVERIFY(image.width() >= 800 && image.height() >= 500);
        // The marked point beyond 3s is drawn in its own colour.
        QVERIFY(pixelsOf(image, QColor(0xc6, 0x28, 0x28)) > 20);

        // Page 1 of the window is the histogram, so the PDF export below holds that chart.
        window.pages()->setCurrentIndex(1);
        const QString pdf = _out.filePath(QStringLiteral("histogram.pdf"));
        window.exportTo(pdf);
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(info.waitForFinished(30000));
        QCOMPARE(info.exitCode(), 0);
        const QString pdfText = QString::fromUtf8(info.readAllStandardOutput());
        // pdfinfo must report exactly one page, and a title taken from strCHART_WINDOW_TITLE.
        QVERIFY2(pdfText.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(pdfText));
        QVERIFY2(pdfText.contains(QRegularExpression(QStringLiteral("Title:\\s+Statistics\\n"))),
                 qPrintable(pdfText));

        // A folder that is not there: a clear message naming the file.
        const QString nowhere = _out.filePath(QStringLiteral("missing/x.png"));
        // The export to a folder that does not exist must throw Exception. Its message is
        // strCHART_WRITE_ERROR filled with the path in native separators.
        try {
            window.exportTo(nowhere);
            QFAIL("no error");
        } catch (const Exception &error) {
            QCOMPARE(error.message(),
                     QStringLiteral("cannot write %1").arg(QDir::toNativeSeparators(nowhere)));
        }
    }

    void pointsToDrawKeepTheOutline_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("cap");
        // At and below the cap every point must come back unchanged. The million-point row also
        // uses a larger cap, 20,000.
        QTest::newRow("below the cap") << 100 << 200;
        QTest::newRow("at the cap") << 200 << 200;
        QTest::newRow("above the cap") << 1001 << 200;
        QTest::newRow("a million") << 1000000 << 20000;
    }

    // Above the cap the drawn points are fewer than the cap, in time order, and keep the lowest
    // and the highest value; below it every point is drawn.
    void pointsToDrawKeepTheOutline() {
        QFETCH(int, count);
        QFETCH(int, cap);
        std::vector<ResultPoint> points;
        points.reserve(static_cast<std::size_t>(count));
        const QDateTime start(QDate(2020, 1, 1), QTime(8, 0));
        for (int i = 0; i < count; ++i)
            points.push_back({start.addSecs(i * 60LL), 87.0 + 0.5 * std::sin(i * 0.01), i + 1});
        // Two spikes sit at a third and at half of the series. For count 1001 these are indices
        // 333 and 500, and thinning must keep both.
        points[static_cast<std::size_t>(count / 3)].value = 120.0;
        points[static_cast<std::size_t>(count / 2)].value = 10.0;
        const std::vector<ResultPoint> drawn = pointsToDraw(points, static_cast<std::size_t>(cap));
        // Equal counts fall here too, so "at the cap" expects every point back.
        if (count <= cap) {
            QCOMPARE(drawn.size(), points.size());
            return;
        }
        QVERIFY(drawn.size() <= static_cast<std::size_t>(cap));
        // Thinning may drop at most half of the cap, so the thinned series keeps a useful density.
        QVERIFY(drawn.size() >= static_cast<std::size_t>(cap) / 2);
        for (std::size_t i = 1; i < drawn.size(); ++i)
            QVERIFY(drawn[i - 1].id < drawn[i].id);
        const auto has = [&drawn](double value) {
            return std::any_of(drawn.begin(), drawn.end(),
                               [value](const ResultPoint &p) { return p.value == value; });
        };
        QVERIFY(has(120.0) && has(10.0));
    }

    // A chart of 50,000 values draws at most 20,000 and says so in its title; the marks beyond the
    // limits stay.
    void aLongSeriesIsThinned() {
        ChartData data;
        data.resultCaption = QStringLiteral("Dry matter");
        const QDateTime start(QDate(2020, 1, 1), QTime(8, 0));
        for (int i = 0; i < 50000; ++i)
            data.points.push_back({start.addSecs(i * 600LL), 87.0 + 0.1 * ((i % 7) - 3), i + 1});
        // A single 95.0 lies far beyond 3s of these values. It must still be marked even after
        // thinning, which the outside3s count below checks.
        data.points[25000].value = 95.0;
        data.statistics = statisticsOf(data.points);
        std::unique_ptr<QChart> chart(buildControlChart(data, chartTexts(englishText), QLocale::c()));
        const int drawn = seriesNamed(chart.get(), ChartSeries::values)->count();
        // The lower bound of 1000 rules out thinning that throws away almost everything.
        QVERIFY2(drawn <= int(kMaxDrawnPoints) && drawn > 1000, qPrintable(QString::number(drawn)));
        QCOMPARE(chart->title(), QStringLiteral("Dry matter over time (n = 50000, %1 drawn)").arg(drawn));
        QCOMPARE(seriesNamed(chart.get(), ChartSeries::outside3s)->count(), 1);
        // Below the cap: every value, the plain title.
        data.points.resize(1000);
        data.statistics = statisticsOf(data.points);
        chart.reset(buildControlChart(data, chartTexts(englishText), QLocale::c()));
        QCOMPARE(seriesNamed(chart.get(), ChartSeries::values)->count(), 1000);
        QCOMPARE(chart->title(), QStringLiteral("Dry matter over time (n = 1000)"));
    }

    void axesFollowTheChosenLanguage_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("decimal");
        // The language ids follow the program's numbering, and each row names the decimal
        // separator that language writes.
        QTest::newRow("German") << 1 << ",";
        QTest::newRow("English") << 2 << ".";
        QTest::newRow("Italian") << 3 << ",";
    }

    // The chart window of the real program: the numbers and dates along its axes are written as
    // the chosen language writes them, whatever the system's locale.
    void axesFollowTheChosenLanguage() {
        QFETCH(int, language);
        QFETCH(QString, decimal);
        startProgram();
        // The language is switched before the archive loads, so the summary and chart are built
        // with that language's texts and locale.
        _language->dispatcher->setActiveLanguage(language);
        loadArchive(QStringLiteral("Weizen"));
        _form->statisticsChartAction->trigger();
        ChartWindow *window = _form->chartWindow;
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        const QLocale locale = languageLocale(language);
        // The window takes its locale from the chosen language, not from the system.
        QCOMPARE(window->locale(), locale);
        const QStringList labels = axisLabels(window->controlChartView());
        // The values' axis: two decimals behind the language's separator.
        const QStringList numbers = labels.filter(QRegularExpression(QStringLiteral("^\\d+[.,]\\d\\d$")));
        QVERIFY2(numbers.size() >= 3, qPrintable(labels.join(QLatin1Char('|'))));
        for (const QString &number : numbers)
            QVERIFY2(number.contains(decimal), qPrintable(number));
        // The time axis: the language's short dates of the fixture's days.
        QStringList days;
        // Every day from 1 January to 28 February is formatted in the language's short date
        // format. This covers all fixture days plus a margin for the axis ends.
        for (QDate day(2026, 1, 1); day <= QDate(2026, 2, 28); day = day.addDays(1))
            days << locale.toString(day, locale.dateFormat(QLocale::ShortFormat));
        const QStringList dates = labels.filter(QRegularExpression(QStringLiteral("^\\d+[./]\\d+[./]\\d+$")));
        QVERIFY2(dates.size() >= 3, qPrintable(labels.join(QLatin1Char('|'))));
        for (const QString &date : dates)
            QVERIFY2(days.contains(date), qPrintable(date + QStringLiteral(" / ") + days.first()));
        // Screenshots are saved only when the environment variable names a folder.
        if (qEnvironmentVariableIsSet("QUARVEL_SCREENSHOTS"))
            window->grab().save(qEnvironmentVariable("QUARVEL_SCREENSHOTS") +
                                QStringLiteral("/chart-%1.png").arg(language));
        // Switching back to German leaves later tests in the program's default language.
        _language->dispatcher->setActiveLanguage(1);
    }

    void statisticsLayoutPrintsTheControlChart_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("result");
        // Each row gives the heading and the dry-matter caption that the printed statistics must
        // show in that language.
        QTest::newRow("German") << 1 << "Statistik"
                                << "Trockensubstanz %";
        QTest::newRow("English") << 2 << "Statistics"
                                 << "Dry matter %";
        QTest::newRow("Italian") << 3 << "Statistica"
                                 << "Sostanza secca %";
    }

    // "Drucke" with the sample layout "Statistik" over the archive's rows: the preview's document
    // holds the chart window's control chart of the rows, in the chosen language, and its PDF one
    // image beside the statistics.
    void statisticsLayoutPrintsTheControlChart() {
        QFETCH(int, language);
        QFETCH(QString, heading);
        QFETCH(QString, result);
        // The test is skipped rather than failed when poppler's tools are absent.
        if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
            QSKIP("pdfimages (poppler-utils) is not installed");
        startProgram();
        _language->dispatcher->setActiveLanguage(language);
        loadArchive(QStringLiteral("Weizen"));
        // The check is ticked so that printing covers all loaded rows.
        _form->allRecordsCheck->setChecked(true);
        const QString pdf = _out.filePath(QStringLiteral("statistics-%1.pdf").arg(language));
        QImage shown;
        // Both hooks replace dialogs: one picks the sample layout shipped beside the program, the
        // other captures the preview's chart image and writes the PDF instead of showing the
        // preview.
        _form->chooseLayoutFile = [] {
            return QCoreApplication::applicationDirPath() + QStringLiteral("/layouts/Statistik.qrl");
        };
        _form->showReportPreview = [&](ReportPreview &preview) {
            const ReportDocument *document = preview.document();
            QVERIFY(document->body());
            // The chart is looked up as an image resource of the document under the URL the report
            // gives the Trockensubstanz chart.
            shown = document->body()
                        ->resource(QTextDocument::ImageResource,
                                   QUrl(reportChartUrl(QStringLiteral("Trockensubstanz"))))
                        .value<QImage>();
            preview.exportPdf(pdf);
            if (qEnvironmentVariableIsSet("QUARVEL_SCREENSHOTS")) {
                preview.resize(900, 1000);
                preview.show();
                QVERIFY(QTest::qWaitForWindowExposed(&preview));
                preview.grab().save(qEnvironmentVariable("QUARVEL_SCREENSHOTS") +
                                    QStringLiteral("/statistics-preview-%1.png").arg(language));
            }
        };
        _form->printAction->trigger();
        // An empty message list shows that printing raised no error or warning.
        QVERIFY(_messages->shown.isEmpty());

        // The chart window's chart of the 42 rows, drawn with the chosen language's texts,
        // captions and number and date formats.
        ChartData data;
        data.points = fixturePoints();
        data.statistics = statisticsOf(data.points);
        data.resultCaption = _store->archive().findField(QStringLiteral("Trockensubstanz"))->displayLabel();
        // The lambda reads through the form's language link at each call, so after the language
        // changes it returns the new language's texts.
        const auto text = [this](const QString &key) {
            return _form->languageLink->textOrDefault(key);
        };
        const QImage expected = reportChartImage(
            buildControlChart(data, chartTexts(text), languageLocale(language)), kReportChartSize);
        // The stored image is larger than the nominal chart size by the layout scale and the pixel
        // ratio.
        QCOMPARE(shown.size(), kReportChartSize * kReportChartLayoutScale * kReportChartPixelRatio);
        // The comparison is pixel for pixel, so the report must draw the same chart as the chart
        // window, with the same texts and locale.
        QVERIFY(shown == expected);
        if (language != 1) {
            _language->dispatcher->setActiveLanguage(1);
            data.resultCaption =
                _store->archive().findField(QStringLiteral("Trockensubstanz"))->displayLabel();
            // For a non-German language, the German rendering must differ, which shows the printed
            // chart follows the language.
            QVERIFY(shown != reportChartImage(buildControlChart(data, chartTexts(text), languageLocale(1)),
                                              kReportChartSize));
        }

        // One image in the PDF (no mask beside it), at the resolution it was drawn with.
        const QStringList images = runPoppler(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                       .mid(2);
        QCOMPARE(images.size(), 1);
        const QStringList columns = images.first().simplified().split(QLatin1Char(' '));
        // Column 2 is the image type; columns 3 and 4 are its width and height in pixels.
        QCOMPARE(columns.value(2), QStringLiteral("image"));
        QCOMPARE(columns.value(3).toInt(), expected.width());
        QCOMPARE(columns.value(4).toInt(), expected.height());
        // The statistics as text, in the language.
        const QString pdfText =
            runPoppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY2(pdfText.contains(heading), qPrintable(pdfText));
        const QString mean = formatFloatDisplay(*data.statistics.mean, QStringLiteral("0.00"));
        // With -layout the caption, the count 42 and the mean stay on one line, separated only by
        // whitespace.
        QVERIFY2(pdfText.contains(QRegularExpression(QRegularExpression::escape(result) +
                                                     QStringLiteral("\\s+42\\s+") +
                                                     QRegularExpression::escape(mean))),
                 qPrintable(pdfText));
        if (qEnvironmentVariableIsSet("QUARVEL_SCREENSHOTS"))
            QFile::copy(pdf, qEnvironmentVariable("QUARVEL_SCREENSHOTS") +
                                 QStringLiteral("/statistics-%1.pdf").arg(language));
        // German is restored, as in the axis test.
        _language->dispatcher->setActiveLanguage(1);
    }

    void theArchiveShowsItsSummaryAndChart() {
        startProgram();
        loadArchive(QStringLiteral("Weizen"));
        // No language is set here, so the program's default, German, applies to the summary line.
        const QString line = _form->archiveSummaryLabel->text();
        // German: the program's language until another is chosen; decimal comma of the locale
        // the program formats with.
        const ResultStatistics dryMatter = statisticsOf(fixturePoints());
        // The mean is formatted the same way the program formats it, so the decimal separator
        // matches whatever locale the program uses.
        const QString mean = formatFloatDisplay(*dryMatter.mean, QStringLiteral("0.00"));
        QVERIFY2(line.contains(QStringLiteral("Trockensubstanz: n = 42, x̄ = %1, s = ").arg(mean)),
                 qPrintable(line));
        QVERIFY2(
            line.contains(QStringLiteral("Min. = %1").arg(formatFloatDisplay(85.0, QStringLiteral("0.00")))),
            qPrintable(line));
        _form->archiveSummaryLabel->window()->grab().save(_out.filePath(QStringLiteral("archive.png")));

        _form->statisticsChartAction->trigger();
        ChartWindow *window = _form->chartWindow;
        QVERIFY(window && window->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The window title is strCHART_WINDOW_TITLE in German.
        QCOMPARE(window->windowTitle(), QStringLiteral("Statistik"));
        QChart *chart = window->controlChartView()->chart();
        QCOMPARE(seriesNamed(chart, ChartSeries::values)->count(), 42);
        QCOMPARE(seriesNamed(chart, ChartSeries::outside3s)->count(), 1);
        QCOMPARE(seriesNamed(chart, ChartSeries::outside2s)->count(), 1);
        window->grab().save(_out.filePath(QStringLiteral("chart.png")));
        if (qEnvironmentVariableIsSet("QUARVEL_SCREENSHOTS")) {
            const QString folder = qEnvironmentVariable("QUARVEL_SCREENSHOTS");
            _form->grab().save(folder + QStringLiteral("/archive-summary.png"));
            window->grab().save(folder + QStringLiteral("/chart-window.png"));
            window->pages()->setCurrentIndex(1);
            window->grab().save(folder + QStringLiteral("/chart-histogram.png"));
        }

        // One row: n = 1 and no s; no row: said so.
        loadArchive(QStringLiteral("Roggen"));
        QVERIFY2(_form->archiveSummaryLabel->text().contains(
                     QStringLiteral("Trockensubstanz: n = 1, x̄ = %1, s = –, RSD = – %")
                         .arg(formatFloatDisplay(80.5, QStringLiteral("0.00")))),
                 qPrintable(_form->archiveSummaryLabel->text()));
        // No Hafer rows exist, so the summary reports an empty filter instead of statistics.
        loadArchive(QStringLiteral("Hafer"));
        QCOMPARE(_form->archiveSummaryLabel->text(), QStringLiteral("Statistik: keine Messung im Filter."));
        QVERIFY(_messages->shown.isEmpty());
    }
};

// QTEST_MAIN creates the application and runs the private slots in the order they are declared.
// initMain-style setup and initTestCase therefore run before any test.
QTEST_MAIN(TestStatisticsChart)
#include "tst_statisticschart.moc"
