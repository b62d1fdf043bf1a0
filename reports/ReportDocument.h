// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/ReportLayout.h"
#include "reports/ReportTemplate.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QTextDocument>
#include <QUrl>

#include <memory>
#include <optional>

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

private:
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
    QImage _layoutDevice; // fixes the layout resolution at kUnitsPerInch
    std::unique_ptr<ReportTextDocument> _body;
    QSizeF _pageSize;
    QRectF _contentRect;
    double _headerHeight = 0;
    double _footerHeight = 0;
    double _bodyPageHeight = 0;
    mutable std::unique_ptr<QTextDocument> _headerCache;
    mutable std::unique_ptr<QTextDocument> _footerCache;
};

// Sets the layout's tab stops on every paragraph that holds a tab.
void applyReportTabs(QTextDocument &document, const QList<ReportTab> &tabs);

// mm in layout units.
double mmToUnits(double mm);
