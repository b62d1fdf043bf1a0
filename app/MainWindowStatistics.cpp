// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's statistics of the archive: the summary line under the archive's grid, read
// from the database with every "Start", and the chart window of one result over the same rows.
#include "app/ChartWindow.h"
#include "app/MainWindow.h"
#include "app/RibbonIcons.h"
#include "i18n/LanguageFile.h"
#include "i18n/LinkedTextContainer.h"
#include "store/MeasurementStore.h"
#include "store/SummaryLine.h"
#include "support/Exceptions.h"
#include "support/GeneralError.h"

#include <QAction>
#include <QLabel>

namespace {

// The captions of the results as the archive's dataset labels them in the chosen language.
std::array<QString, kStatisticsResultCount> resultCaptions(const MeasurementStore *store) {
    std::array<QString, kStatisticsResultCount> captions;
    for (std::size_t i = 0; i < kStatisticsResultCount; ++i) {
        const QString column = statisticsColumn(static_cast<StatisticsResult>(i));
        const DataField *field = store ? store->archive().findField(column) : nullptr;
        captions[i] = field && !field->displayLabel().isEmpty() ? field->displayLabel() : column;
    }
    return captions;
}

} // namespace

QLocale MainWindow::chosenLocale() const {
    return languageLocale(languageLink ? languageLink->activeLanguage() : 1);
}

void MainWindow::createStatisticsCommands() {
    statisticsChartAction = makeAction("acStatisticsChart", RibbonIcons::ImageChart);
    connect(statisticsChartAction, &QAction::triggered, this,
            [this] { runGuarded([this] { openStatisticsChart(); }); });
}

void MainWindow::summarizeArchive() {
    _archiveSummary.reset();
    showArchiveSummary();
    _archiveSummary = _store->summarizeArchive(_store->archiveFilter());
    showArchiveSummary();
}

void MainWindow::showArchiveSummary() {
    if (!archiveSummaryLabel)
        return;
    if (!_archiveSummary) {
        archiveSummaryLabel->clear();
        return;
    }
    SummaryLineTexts texts;
    texts.result = languageText(QStringLiteral("strSTAT_RESULT"));
    texts.noRows = languageText(QStringLiteral("strSTAT_NO_ROWS"));
    texts.captions = resultCaptions(_store);
    archiveSummaryLabel->setText(formatSummaryLine(*_archiveSummary, texts));
    if (chartWindow) {
        chartWindow->setLocale(chosenLocale());
        chartWindow->retranslate();
    }
}

void MainWindow::openStatisticsChart() {
    if (!_store)
        return;
    // The chart shows the rows of the last "Start"; before one there are none.
    if (!_store->archive().active())
        throw Exception(languageText(QStringLiteral("strCHART_NOT_LOADED")));
    if (!chartWindow) {
        chartWindow = new ChartWindow(
            [this](StatisticsResult result) {
                ChartData chartData;
                const ArchiveFilter &filter = _store->archiveFilter();
                chartData.statistics = _store->summarizeArchive(filter).of(result);
                chartData.points = _store->readArchiveSeries(filter, result);
                return chartData;
            },
            [this](const QString &key) { return languageText(key); }, resultCaptions(_store), this);
    }
    // Its axes read in the chosen language, whatever the system's locale.
    chartWindow->setLocale(chosenLocale());
    chartWindow->showResult(chartWindow->result());
    chartWindow->show();
    chartWindow->raise();
    chartWindow->activateWindow();
}
