// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ReportEngine.h"

#include "reports/LeadingReportRows.h"
#include "reports/ReportDocument.h"
#include "reports/ReportRows.h"
#include "reports/ReportTexts.h"
#include "support/VersionText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <limits>

ReportEngine::ReportEngine()
    : _layout(initialReportLayout()) {}

void ReportEngine::setLayout(const ReportLayout &layout, const QString &fileName) {
    _layout = layout;
    _fileName = fileName;
}

void ReportEngine::loadFromFile(const QString &fileName) {
    // A sample layout prints in the language the program speaks.
    const QString file = layoutFileForLanguage(fileName, reportLanguageTag());
    // Reading into a local before assigning means a ReportLayoutError from readReportLayoutFile
    // leaves both the held layout and its file name as they were.
    ReportLayout layout = readReportLayoutFile(file);
    _layout = std::move(layout);
    // The language variant's path is kept, not the one asked for, so prepare takes images from the
    // folder of the file actually read.
    _fileName = file;
}

std::unique_ptr<ReportDocument> ReportEngine::prepare(const ReportRows &rows) const {
    return prepare(_layout, _fileName, rows);
}

int ReportEngine::estimatePageCount(const ReportRows &rows, int sampleRows) const {
    // Clamping to at least one row keeps the sample non-empty; with no rows at all, sample and
    // report both count zero, so the early return below runs and nothing is divided by zero.
    const LeadingReportRows sample(rows, std::max(1, sampleRows));
    const int samplePages = prepare(sample)->pageCount();
    if (sample.rowCount() >= rows.rowCount())
        return samplePages;
    // Rounds samplePages × total ÷ sampled rows up, in 64 bits so the product cannot overflow: 3
    // pages for 500 sampled rows over 1200 rows gives (3600 + 499) / 500 = 8.
    const qint64 pages =
        (static_cast<qint64>(samplePages) * rows.rowCount() + sample.rowCount() - 1) / sample.rowCount();
    return static_cast<int>(std::min<qint64>(pages, std::numeric_limits<int>::max()));
}

std::unique_ptr<ReportDocument> ReportEngine::prepare(const ReportLayout &layout, const QString &fileName,
                                                      const ReportRows &rows) {
    // Each call stamps the variables with the current time, so two prepares of the same rows can
    // show different print times.
    return prepare(layout, fileName, rows, reportVariablesNow(fileName));
}

std::unique_ptr<ReportDocument> ReportEngine::prepare(const ReportLayout &layout, const QString &fileName,
                                                      const ReportRows &rows,
                                                      const ReportVariables &variables,
                                                      const ReportLimits &limits) {
    const QSet<QString> used =
        templateNames(layout.header) + templateNames(layout.body) + templateNames(layout.footer);
    const ReportData data(rows, variables, &used);
    // Without a file name the folder stays empty, which the document takes as no images to load.
    const QString folder = fileName.isEmpty() ? QString() : QFileInfo(fileName).absolutePath();
    return std::make_unique<ReportDocument>(layout, data, folder, limits);
}

std::unique_ptr<ReportDocument>
ReportEngine::prepareForPrinting(const ReportLayout &layout, const QString &fileName, const ReportRows &rows,
                                 const ReportVariables &variables, const ReportBatching &batching) {
    // A body the layout cannot cut at its row section falls back to the whole render, with default
    // limits and no batching.
    const std::optional<RowSectionSplit> split = splitAtRowSection(layout.body);
    if (!split)
        return prepare(layout, fileName, rows, variables);
    const QSet<QString> used =
        templateNames(layout.header) + templateNames(layout.body) + templateNames(layout.footer);
    // Rows are built on demand from `rows`, which is why the caller must keep them alive as long
    // as the returned document.
    auto data = std::make_unique<ReportData>(rows, variables, &used, ReportData::RowBuilding::OnDemand);
    const QString folder = fileName.isEmpty() ? QString() : QFileInfo(fileName).absolutePath();
    return std::make_unique<ReportDocument>(layout, std::move(data), *split, rows.rowCount(), folder,
                                            batching);
}

ReportVariables reportVariablesNow(const QString &fileName) {
    ReportVariables variables;
    variables.printedAt = QDateTime::currentDateTime();
    variables.layoutName = QFileInfo(fileName).fileName();
    variables.version = getVersionString(QCoreApplication::applicationFilePath());
    return variables;
}
