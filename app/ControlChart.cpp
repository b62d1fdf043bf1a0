// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ControlChart.h"

#include "store/FieldFormats.h"
#include "store/MeasurementFields.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QFileInfo>
#include <QImage>
#include <QLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// The upper bound on histogram classes, however many values there are.
constexpr int kMaxHistogramClasses = 30;
// The 2s and 3s colours are shared by the limit lines and by the marks of points beyond them.
const QColor kValueColour(0x1f, 0x5f, 0xa8);
const QColor kMeanColour(0x2e, 0x7d, 0x32);
const QColor kLimit2sColour(0xef, 0x8f, 0x00);
const QColor kLimit3sColour(0xc6, 0x28, 0x28);

// Histogram class bounds of every result are formatted with the dry matter field's display format.
QString resultFormat() {
    return measurementField(MeasurementFieldId::DryMatter).displayFormat;
}

QLineSeries *line(const QString &name, const QString &caption, const QColor &colour, Qt::PenStyle style) {
    auto *series = new QLineSeries;
    series->setObjectName(name);
    series->setName(caption);
    QPen pen(colour);
    pen.setWidthF(style == Qt::SolidLine ? 1.5 : 1.2);
    pen.setStyle(style);
    series->setPen(pen);
    return series;
}

// Marks are 9 px across, filled and bordered in the same colour.
QScatterSeries *marks(const QString &name, const QString &caption, const QColor &colour) {
    auto *series = new QScatterSeries;
    series->setObjectName(name);
    series->setName(caption);
    series->setColor(colour);
    series->setBorderColor(colour);
    series->setMarkerSize(9);
    return series;
}

// The series joins the chart before it is attached to the axes, which the chart already holds at
// every call site.
void attach(QChart *chart, QAbstractSeries *series, QAbstractAxis *x, QAbstractAxis *y) {
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

} // namespace

// One key per text, read through the caller's translation function.
ChartTexts chartTexts(const std::function<QString(const QString &key)> &text) {
    ChartTexts texts;
    texts.title = text(QStringLiteral("strCHART_TITLE"));
    texts.thinnedTitle = text(QStringLiteral("strCHART_TITLE_THINNED"));
    texts.histogramTitle = text(QStringLiteral("strCHART_HISTOGRAM_TITLE"));
    texts.values = text(QStringLiteral("strCHART_VALUES"));
    texts.mean = text(QStringLiteral("strCHART_MEAN"));
    texts.limit2s = text(QStringLiteral("strCHART_LIMIT_2S"));
    texts.limit3s = text(QStringLiteral("strCHART_LIMIT_3S"));
    texts.outside2s = text(QStringLiteral("strCHART_OUTSIDE_2S"));
    texts.outside3s = text(QStringLiteral("strCHART_OUTSIDE_3S"));
    texts.timeAxis = text(QStringLiteral("strCHART_TIME_AXIS"));
    texts.countAxis = text(QStringLiteral("strCHART_COUNT_AXIS"));
    return texts;
}

// The limits are strict. With mean 50 and s 2: 54 is Inside, 55 (distance 5 > 4) is Outside2s, and
// 57 (distance 7 > 6) is Outside3s. Without a mean, or without a positive standard deviation,
// every point is Inside.
PointMark pointMark(double value, const ResultStatistics &statistics) {
    if (!statistics.mean || !statistics.standardDeviation || *statistics.standardDeviation <= 0.0)
        return PointMark::Inside;
    const double distance = std::fabs(value - *statistics.mean);
    const double s = *statistics.standardDeviation;
    if (distance > 3.0 * s)
        return PointMark::Outside3s;
    if (distance > 2.0 * s)
        return PointMark::Outside2s;
    return PointMark::Inside;
}

// Thins by keeping only the lowest and highest value of each run of neighbours. With 10 points and
// maxPoints 4, runs is 2 and runLength is 5, giving runs [0,5) and [5,10) and at most 4 points.
// The chunk count never exceeds runs, so the result holds at most maxPoints. Input at or under the
// cap, or a cap below 2, comes back whole.
std::vector<ResultPoint> pointsToDraw(const std::vector<ResultPoint> &points, std::size_t maxPoints) {
    if (points.size() <= maxPoints || maxPoints < 2)
        return points;
    const std::size_t runs = maxPoints / 2;
    const std::size_t runLength = (points.size() + runs - 1) / runs;
    std::vector<ResultPoint> drawn;
    drawn.reserve(maxPoints);
    for (std::size_t first = 0; first < points.size(); first += runLength) {
        const auto begin = points.begin() + static_cast<std::ptrdiff_t>(first);
        const auto end =
            points.begin() + static_cast<std::ptrdiff_t>(std::min(first + runLength, points.size()));
        // minmax_element returns the first lowest and the last highest. Pushing whichever lies
        // earlier first keeps the kept points in their input order.
        const auto [low, high] = std::minmax_element(
            begin, end, [](const ResultPoint &a, const ResultPoint &b) { return a.value < b.value; });
        drawn.push_back(low < high ? *low : *high);
        // low equals high only for a run of one point, which would otherwise be pushed twice. A
        // run of equal values still yields both its first and its last point.
        if (low != high)
            drawn.push_back(low < high ? *high : *low);
    }
    return drawn;
}

// Sets the class count to ceil(sqrt(n)), clamped to 1..30, each class range/count wide and
// starting at the lowest value. With 10 values from 2.0 to 5.0 there are 4 classes of width 0.75.
// The value 5.0 computes index 4 and is clamped into the last class. Empty input returns the
// default classes.
HistogramClasses histogramClasses(const std::vector<ResultPoint> &points) {
    HistogramClasses classes;
    if (points.empty())
        return classes;
    const auto [low, high] =
        std::minmax_element(points.begin(), points.end(),
                            [](const ResultPoint &a, const ResultPoint &b) { return a.value < b.value; });
    classes.start = low->value;
    const double range = high->value - low->value;
    const int count = range > 0.0 ? std::clamp(static_cast<int>(std::ceil(std::sqrt(points.size()))), 1,
                                               kMaxHistogramClasses)
                                  : 1;
    // All values equal: one class of width 1 around them.
    classes.width = range > 0.0 ? range / count : 1.0;
    // With every value v equal, the single class runs from v − 0.5 to v + 0.5, so each value
    // computes index 0.
    if (range <= 0.0)
        classes.start -= 0.5;
    classes.counts.assign(static_cast<std::size_t>(count), 0);
    for (const ResultPoint &point : points) {
        // The cast truncates, and the clamp keeps edge values and rounding at the top inside the
        // existing classes.
        int index = static_cast<int>((point.value - classes.start) / classes.width);
        index = std::clamp(index, 0, count - 1);
        ++classes.counts[static_cast<std::size_t>(index)];
    }
    return classes;
}

// The time axis runs from the front point's time to the back point's. The line and the ±2s/±3s
// marks are thinned alike before plotting. The y range covers every value and every limit line.
// The returned chart is new and unowned.
QChart *buildControlChart(const ChartData &data, const ChartTexts &texts, const QLocale &locale) {
    auto *chart = new QChart;
    chart->setLocale(locale);
    chart->setLocalizeNumbers(true);
    chart->legend()->setAlignment(Qt::AlignBottom);

    auto *x = new QDateTimeAxis;
    x->setTitleText(texts.timeAxis);
    x->setFormat(locale.dateFormat(QLocale::ShortFormat));
    x->setTickCount(7);
    auto *y = new QValueAxis;
    y->setTitleText(data.resultCaption);
    y->setLabelFormat(QStringLiteral("%.2f"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);

    // With no points, first, last, low and high stay 0. The x axis then spans ±12 h around the
    // epoch, and y gets the margin of 1, giving −1..1.
    qint64 first = 0;
    qint64 last = 0;
    double low = 0;
    double high = 0;
    if (!data.points.empty()) {
        first = data.points.front().startTime.toMSecsSinceEpoch();
        last = data.points.back().startTime.toMSecsSinceEpoch();
        low = high = data.points.front().value;
    }
    // A single day still spans an axis.
    if (last <= first) {
        // One point at noon gives an axis from the midnight before it to the midnight after.
        first -= 12 * 3600 * 1000LL;
        last += 12 * 3600 * 1000LL;
    }

    QLineSeries *values = line(ChartSeries::values, texts.values, kValueColour, Qt::SolidLine);
    QScatterSeries *outside2s = marks(ChartSeries::outside2s, texts.outside2s, kLimit2sColour);
    QScatterSeries *outside3s = marks(ChartSeries::outside3s, texts.outside3s, kLimit3sColour);
    std::vector<ResultPoint> marked2s;
    std::vector<ResultPoint> marked3s;
    // Marks and the y range come from every point, not only the drawn ones, so thinning never
    // hides an outlier's level.
    for (const ResultPoint &point : data.points) {
        low = std::min(low, point.value);
        high = std::max(high, point.value);
        switch (pointMark(point.value, data.statistics)) {
        case PointMark::Outside3s:
            marked3s.push_back(point);
            break;
        case PointMark::Outside2s:
            marked2s.push_back(point);
            break;
        case PointMark::Inside:
            break;
        }
    }
    // Above the cap the line and the marks are thinned alike, and the title says how many points
    // are drawn of how many.
    const std::vector<ResultPoint> drawnValues = pointsToDraw(data.points);
    const std::vector<ResultPoint> drawn2s = pointsToDraw(marked2s);
    const std::vector<ResultPoint> drawn3s = pointsToDraw(marked3s);
    // The title counts as thinned if any of the three series lost points. The thinned title takes
    // the caption, the total, and the number of line points drawn.
    const bool thinned = drawnValues.size() < data.points.size() || drawn2s.size() < marked2s.size() ||
                         drawn3s.size() < marked3s.size();
    chart->setTitle(
        thinned ? texts.thinnedTitle.arg(data.resultCaption).arg(data.points.size()).arg(drawnValues.size())
                : texts.title.arg(data.resultCaption).arg(data.points.size()));
    // x is given in milliseconds since the epoch, which is the scale the QDateTimeAxis range uses.
    const auto plotted = [](const std::vector<ResultPoint> &points) {
        QList<QPointF> at;
        at.reserve(static_cast<qsizetype>(points.size()));
        for (const ResultPoint &point : points)
            at.append(QPointF(static_cast<double>(point.startTime.toMSecsSinceEpoch()), point.value));
        return at;
    };
    // One replace per series: appending point by point redraws for each.
    values->replace(plotted(drawnValues));
    outside2s->replace(plotted(drawn2s));
    outside3s->replace(plotted(drawn3s));
    attach(chart, values, x, y);

    // Each level line spans the whole time axis and widens low and high, so every limit stays
    // inside the y range.
    const auto horizontal = [&](const QString &name, const QString &caption, const QColor &colour,
                                Qt::PenStyle style, double level) {
        QLineSeries *series = line(name, caption, colour, style);
        series->append(static_cast<double>(first), level);
        series->append(static_cast<double>(last), level);
        attach(chart, series, x, y);
        low = std::min(low, level);
        high = std::max(high, level);
        return series;
    };
    // A mean alone gives only the mean line. A standard deviation adds all four limit lines, even
    // when it is zero.
    if (const std::optional<double> mean = data.statistics.mean) {
        horizontal(ChartSeries::mean, texts.mean, kMeanColour, Qt::SolidLine, *mean);
        if (const std::optional<double> s = data.statistics.standardDeviation) {
            horizontal(ChartSeries::upper2s, texts.limit2s, kLimit2sColour, Qt::DashLine, *mean + 2 * *s);
            // One legend entry per pair of lines.
            QLineSeries *lower2s =
                horizontal(ChartSeries::lower2s, QString(), kLimit2sColour, Qt::DashLine, *mean - 2 * *s);
            horizontal(ChartSeries::upper3s, texts.limit3s, kLimit3sColour, Qt::DashDotLine, *mean + 3 * *s);
            QLineSeries *lower3s =
                horizontal(ChartSeries::lower3s, QString(), kLimit3sColour, Qt::DashDotLine, *mean - 3 * *s);
            // The lower lines have empty captions and their legend markers are hidden, so the
            // legend shows one entry per pair.
            for (QLineSeries *series : {lower2s, lower3s})
                chart->legend()->markers(series).constFirst()->setVisible(false);
        }
    }
    attach(chart, outside2s, x, y);
    attach(chart, outside3s, x, y);

    x->setRange(QDateTime::fromMSecsSinceEpoch(first), QDateTime::fromMSecsSinceEpoch(last));
    // Within a few days the dates alone would repeat along the axis: the time shows too.
    if (last - first < 3 * 24 * 3600 * 1000LL)
        x->setFormat(locale.dateTimeFormat(QLocale::ShortFormat));
    // The margin is 5 % of the span: values 40..60 give 39..61 before applyNiceNumbers. Equal
    // values get a margin of 1.
    const double margin = high > low ? (high - low) * 0.05 : 1.0;
    y->setRange(low - margin, high + margin);
    y->applyNiceNumbers();
    return chart;
}

// Classes come from histogramClasses, each labelled "from–to" in the dry matter format. There is
// no legend, because the axis title already names the result.
QChart *buildHistogram(const ChartData &data, const ChartTexts &texts, const QLocale &locale) {
    auto *chart = new QChart;
    chart->setTitle(texts.histogramTitle.arg(data.resultCaption).arg(data.points.size()));
    chart->setLocale(locale);
    chart->setLocalizeNumbers(true);
    chart->legend()->setVisible(false);

    const HistogramClasses classes = histogramClasses(data.points);
    auto *set = new QBarSet(data.resultCaption);
    set->setColor(kValueColour);
    QStringList categories;
    for (std::size_t i = 0; i < classes.counts.size(); ++i) {
        set->append(classes.counts[i]);
        const double from = classes.start + static_cast<double>(i) * classes.width;
        categories << formatFloatDisplay(from, resultFormat(), locale) + QStringLiteral("–") +
                          formatFloatDisplay(from + classes.width, resultFormat(), locale);
    }
    auto *series = new QBarSeries;
    series->setObjectName(ChartSeries::histogram);
    // Bar width 1 makes neighbouring classes touch, as histogram bars do.
    series->setBarWidth(1.0);
    series->append(set);
    chart->addSeries(series);

    auto *x = new QBarCategoryAxis;
    x->append(categories);
    x->setTitleText(data.resultCaption);
    // More than 8 class labels are slanted so they do not overlap.
    x->setLabelsAngle(categories.size() > 8 ? -60 : 0);
    auto *y = new QValueAxis;
    y->setTitleText(texts.countAxis);
    y->setLabelFormat(QStringLiteral("%.0f"));
    const int most =
        classes.counts.empty() ? 0 : *std::max_element(classes.counts.begin(), classes.counts.end());
    // At least 1, so an empty histogram still gets a 0..1 axis.
    y->setRange(0, std::max(1, most));
    y->applyNiceNumbers();
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    return chart;
}

namespace {

// A view never shown takes its size now: a view of its own the image size, one in a window the
// place the window's layout gives it.
void settle(QChartView *view) {
    // A visible view already has its laid-out size, which is then used as it is.
    if (view->isVisible())
        return;
    QWidget *window = view->window();
    if (window == view) {
        view->resize(kChartImageSize);
        return;
    }
    if (window->layout())
        window->layout()->activate();
}

} // namespace

// QChartView takes ownership of `chart`, so the chart is deleted when this local view goes at
// return. The image is size × pixelRatio pixels: 800×600 at ratio 2 gives 1600×1200, painted at
// 800×600 logical size.
QImage controlChartImage(QChart *chart, const QSize &size, qreal pixelRatio) {
    QChartView view(chart);
    view.setRenderHint(QPainter::Antialiasing);
    // White around the chart's rounded corners, as paper is.
    view.setFrameShape(QFrame::NoFrame);
    view.setBackgroundBrush(Qt::white);
    view.resize(size);
    QImage image(size * pixelRatio, QImage::Format_RGB32);
    image.setDevicePixelRatio(pixelRatio);
    // Opaque: an image with an alpha channel would print as two (the image and its mask).
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The widget as a whole, as the PNG export grabs it.
    view.QWidget::render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image;
}

bool printChart(QChartView *view, QPrinter &printer) {
    settle(view);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // The printable area in device pixels at the printer's resolution.
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    // Laid out at the view's size, then scaled to the page as a whole, so the page shows what
    // the screen shows.
    const QSize size = view->size();
    // The smaller of the two ratios keeps the aspect ratio. A 9000×6000 page and a 900×500 view
    // give min(10, 12) = 10.
    const double scale = std::min(page.width() / size.width(), page.height() / size.height());
    painter.scale(scale, scale);
    // The widget as a whole (QGraphicsView::render would draw the scene alone).
    view->QWidget::render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return true;
}

// A "pdf" suffix goes through printChart into a landscape PDF; any other suffix is grabbed as a
// PNG. On a failure to start or to save, `cause`, if given, gets the format's name.
bool exportChart(QChartView *view, const QString &path, const QString &title, QString *cause) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf")) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setDocName(title);
        printer.setCreator(QStringLiteral("Quarvel"));
        if (!printChart(view, printer)) {
            if (cause)
                *cause = QStringLiteral("PDF");
            return false;
        }
        // The PDF is written out when painting ends inside printChart, so its size can be checked
        // here. An empty file counts as a failure.
        return QFileInfo(path).size() > 0;
    }
    settle(view);
    const QImage image = view->grab().toImage();
    if (!image.save(path, "PNG")) {
        if (cause)
            *cause = QStringLiteral("PNG");
        return false;
    }
    return true;
}
