// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/ArchiveStatistics.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The control charts a layout shows with {{chart.F}}: the values of the result F (Wassergehalt,
// Feuchte, Trockensubstanz) of the report's rows over their start time. The report layer has no
// charts of its own (they need widgets): the program hands in the one that draws its chart
// window's chart; without it, and for a result without values, the tag prints nothing.

// What one chart shows: the rows' values of a result, in order of start time, and their
// statistics (as {{n.F}}, {{avg.F}} and {{s.F}} give them).
struct ReportChart {
    QString field;
    std::vector<ResultPoint> points;
    ResultStatistics statistics;
};

// Draws `chart` into an image of `size` layout units (1/96 inch); the image may have more pixels
// than that, so that it prints sharply.
using ReportChartDrawer = std::function<QImage(const ReportChart &chart, const QSize &size)>;
void setReportChartDrawer(ReportChartDrawer drawer);
// The image of `chart`; a null one without a drawer.
QImage drawReportChart(const ReportChart &chart, const QSize &size);
bool hasReportChartDrawer();

// The size a chart takes on the page, in layout units: 169 x 106 mm, within the width of an A4 or
// Letter page and its margins.
inline constexpr QSize kReportChartSize(640, 400);

// The fields a chart can show: those with a control chart in the program.
bool isReportChartField(const QString &field);
// The name under which a report's document holds the image of the chart of `field`.
QString reportChartUrl(const QString &field);
// The element that shows it.
QString reportChartHtml(const QString &field);
