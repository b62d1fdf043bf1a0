// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ui/ReportPreview.h"

#include "reports/ReportDocument.h"
#include "reports/ReportEngine.h"
#include "reports/ReportRows.h"
#include "reports/ReportTexts.h"
#include "reports/ui/PageSetupDialog.h"
#include "reports/ui/ReportPageView.h"
#include "support/DesignScale.h"
#include "support/GeneralError.h"
#include "support/MessageService.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Zoom levels in percent; the combo box holds each as its item data, and the constructor selects
// index 2, which is 100 %.
const int kZoomSteps[] = {50, 75, 100, 125, 150, 200, 300};

// The pages a preview lays out without asking first; the environment may set fewer (for tests).
int askAbovePages() {
    bool set = false;
    // An unset, non-numeric, zero or negative value falls back to kAskAbovePages, so the
    // environment can only set a positive limit.
    const int pages = qEnvironmentVariableIntValue("QUARVEL_PREVIEW_ASK_PAGES", &set);
    return set && pages > 0 ? pages : ReportPreview::kAskAbovePages;
}

} // namespace

// Reads the parts two at a time as a description and its patterns, so a trailing description
// without patterns is dropped and an empty filter gives an empty result; "Layout|*.qrl;*.txt"
// becomes "Layout (*.qrl *.txt)".
QString qtFileFilter(const QString &filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters.append(QStringLiteral("%1 (%2)").arg(
            parts[i], QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '))));
    return filters.join(QStringLiteral(";;"));
}

ReportPreview::ReportPreview(ReportEngine &engine, const ReportRows &rows, const QString &layoutFilter,
                             std::function<void()> openDesigner, QWidget *parent)
    : QDialog(parent)
    , _engine(engine)
    , _rows(rows)
    , _layoutFilter(layoutFilter)
    , _openDesigner(std::move(openDesigner)) {
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(reportText("strPREVIEW_TITLE"));
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    _toolBar = new QToolBar(this);
    // Adds a toolbar action with a translated text whose member slot runs inside runGuarded; the
    // member pointer is captured by value, so one helper serves every action.
    auto add = [this](const char *key, const char *name, auto slot) {
        QAction *action = _toolBar->addAction(reportText(key));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this,
                [this, slot] { runGuarded([this, slot] { (this->*slot)(); }); });
        return action;
    };
    add("strPRINT", "actPrint", &ReportPreview::print);
    add("strPAGE_SETUP", "actPageSetup", &ReportPreview::pageSetup);
    _toolBar->addSeparator();
    _zoom = new QComboBox(this);
    _zoom->setObjectName(QStringLiteral("zoom"));
    _zoom->setToolTip(reportText("strZOOM"));
    for (int step : kZoomSteps)
        _zoom->addItem(QStringLiteral("%1 %").arg(step), step);
    // The index is set before the signal is connected, so construction does not call
    // setZoomPercent; render() reads the zoom from the combo box instead.
    _zoom->setCurrentIndex(2);
    connect(_zoom, &QComboBox::currentIndexChanged, this,
            [this](int index) { setZoomPercent(_zoom->itemData(index).toInt()); });
    _toolBar->addWidget(_zoom);
    _toolBar->addSeparator();
    QAction *first = _toolBar->addAction(QStringLiteral("|<"));
    first->setObjectName(QStringLiteral("actFirstPage"));
    first->setToolTip(reportText("strFIRST_PAGE"));
    connect(first, &QAction::triggered, this, [this] { showPage(0); });
    QAction *previous = _toolBar->addAction(QStringLiteral("<"));
    previous->setObjectName(QStringLiteral("actPreviousPage"));
    previous->setToolTip(reportText("strPREVIOUS_PAGE"));
    // Needs no range check here: showPage clamps, so "previous" on the first page stays on it and
    // "next" on the last one stays there.
    connect(previous, &QAction::triggered, this, [this] { showPage(currentPage() - 1); });
    _pageLabel = new QLabel(this);
    _pageLabel->setObjectName(QStringLiteral("pageLabel"));
    _pageLabel->setContentsMargins(6, 0, 6, 0);
    _toolBar->addWidget(_pageLabel);
    QAction *next = _toolBar->addAction(QStringLiteral(">"));
    next->setObjectName(QStringLiteral("actNextPage"));
    next->setToolTip(reportText("strNEXT_PAGE"));
    connect(next, &QAction::triggered, this, [this] { showPage(currentPage() + 1); });
    QAction *last = _toolBar->addAction(QStringLiteral(">|"));
    last->setObjectName(QStringLiteral("actLastPage"));
    last->setToolTip(reportText("strLAST_PAGE"));
    connect(last, &QAction::triggered, this,
            [this] { showPage(_document ? _document->pageCount() - 1 : 0); });
    _toolBar->addSeparator();
    _findText = new QLineEdit(this);
    _findText->setObjectName(QStringLiteral("findText"));
    _findText->setPlaceholderText(reportText("strFIND"));
    _findText->setMaximumWidth(DesignScale::of(this).toScreenX(200));
    _toolBar->addWidget(_findText);
    // Return in the search field and the find action (added below) both end up in find().
    connect(_findText, &QLineEdit::returnPressed, this, [this] { runGuarded([this] { find(); }); });
    add("strFIND", "actFind", &ReportPreview::find);
    _toolBar->addSeparator();
    add("strOPEN_LAYOUT", "actOpen", &ReportPreview::openLayout);
    add("strEXPORT_PDF", "actExportPdf", &ReportPreview::exportPdfChosen);
    add("strEDIT", "actEdit", &ReportPreview::edit);
    _toolBar->addSeparator();
    QAction *close = _toolBar->addAction(reportText("strCLOSE"));
    close->setObjectName(QStringLiteral("actClose"));
    connect(close, &QAction::triggered, this, &QDialog::accept);

    // Created without a parent; setWidget below hands the view to the scroll area, which owns it
    // from then on.
    _page = new ReportPageView;
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("pageArea"));
    _scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _scroll->setBackgroundRole(QPalette::Dark);
    _scroll->setWidget(_page);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_toolBar);
    layout->addWidget(_scroll, 1);
    // The size is given in design units and scaled to the screen, and it is never larger than the
    // space availableSize reports.
    resize(DesignScale::of(this).toScreen(QSize(1000, 750)).boundedTo(availableSize(this)));
}

ReportPreview::~ReportPreview() = default;

bool ReportPreview::render() {
    // Laying out thousands of pages takes minutes and much memory, with the window standing
    // still meanwhile: the user hears how long the report will be before that starts.
    if (_rows.rowCount() > ReportEngine::kPageEstimateSampleRows) {
        const int pages = _engine.estimatePageCount(_rows);
        if (pages > askAbovePages() &&
            !messageService().askYesNo(
                reportText("strPREVIEW_MANY_PAGES")
                    .arg(QLocale().toString(pages), QLocale().toString(_rows.rowCount()))))
            return false;
    }
    // Above keepLaidOutRows the static prepareForPrinting lays out batches with report variables
    // taken at this moment; at or below it the engine lays out the whole report.
    std::unique_ptr<ReportDocument> document =
        _rows.rowCount() > _batching.keepLaidOutRows
            ? ReportEngine::prepareForPrinting(_engine.layout(), _engine.fileName(), _rows,
                                               reportVariablesNow(_engine.fileName()), _batching)
            : _engine.prepare(_rows);
    // The view receives the new pointer before the move replaces _document and destroys the old
    // document, so the view never points to a deleted one.
    _page->setDocument(document.get());
    _document = std::move(document);
    // Applies the zoom chosen in the combo box to the new document, whose size the view has just
    // computed.
    _page->setZoom(_zoom->currentData().toInt() / 100.0);
    showPage(0);
    return true;
}

int ReportPreview::currentPage() const {
    return _page->page();
}

void ReportPreview::showPage(int page) {
    if (!_document)
        return;
    // The clamp keeps the index within 0 and the last page. Scrolling back to the top makes each
    // page that is shown start at its top.
    _page->setPage(std::clamp(page, 0, _document->pageCount() - 1));
    _scroll->verticalScrollBar()->setValue(0);
    updatePageLabel();
}

void ReportPreview::updatePageLabel() {
    // Pages are counted from 1 for the user; without a document the label reads as page 1 of 1.
    _pageLabel->setText(
        reportText("strPAGE_OF").arg(currentPage() + 1).arg(_document ? _document->pageCount() : 1));
}

void ReportPreview::setZoomPercent(int percent) {
    const int index = _zoom->findData(percent);
    // Changing the index emits currentIndexChanged, which calls this function again; that nested
    // call finds the index already current and only sets the zoom, so the calls do not loop.
    if (index >= 0 && index != _zoom->currentIndex())
        _zoom->setCurrentIndex(index); // comes back here through the signal
    // A percent that is not among kZoomSteps still zooms the view, but leaves the combo box as it
    // was.
    _page->setZoom(percent / 100.0);
}

bool ReportPreview::findNext(const QString &text) {
    if (!_document || text.isEmpty())
        return false;
    // The search starts after the current page and then again from page 0, so a match that is only
    // on the current page is found again and shown where it is.
    int page = _document->findText(text, currentPage() + 1);
    if (page < 0)
        page = _document->findText(text, 0);
    if (page < 0)
        return false;
    showPage(page);
    return true;
}

void ReportPreview::find() {
    const QString text = _findText->text();
    // An empty search does nothing but return focus to the field; only a failed search shows a
    // message.
    if (!text.isEmpty() && !findNext(text))
        messageService().showInformation(reportText("strNOT_FOUND").arg(text));
    _findText->setFocus();
}

void ReportPreview::print() {
    if (!_document)
        return;
    // Full-page mode makes the printer leave the margins to the document, and applyPageLayout sets
    // the paper before any print dialog, so the dialog opens with the document's page.
    QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setDocName(QFileInfo(_engine.fileName()).completeBaseName());
    _document->applyPageLayout(&printer);
    // Without a default printer the user picks one.
    if (QPrinterInfo::defaultPrinter().isNull()) {
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    // "Print to file" goes the PDF export's way, so an existing file is replaced only by a whole one.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        const QString fileName = printer.outputFileName();
        QString cause;
        // Passes the printer's page range to the export, so "print to file" writes the pages the
        // dialog chose.
        if (!_document->exportPdf(fileName, printer.docName(), &cause, printer.fromPage(), printer.toPage()))
            throw Exception(reportText("strPDF_WRITE_ERROR").arg(fileName, cause));
        return;
    }
    _document->print(&printer);
}

void ReportPreview::pageSetup() {
    // The page setup dialog edits a copy, so cancelling it leaves the engine unchanged.
    ReportLayout layout = _engine.layout();
    if (!editPageSetup(layout, this))
        return;
    const ReportLayout before = _engine.layout();
    _engine.setLayout(layout, _engine.fileName());
    // The page is remembered before rendering and shown again afterwards; if the report now has
    // fewer pages, showPage clamps it to the last one.
    const int page = currentPage();
    // If the user declines a long report, the previous layout is restored, which matches the
    // document that is still on show.
    if (!render()) {
        _engine.setLayout(before, _engine.fileName());
        return;
    }
    showPage(page);
}

void ReportPreview::openLayout() {
    const QString file =
        QFileDialog::getOpenFileName(this, QString(), QString(), qtFileFilter(_layoutFilter));
    if (file.isEmpty())
        return;
    // loadFromFile replaces both the layout and its file name, so both are kept to undo a declined
    // render.
    const ReportLayout before = _engine.layout();
    const QString beforeFile = _engine.fileName();
    _engine.loadFromFile(file);
    if (!render())
        _engine.setLayout(before, beforeFile);
}

void ReportPreview::exportPdf(const QString &fileName) {
    if (!_document)
        return;
    QString cause;
    // The PDF takes its document name from the layout file's base name, as print() does for the
    // printer's document name.
    if (!_document->exportPdf(fileName, QFileInfo(_engine.fileName()).completeBaseName(), &cause))
        throw Exception(reportText("strPDF_WRITE_ERROR").arg(fileName, cause));
}

void ReportPreview::exportPdfChosen() {
    QString file =
        QFileDialog::getSaveFileName(this, QString(), QString(), qtFileFilter(reportText("strPDF_FILTER")));
    if (file.isEmpty())
        return;
    // Adds ".pdf" only when there is no suffix at all: "report" becomes "report.pdf", while
    // "report.v2" is kept as it is.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".pdf");
    exportPdf(file);
}

void ReportPreview::edit() {
    // Renders again after the designer closes so that the preview shows the layout the engine now
    // holds; without a designer callback it simply renders the current layout again.
    if (_openDesigner)
        _openDesigner();
    render();
}
