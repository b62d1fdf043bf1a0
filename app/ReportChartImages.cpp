// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ReportChartImages.h"

#include "app/ControlChart.h"

#include <QChart>
#include <QImage>

ReportChartDrawer controlChartDrawer(std::function<QString(const QString &key)> text,
                                     std::function<QString(const QString &field)> caption,
                                     std::function<QLocale()> locale) {
    // The three functions are moved into the drawer and called on each drawing, so the texts,
    // captions and locale are the ones current when the report is made.
    return [text = std::move(text), caption = std::move(caption),
            locale = std::move(locale)](const ReportChart &chart, const QSize &size) {
        ChartData data;
        data.resultCaption = caption(chart.field);
        data.points = chart.points;
        data.statistics = chart.statistics;
        return reportChartImage(buildControlChart(data, chartTexts(text), locale()), size);
    };
}

QImage reportChartImage(QChart *chart, const QSize &size) {
    // For example, a size of 400×300 units is laid out as 500×375 (scale 1.25) and passed on with
    // a pixel ratio of 2.0.
    return controlChartImage(chart, size * kReportChartLayoutScale, kReportChartPixelRatio);
}
