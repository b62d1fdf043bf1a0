// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/ReportCharts.h"

#include <QLocale>
#include <QString>

#include <functional>

class QChart;

// The charts of report layouts ({{chart.F}}) are the chart window's control chart of the report's
// rows, drawn offscreen in the chosen language: `text` gives the main window's text of a key,
// `caption` a result field's caption, `locale` the numbers' and dates' conventions, each asked
// when a chart is drawn, so that a report follows a language chosen since.
ReportChartDrawer controlChartDrawer(std::function<QString(const QString &key)> text,
                                     std::function<QString(const QString &field)> caption,
                                     std::function<QLocale()> locale);

// The image of `chart` (taken over) for `size` layout units on a page: laid out as a view a quarter
// larger shows it, so that its legend fits in every language, with 240 dpi on paper.
QImage reportChartImage(QChart *chart, const QSize &size);
inline constexpr double kReportChartLayoutScale = 1.25;
inline constexpr double kReportChartPixelRatio = 2.0;
