// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/ControlChart.h"

#include <QDialog>

#include <array>
#include <functional>

class QChartView;
class QComboBox;
class QPushButton;
class QTabWidget;

// The statistics window of the archive: one result, chosen in a list, over the rows of the
// archive's filter as a control chart and as a histogram, printed and exported as the user asks.
class ChartWindow : public QDialog {
    Q_OBJECT

public:
    // `source` reads the values and the statistics of a result (from the database); `text` gives
    // the main window's text of a key in the chosen language; `captions` name the results.
    ChartWindow(std::function<ChartData(StatisticsResult)> source,
                std::function<QString(const QString &key)> text,
                const std::array<QString, kStatisticsResultCount> &captions, QWidget *parent = nullptr);

    // Shows `result` (read again from the source).
    void showResult(StatisticsResult result);
    StatisticsResult result() const;
    QChartView *controlChartView() const { return _controlView; }
    QChartView *histogramView() const { return _histogramView; }
    QTabWidget *pages() const { return _pages; }
    // The texts again, after the language changed.
    void retranslate();

    // Asks for a file and writes the shown chart to it (PNG or PDF); the file dialog is the
    // caller's to give, so that tests can answer it.
    std::function<QString(const QString &filter)> chooseExportFile;
    // Writes the shown chart to `path`; a failure raises an Exception naming the file.
    void exportTo(const QString &path);

private:
    QChartView *shownView() const;
    void printShown();
    void exportShown();

    std::function<ChartData(StatisticsResult)> _source;
    std::function<QString(const QString &key)> _text;
    std::array<QString, kStatisticsResultCount> _captions;
    ChartData _data;
    QComboBox *_resultChoice;
    QTabWidget *_pages;
    QChartView *_controlView;
    QChartView *_histogramView;
    QPushButton *_printButton;
    QPushButton *_exportButton;
    QPushButton *_closeButton;
};
