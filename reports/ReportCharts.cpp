// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ReportCharts.h"

namespace {

ReportChartDrawer &installedDrawer() {
    // One drawer for the whole program, built on first use and empty until setReportChartDrawer
    // installs one.
    static ReportChartDrawer drawer;
    return drawer;
}

} // namespace

void setReportChartDrawer(ReportChartDrawer drawer) {
    installedDrawer() = std::move(drawer);
}

bool hasReportChartDrawer() {
    return static_cast<bool>(installedDrawer());
}

QImage drawReportChart(const ReportChart &chart, const QSize &size) {
    const ReportChartDrawer &drawer = installedDrawer();
    return drawer ? drawer(chart, size) : QImage();
}

bool isReportChartField(const QString &field) {
    // The stored columns' own spelling: a template's names are case-sensitive.
    const std::optional<StatisticsResult> result = statisticsResultNamed(field);
    // The name must match the result's column exactly, so a name that resolves to a result but is
    // spelled differently is refused.
    return result && statisticsColumn(*result) == field;
}

QString reportChartUrl(const QString &field) {
    return QStringLiteral("quarvel-chart:") + field;
}

QString reportChartHtml(const QString &field) {
    // The element's width and height are the chart's page size in layout units.
    return QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\" />")
        .arg(reportChartUrl(field))
        .arg(kReportChartSize.width())
        .arg(kReportChartSize.height());
}
