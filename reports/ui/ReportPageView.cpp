// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ui/ReportPageView.h"

#include "reports/ReportDocument.h"

#include <QPainter>

// Names the widget "reportPage" so that it can be found by its object name, as the preview's
// toolbar actions and areas are.
ReportPageView::ReportPageView(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("reportPage"));
}

// Goes back to the first page, because the old page index may not exist in the new document, and
// resizes to sizeHint so that the scroll area holding the view follows the new page size.
void ReportPageView::setDocument(const ReportDocument *document) {
    _document = document;
    _page = 0;
    updateGeometry();
    resize(sizeHint());
    update();
}

void ReportPageView::setPage(int page) {
    _page = page;
    update();
}

void ReportPageView::setZoom(double zoom) {
    _zoom = zoom;
    updateGeometry();
    resize(sizeHint());
    update();
}

// Screen pixels per document unit: at zoom 1.0 a length of kUnitsPerInch units covers one logical
// inch, so 96 pixels on a 96 dpi screen, and 192 at zoom 2.0.
double ReportPageView::scale() const {
    return _zoom * logicalDpiX() / ReportDocument::kUnitsPerInch;
}

QSize ReportPageView::sizeHint() const {
    if (!_document)
        return QSize(200, 280);
    return (_document->pageSize() * scale()).toSize();
}

void ReportPageView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!_document)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The painter is scaled rather than the document, so paintPage draws in its own units whatever
    // the zoom.
    painter.scale(scale(), scale());
    _document->paintPage(painter, _page);
}
