// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/ReportDocument.h"

#include <QDialog>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolBar;
class ReportEngine;
class ReportPageView;
class ReportRows;

// The modal, maximised preview of a report at 100 %: print on the default printer, page setup,
// zoom, first/previous/next/last page, find, open another layout, PDF export and "edit", which
// opens the designer on the layout shown.
class ReportPreview : public QDialog {
    Q_OBJECT

public:
    // `layoutFilter` is the layout file dialog's filter ("Text|*.qrl"); `openDesigner` runs the
    // designer on the engine's layout.
    ReportPreview(ReportEngine &engine, const ReportRows &rows, const QString &layoutFilter,
                  std::function<void()> openDesigner, QWidget *parent = nullptr);
    ~ReportPreview() override;

    // Renders the engine's layout over the rows; a template error raises ReportTemplateError.
    // A report of more pages than the preview lays out without asking (kAskAbovePages, or
    // QUARVEL_PREVIEW_ASK_PAGES) first says about how many it will make and asks whether to go
    // on; false when the user declined, and the preview then shows what it showed before.
    bool render();
    static constexpr int kAskAbovePages = 2000;
    // A report of more rows than `batching.keepLaidOutRows` whose layout has a row section is
    // laid out a batch of rows at a time, as pages are shown, so that the preview's memory does
    // not grow with the rows; a smaller one is laid out whole. Takes effect at the next render().
    void setBatching(const ReportBatching &batching) { _batching = batching; }

    const ReportDocument *document() const { return _document.get(); }
    int currentPage() const;
    void showPage(int page);
    void setZoomPercent(int percent);
    // Finds text from the page after the current one on, wrapping around; false when not found.
    bool findNext(const QString &text);
    // Writes the PDF; a file that cannot be written raises the general error.
    void exportPdf(const QString &fileName);

    QToolBar *toolBar() const { return _toolBar; }

private:
    void print();
    void pageSetup();
    void openLayout();
    void exportPdfChosen();
    void edit();
    void find();
    void updatePageLabel();

    ReportEngine &_engine;
    const ReportRows &_rows;
    QString _layoutFilter;
    std::function<void()> _openDesigner;
    std::unique_ptr<ReportDocument> _document;
    ReportBatching _batching = reportBatchingFromEnvironment();

    QToolBar *_toolBar;
    QComboBox *_zoom;
    QLabel *_pageLabel;
    QLineEdit *_findText;
    QScrollArea *_scroll;
    ReportPageView *_page;
};

// "Text|*.ext|Text|*.ext" as Qt's "Text (*.ext);;Text (*.ext)".
QString qtFileFilter(const QString &filter);
