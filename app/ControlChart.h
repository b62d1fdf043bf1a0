// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/ArchiveStatistics.h"

#include <QLocale>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class QChart;
class QChartView;
class QImage;
class QPrinter;

// The charts of one result over the rows of a filter: a control chart (the values over their
// start time, the mean and the lines at ±2s and ±3s, the values outside them marked) and a
// histogram. Built from what the database gave; drawn the same on the screen, on paper, as PNG
// and as PDF.

// The texts of the charts in the chosen language; `text` gives the main window's text of a key.
struct ChartTexts {
    QString title;          // "%1 über die Zeit (n = %2)"
    QString thinnedTitle;   // "... (n = %2, gezeichnet: %3 Punkte)": fewer points drawn than there are
    QString histogramTitle; // "Verteilung von %1 (n = %2)"
    QString values;
    QString mean;
    QString limit2s;
    QString limit3s;
    QString outside2s;
    QString outside3s;
    QString timeAxis;
    QString countAxis;
};
ChartTexts chartTexts(const std::function<QString(const QString &key)> &text);

// What a chart shows: the values and the statistics of the result.
struct ChartData {
    QString resultCaption;
    std::vector<ResultPoint> points;
    ResultStatistics statistics;
};

// Where a value lies against the control limits; without s every value is inside.
enum class PointMark { Inside, Outside2s, Outside3s };
PointMark pointMark(double value, const ResultStatistics &statistics);

// The most points a control chart draws: a filter of a million rows would otherwise keep the
// window busy for minutes. The statistics and the histogram always take every point.
inline constexpr std::size_t kMaxDrawnPoints = 20000;

// The points a chart draws: all of them up to `maxPoints`; above, the points are cut into runs of
// neighbours and each run gives its lowest and its highest value, in their order, so the line
// keeps its outline and every run's extremes.
std::vector<ResultPoint> pointsToDraw(const std::vector<ResultPoint> &points,
                                      std::size_t maxPoints = kMaxDrawnPoints);

// The classes of a histogram: about √n of equal width (at most 30) from the smallest to the
// largest value; the largest value counts in the last class.
struct HistogramClasses {
    double start = 0;
    double width = 0;
    std::vector<int> counts;
};
HistogramClasses histogramClasses(const std::vector<ResultPoint> &points);

// The series' object names, for whoever looks at a chart (the tests).
namespace ChartSeries {
inline const QString values = QStringLiteral("values");
inline const QString mean = QStringLiteral("mean");
inline const QString upper2s = QStringLiteral("upper2s");
inline const QString lower2s = QStringLiteral("lower2s");
inline const QString upper3s = QStringLiteral("upper3s");
inline const QString lower3s = QStringLiteral("lower3s");
inline const QString outside2s = QStringLiteral("outside2s");
inline const QString outside3s = QStringLiteral("outside3s");
inline const QString histogram = QStringLiteral("histogram");
} // namespace ChartSeries

// New charts; the caller owns them. Numbers and dates follow `locale`. (a QChartView that shows one takes it
// over).
QChart *buildControlChart(const ChartData &data, const ChartTexts &texts, const QLocale &locale = QLocale());
QChart *buildHistogram(const ChartData &data, const ChartTexts &texts, const QLocale &locale = QLocale());

// The size a chart of its own is drawn at, where no window gives one.
inline constexpr QSize kChartImageSize(1200, 750);

// `chart` drawn offscreen as a view of `size` shows it, into an image with `pixelRatio` pixels to
// each of the view's (sharper on paper than on a screen); takes `chart` over.
QImage controlChartImage(QChart *chart, const QSize &size, qreal pixelRatio);

// Draws the chart of `view` onto a page of `printer` (paper or its PDF output), as large as the
// page allows; false when the printer cannot be painted on.
bool printChart(QChartView *view, QPrinter &printer);
// Writes the chart of `view` to a PNG image or a PDF file, as the name ends; `cause` says why
// not when it fails.
bool exportChart(QChartView *view, const QString &path, const QString &title, QString *cause = nullptr);
