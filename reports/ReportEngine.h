// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/ReportLayout.h"
#include "reports/ReportTemplate.h"

#include <QString>

#include <memory>

class ReportDocument;
struct ReportBatching;
class ReportRows;

// The report engine of a run: the layout held since the last print (or the initial one) with its
// file name, and the rendering of it over rows.
class ReportEngine {
public:
    ReportEngine();

    const ReportLayout &layout() const { return _layout; }
    // The file the layout came from; empty for the initial layout.
    const QString &fileName() const { return _fileName; }
    void setLayout(const ReportLayout &layout, const QString &fileName);

    // Loads a layout file, replacing the one held: its variant in the report texts' language
    // when there is one beside it (layoutFileForLanguage). A file that has vanished meanwhile
    // gives an empty layout and no error; an unusable one raises ReportLayoutError and keeps the
    // old one.
    void loadFromFile(const QString &fileName);

    // Renders the held layout over `rows`; images come from the layout file's folder.
    std::unique_ptr<ReportDocument> prepare(const ReportRows &rows) const;
    static std::unique_ptr<ReportDocument> prepare(const ReportLayout &layout, const QString &fileName,
                                                   const ReportRows &rows);
    static std::unique_ptr<ReportDocument> prepare(const ReportLayout &layout, const QString &fileName,
                                                   const ReportRows &rows, const ReportVariables &variables,
                                                   const ReportLimits &limits = ReportLimits());

    // For printing and PDF: a report whose body the layout lets cut at its row section
    // (splitAtRowSection) is laid out and painted a batch of rows at a time, in memory that does
    // not grow with the rows (`rows` must then outlive the document); any other is rendered whole
    // as prepare does.
    static std::unique_ptr<ReportDocument> prepareForPrinting(const ReportLayout &layout,
                                                              const QString &fileName, const ReportRows &rows,
                                                              const ReportVariables &variables,
                                                              const ReportBatching &batching);

    // How many pages the held layout will make over `rows`, told before a long layout starts: the
    // pages of the first `sampleRows` rows scaled to all of them, rounded up (so the fixed text
    // around the rows is counted more than once: a little more, rarely fewer, than the report
    // makes); exact when there are no more rows than that.
    int estimatePageCount(const ReportRows &rows, int sampleRows = kPageEstimateSampleRows) const;
    static constexpr int kPageEstimateSampleRows = 500;

private:
    ReportLayout _layout;
    QString _fileName;
};

// The variables of a report printed now with the layout file `fileName`.
ReportVariables reportVariablesNow(const QString &fileName);
