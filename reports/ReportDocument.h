// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/ReportLayout.h"
#include "reports/ReportTemplate.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QTextDocument>
#include <QUrl>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class ReportData;

// The largest image or style sheet a layout may load.
constexpr qint64 kMaxLayoutResourceBytes = 16 * 1024 * 1024;

// The content of a layout's image or style sheet `name`: only a regular file in the layout's
// (canonical) folder or below it, named by a relative path without a symbolic link on the way;
// nothing for anything else (an absolute path, file:// or any other scheme, "..", a link, a FIFO
// or device, a missing or too large file).
std::optional<QByteArray> readLayoutResource(const QString &folder, const QUrl &name);

// A text document that loads images and style sheets only through readLayoutResource; anything
// else, the network above all, yields nothing (an empty image), also where Qt's text engine would
// otherwise open a path itself.
class ReportTextDocument : public QTextDocument {
public:
    ReportTextDocument(const QString &resourceFolder, QObject *parent = nullptr);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    QString _folder; // canonical, empty when nothing may be loaded
};

// How a report printed in batches of rows lays them out: `batchRows` rows to a document at a time;
// a report of at most `keepLaidOutRows` rows keeps the documents of its counting pass for
// painting (one layout instead of two), a larger one lays each batch out again as it is painted.
struct ReportBatching {
    static constexpr int kDefaultBatchRows = 2000;
    static constexpr int kDefaultKeepLaidOutRows = 20000;
    int batchRows = kDefaultBatchRows;
    int keepLaidOutRows = kDefaultKeepLaidOutRows;
};

// The default batching, or with QUARVEL_REPORT_BATCH_ROWS set (for tests and benchmarks) batches
// of that many rows, and no report of more rows kept whole.
ReportBatching reportBatchingFromEnvironment();

// A rendered report: the body laid out on pages of the layout's size, with the page header and
// footer drawn on every page ({{page}} and {{pages}} filled in). Coordinates are units of
// 1/96 inch; painting scales to the device. One document serves preview, print and PDF.
class ReportDocument {
public:
    static constexpr double kUnitsPerInch = 96.0;

    // Renders the layout's templates over `data`; a template error, or a report beyond `limits`
    // (also one not laid out by their deadline), raises ReportTemplateError. `resourceFolder` is
    // the layout's folder (empty: no images).
    ReportDocument(const ReportLayout &layout, const ReportData &data, const QString &resourceFolder,
                   const ReportLimits &limits = ReportLimits());
    // A report whose body is laid out and painted a batch of rows at a time, so that its memory
    // does not grow with the rows: `split` is the body cut at its row section, `data` built
    // OnDemand over `rowCount` rows (their rows must outlive the document). The page count comes
    // from a first pass that keeps no pages. It paints, prints and exports as the whole report
    // does; its body() is null and bodyHtml() empty.
    ReportDocument(const ReportLayout &layout, std::unique_ptr<ReportData> data, const RowSectionSplit &split,
                   int rowCount, const QString &resourceFolder, const ReportBatching &batching,
                   const ReportLimits &limits = ReportLimits());
    ~ReportDocument();
    ReportDocument(const ReportDocument &) = delete;
    ReportDocument &operator=(const ReportDocument &) = delete;

    const ReportLayout &layout() const { return _layout; }
    int pageCount() const;
    // The whole page, in units.
    QSizeF pageSize() const { return _pageSize; }
    // Paints page `page` (0-based); the painter is set up in units with the page's top left at 0,0.
    void paintPage(QPainter &painter, int page) const;
    // Prints every page to a printer or PDF writer whose page layout was already set; pages
    // from..to (1-based, 0 for all).
    void print(QPagedPaintDevice *device, int fromPage = 0, int toPage = 0) const;
    // Sets the device's page to the layout's page, without margins of its own.
    void applyPageLayout(QPagedPaintDevice *device) const;
    // Writes a PDF file (author "Quarvel"). False, with the system's reason in `cause`, when the
    // file cannot be written whole; an existing file is then left as it was.
    // Pages from..to (1-based, 0 for all).
    bool exportPdf(const QString &fileName, const QString &title, QString *cause = nullptr, int fromPage = 0,
                   int toPage = 0) const;

    // The body as HTML (what was rendered, before layout), and the header/footer HTML of a page.
    const QString &bodyHtml() const { return _bodyHtml; }
    QString headerHtml(int page) const;
    QString footerHtml(int page) const;
    // The plain text of the body, the header and footer of every page included.
    QString plainText() const;
    // The first page at or after `fromPage` (0-based) whose body contains `text`, or -1.
    int findText(const QString &text, int fromPage) const;

    QTextDocument *body() const { return _body.get(); }

    // Whether the body is laid out a batch of rows at a time.
    bool isBatched() const { return _data != nullptr; }

private:
    // Where a stretch of one batch's document lies on a page: its top and bottom in the
    // document, and the stretch's top in the page's body.
    struct Slice {
        int part;
        double top;
        double bottom;
        double pageY;
    };
    // The page being filled while batches are laid out one after another.
    struct Flow {
        int page = 0;
        double y = 0; // the body height used on `page`
    };

    void setUpPage();
    std::unique_ptr<ReportTextDocument> makeBodyDocument(const QString &html) const;
    // A document of `html` in the layout's font and tab stops, its text fitted to `width`.
    std::unique_ptr<ReportTextDocument> makeTextDocument(const QString &html, double width) const;
    // The body's parts in order: the text before the rows, each batch, the text after them.
    int partCount() const { return 2 + _batchCount; }
    // The page that holds slice `slice`.
    int pageOfSlice(int slice) const;
    // findText over the batches, from the page on.
    int findTextInParts(const QString &text, int fromPage) const;
    QString partHtml(int part) const;
    QTextDocument *partDocument(int part) const;
    // Cuts one part's document into slices on pages, going on from `flow`.
    void paginate(int part, const QTextDocument &document, Flow &flow);
    void paintSlices(QPainter &painter, int page, QAbstractTextDocumentLayout::PaintContext &context) const;
    // Lays the body out now, giving up with ReportTemplateError once `deadline` has passed.
    void layOutBy(const QDeadlineTimer &deadline) const;
    QString pageText(const QString &html, int page) const;
    // The band's document for a page; one document serves every page when the band shows no
    // page number.
    QTextDocument *band(const QString &html, int page, std::unique_ptr<QTextDocument> &cache) const;
    std::unique_ptr<QTextDocument> makeDocument(const QString &html, double width) const;

    ReportLayout _layout;
    QString _folder;
    QString _headerHtml;
    QString _bodyHtml;
    QString _footerHtml;
    QImage _layoutDevice;           // fixes the layout resolution at kUnitsPerInch
    QHash<QString, QImage> _charts; // the charts' images by the name their elements load
    std::unique_ptr<ReportTextDocument> _body;
    QSizeF _pageSize;
    QRectF _contentRect;
    double _headerHeight = 0;
    double _footerHeight = 0;
    double _bodyPageHeight = 0;
    mutable std::unique_ptr<QTextDocument> _headerCache;
    mutable std::unique_ptr<QTextDocument> _footerCache;

    // Batched only.
    std::unique_ptr<ReportData> _data;
    QString _rowSection;
    QString _afterHtml;
    int _rowCount = 0;
    int _batchCount = 0;
    ReportBatching _batching;
    ReportLimits _limits;
    bool _keepParts = false;
    std::vector<Slice> _slices;
    std::vector<int> _pageFirstSlice; // per page, its first slice in _slices
    mutable std::map<int, std::unique_ptr<ReportTextDocument>> _parts;
};

// Sets the layout's tab stops on every paragraph that holds a tab.
void applyReportTabs(QTextDocument &document, const QList<ReportTab> &tabs);

// mm in layout units.
double mmToUnits(double mm);
