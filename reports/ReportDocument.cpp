// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ReportDocument.h"

#include "reports/ReportTemplate.h"
#include "reports/ReportTextFit.h"
#include "reports/ReportTexts.h"
#include "support/AtomicFile.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Room between the page header or footer and the body.
constexpr double kBandGapMm = 2.0;

QString canonicalFolder(const QString &folder) {
    if (folder.isEmpty())
        return QString();
    return QFileInfo(folder).canonicalFilePath();
}

// Qt's PDF writer has no author entry; its information dictionary, at the file's start, names
// the producer ("Qt 6.4.2"). Writing the author in its place, in exactly as many bytes, leaves
// every offset of the file valid. Another layout of that dictionary is left as it is.
bool setPdfAuthor(QIODevice &pdf) {
    if (!pdf.seek(0))
        return false;
    QByteArray head = pdf.read(1024);
    const QByteArray key("/Producer (\xfe\xff");
    const int start = head.indexOf(key);
    const int end = start < 0 ? -1 : head.indexOf(")\n", start);
    if (start < 0 || end < 0)
        return true;
    QByteArray text("\xfe\xff");
    for (const QChar c : QStringLiteral("Quarvel"))
        text.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    const int spaces = (end - start) - int(sizeof("/Author (") - 1) - static_cast<int>(text.size());
    if (spaces < 0)
        return true;
    const QByteArray author = "/Author" + QByteArray(spaces + 1, ' ') + "(" + text;
    head.replace(start, author.size(), author);
    return pdf.seek(0) && pdf.write(head) == head.size();
}

// Renders one band; an error names its line in the layout file, not in the band (a problem of
// the rendered report as a whole has no line).
QString renderBand(const ReportData &data, const ReportLayout &layout, ReportBand band,
                   const ReportLimits &limits) {
    const QString *texts[] = {&layout.header, &layout.body, &layout.footer};
    try {
        return data.render(*texts[static_cast<int>(band)], limits);
    } catch (const ReportTemplateError &error) {
        TemplateProblem problem = error.problem();
        if (problem.line > 0)
            problem.line += reportBandFirstLine(layout, band) - 1;
        throw ReportTemplateError(problem);
    }
}

// A band's HTML with page `number` of `count` filled in.
QString withPageNumbers(const QString &html, int number, int count) {
    QString text = html;
    text.replace(ReportData::pageNumberMark, QString::number(number));
    text.replace(ReportData::pageCountMark, QString::number(count));
    return text;
}

} // namespace

void applyReportTabs(QTextDocument &document, const QList<ReportTab> &tabs) {
    if (tabs.isEmpty())
        return;
    QList<QTextOption::Tab> stops;
    for (const ReportTab &tab : tabs)
        stops.append(QTextOption::Tab(mmToUnits(tab.positionMm), tab.alignment == 'r' ? QTextOption::RightTab
                                                                 : tab.alignment == 'c'
                                                                     ? QTextOption::CenterTab
                                                                     : QTextOption::LeftTab));
    QTextBlockFormat format;
    format.setTabPositions(stops);
    QTextCursor cursor(&document);
    // One edit block: the layout runs once afterwards instead of once per paragraph.
    cursor.beginEditBlock();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!block.text().contains(QLatin1Char('\t')))
            continue;
        cursor.setPosition(block.position());
        cursor.mergeBlockFormat(format);
    }
    cursor.endEditBlock();
}

double mmToUnits(double mm) {
    return mm / 25.4 * ReportDocument::kUnitsPerInch;
}

ReportTextDocument::ReportTextDocument(const QString &resourceFolder, QObject *parent)
    : QTextDocument(parent)
    , _folder(canonicalFolder(resourceFolder)) {}

QVariant ReportTextDocument::loadResource(int type, const QUrl &name) {
    if (type != QTextDocument::ImageResource && type != QTextDocument::StyleSheetResource)
        return QVariant();
    const std::optional<QByteArray> bytes = readLayoutResource(_folder, name);
    if (!bytes) {
        // A refused image is answered with an empty one, never with nothing: for nothing, Qt's
        // text engine would open the path itself.
        if (type == QTextDocument::ImageResource) {
            QImage nothing(1, 1, QImage::Format_ARGB32);
            nothing.fill(Qt::transparent);
            return nothing;
        }
        return QString();
    }
    if (type == QTextDocument::StyleSheetResource)
        return QString::fromUtf8(*bytes);
    return *bytes;
}

std::optional<QByteArray> readLayoutResource(const QString &folder, const QUrl &name) {
    // Only a path relative to the layout's folder: no scheme (file:// included), nothing absolute.
    if (folder.isEmpty() || !name.scheme().isEmpty() || !name.host().isEmpty())
        return std::nullopt;
    const QString path = name.path(QUrl::FullyDecoded);
    if (path.isEmpty() || QDir::isAbsolutePath(path) || path.startsWith(QLatin1Char('\\')))
        return std::nullopt;
    const QString lexical = QDir::cleanPath(folder + QLatin1Char('/') + path);
    if (!lexical.startsWith(folder + QLatin1Char('/')))
        return std::nullopt;
    // No symbolic link on the way: the file is where its path says.
    if (QFileInfo(lexical).canonicalFilePath() != lexical)
        return std::nullopt;
#ifdef Q_OS_UNIX
    // Opened without following a link and without waiting (a FIFO would block), then taken only
    // when it is a regular file.
    const int fd =
        ::open(QFile::encodeName(lexical).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxLayoutResourceBytes ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
#else
    QFile file(lexical);
    if (!QFileInfo(lexical).isFile() || file.size() > kMaxLayoutResourceBytes ||
        !file.open(QIODevice::ReadOnly))
        return std::nullopt;
#endif
    // A logo is small; a huge file is not read into memory.
    const QByteArray bytes = file.read(kMaxLayoutResourceBytes + 1);
    if (bytes.size() > kMaxLayoutResourceBytes)
        return std::nullopt;
    return bytes;
}

ReportDocument::ReportDocument(const ReportLayout &layout, const ReportData &data,
                               const QString &resourceFolder, const ReportLimits &limits)
    : _layout(layout)
    , _folder(resourceFolder)
    , _layoutDevice(1, 1, QImage::Format_RGB32) {
    const int dotsPerMeter = qRound(kUnitsPerInch / 0.0254);
    _layoutDevice.setDotsPerMeterX(dotsPerMeter);
    _layoutDevice.setDotsPerMeterY(dotsPerMeter);

    _charts = data.charts();
    _headerHtml = renderBand(data, layout, ReportBand::Header, limits);
    _bodyHtml = renderBand(data, layout, ReportBand::Body, limits);
    _footerHtml = renderBand(data, layout, ReportBand::Footer, limits);

    setUpPage();

    // Content first, layout last: the layout then runs once over the finished document.
    _body = makeBodyDocument(_bodyHtml);
    _body->setPageSize(QSizeF(_contentRect.width(), _bodyPageHeight));
    if (!limits.deadline.isForever())
        layOutBy(limits.deadline);
}

ReportDocument::ReportDocument(const ReportLayout &layout, std::unique_ptr<ReportData> data,
                               const RowSectionSplit &split, int rowCount, const QString &resourceFolder,
                               const ReportBatching &batching, const ReportLimits &limits)
    : _layout(layout)
    , _folder(resourceFolder)
    , _layoutDevice(1, 1, QImage::Format_RGB32)
    , _data(std::move(data))
    , _rowSection(split.rows)
    , _rowCount(rowCount)
    , _batching(batching)
    , _limits(limits) {
    const int dotsPerMeter = qRound(kUnitsPerInch / 0.0254);
    _layoutDevice.setDotsPerMeterX(dotsPerMeter);
    _layoutDevice.setDotsPerMeterY(dotsPerMeter);
    _batching.batchRows = std::max(1, _batching.batchRows);
    _batchCount = (_rowCount + _batching.batchRows - 1) / _batching.batchRows;
    _keepParts = _rowCount <= _batching.keepLaidOutRows;

    _charts = _data->charts();
    _headerHtml = renderBand(*_data, layout, ReportBand::Header, limits);
    _footerHtml = renderBand(*_data, layout, ReportBand::Footer, limits);
    ReportLayout before = layout;
    before.body = split.before;
    _bodyHtml = renderBand(*_data, before, ReportBand::Body, limits);
    ReportLayout after = layout;
    after.body = split.after;
    _afterHtml = renderBand(*_data, after, ReportBand::Body, limits);
    setUpPage();

    // The counting pass: every part laid out and cut into pages in turn, then let go (unless the
    // report is small enough to keep them for painting).
    Flow flow;
    for (int part = 0; part < partCount(); ++part) {
        if (limits.deadline.hasExpired())
            throw ReportTemplateError(TemplateProblem{0, 0, reportText("strREPORT_TOO_SLOW")});
        if (QTextDocument *document = partDocument(part))
            paginate(part, *document, flow);
        if (!_keepParts)
            _parts.clear();
    }
    if (_pageFirstSlice.empty())
        _pageFirstSlice.push_back(static_cast<int>(_slices.size()));
}

void ReportDocument::setUpPage() {
    _pageSize = QSizeF(mmToUnits(_layout.layoutWidthMm()), mmToUnits(_layout.layoutHeightMm()));
    _contentRect = QRectF(QPointF(mmToUnits(_layout.marginLeftMm), mmToUnits(_layout.marginTopMm)),
                          QPointF(_pageSize.width() - mmToUnits(_layout.marginRightMm),
                                  _pageSize.height() - mmToUnits(_layout.marginBottomMm)));
    const double width = _contentRect.width();
    const double gap = mmToUnits(kBandGapMm);
    // The bands are measured with three-digit page numbers; their height rarely depends on them.
    if (!_headerHtml.trimmed().isEmpty())
        _headerHeight = makeDocument(withPageNumbers(_headerHtml, 999, 999), width)->size().height() + gap;
    if (!_footerHtml.trimmed().isEmpty())
        _footerHeight = makeDocument(withPageNumbers(_footerHtml, 999, 999), width)->size().height() + gap;
    // A band taller than the page leaves the body a tenth of it, so that pages still advance.
    _bodyPageHeight =
        std::max(_contentRect.height() - _headerHeight - _footerHeight, _contentRect.height() / 10);
}

std::unique_ptr<ReportTextDocument> ReportDocument::makeBodyDocument(const QString &html) const {
    return makeTextDocument(html, _contentRect.width());
}

std::unique_ptr<ReportTextDocument> ReportDocument::makeTextDocument(const QString &html,
                                                                     double width) const {
    auto document = std::make_unique<ReportTextDocument>(_folder);
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(0);
    QFont font(_layout.fontFamily);
    font.setPointSizeF(_layout.fontPointSize);
    document->setDefaultFont(font);
    // The charts' images are the document's own, so that they never come from a file.
    for (auto chart = _charts.constBegin(); chart != _charts.constEnd(); ++chart)
        document->addResource(QTextDocument::ImageResource, QUrl(chart.key()), chart.value());
    document->setHtml(html);
    applyReportTabs(*document, _layout.tabs);
    QImage *device = const_cast<QImage *>(&_layoutDevice);
    fitReportText(*document, _layout.tabs, width, device);
    document->documentLayout()->setPaintDevice(device);
    return document;
}

QString ReportDocument::partHtml(int part) const {
    if (part == 0)
        return _bodyHtml;
    if (part == partCount() - 1)
        return _afterHtml;
    const int first = (part - 1) * _batching.batchRows;
    return _data->renderRows(_rowSection, first, std::min(_batching.batchRows, _rowCount - first), _limits);
}

QTextDocument *ReportDocument::partDocument(int part) const {
    const auto found = _parts.find(part);
    if (found != _parts.end())
        return found->second.get();
    const QString html = partHtml(part);
    // An empty part would still be a document of one empty line.
    if (html.trimmed().isEmpty())
        return nullptr;
    std::unique_ptr<ReportTextDocument> document = makeBodyDocument(html);
    document->setTextWidth(_contentRect.width());
    document->documentLayout()->documentSize(); // lays it out
    return _parts.emplace(part, std::move(document)).first->second.get();
}

void ReportDocument::paginate(int part, const QTextDocument &document, Flow &flow) {
    // What may not be cut between pages, top and bottom in the document: each line of a
    // paragraph, a table or other frame whole (cut at the page's edge only when taller than a page).
    std::vector<std::pair<double, double>> units;
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    for (QTextFrame::iterator it = document.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (QTextFrame *frame = it.currentFrame()) {
            const QRectF rect = layout->frameBoundingRect(frame);
            units.emplace_back(rect.top(), rect.bottom());
            continue;
        }
        const QTextBlock block = it.currentBlock();
        const QTextLayout *lines = block.layout();
        if (!lines || lines->lineCount() < 2) {
            const QRectF rect = layout->blockBoundingRect(block);
            units.emplace_back(rect.top(), rect.bottom());
            continue;
        }
        const double top = lines->position().y();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            units.emplace_back(top + line.y(), top + line.y() + line.height());
        }
    }
    if (units.empty())
        return;

    const double height = _bodyPageHeight;
    constexpr double kTolerance = 1.0 / 64;
    const auto startPage = [&](int page) {
        while (static_cast<int>(_pageFirstSlice.size()) <= page)
            _pageFirstSlice.push_back(static_cast<int>(_slices.size()));
    };
    const auto close = [&](double top, double bottom, double pageY) {
        startPage(flow.page);
        if (bottom > top)
            _slices.push_back(Slice{part, top, bottom, pageY});
    };
    double sliceTop = 0;
    double slicePageY = flow.y;
    for (const auto &[top, bottom] : units) {
        // A unit that does not fit below what the page already holds starts the next page.
        const bool pageHasContent = slicePageY + (top - sliceTop) > kTolerance;
        if (pageHasContent && slicePageY + (bottom - sliceTop) > height + kTolerance) {
            close(sliceTop, top, slicePageY);
            ++flow.page;
            sliceTop = top;
            slicePageY = 0;
        }
        // One taller than a page is cut at the pages' edges.
        while (slicePageY + (bottom - sliceTop) > height + kTolerance) {
            const double cut = sliceTop + (height - slicePageY);
            close(sliceTop, cut, slicePageY);
            ++flow.page;
            sliceTop = cut;
            slicePageY = 0;
        }
    }
    const double end = units.back().second;
    close(sliceTop, end, slicePageY);
    flow.y = slicePageY + (end - sliceTop);
}

void ReportDocument::paintSlices(QPainter &painter, int page,
                                 QAbstractTextDocumentLayout::PaintContext &context) const {
    const int first = _pageFirstSlice[static_cast<size_t>(page)];
    const int end = page + 1 < static_cast<int>(_pageFirstSlice.size())
                        ? _pageFirstSlice[static_cast<size_t>(page) + 1]
                        : static_cast<int>(_slices.size());
    if (first >= end)
        return;
    // Pages are painted in order: the batches before this page are done with.
    if (!_keepParts)
        _parts.erase(_parts.begin(), _parts.lower_bound(_slices[static_cast<size_t>(first)].part));
    const double width = _contentRect.width();
    for (int i = first; i < end; ++i) {
        const Slice &slice = _slices[static_cast<size_t>(i)];
        QTextDocument *document = partDocument(slice.part);
        if (!document)
            continue;
        const double height = slice.bottom - slice.top;
        painter.save();
        painter.translate(_contentRect.left(), _contentRect.top() + _headerHeight + slice.pageY);
        painter.setClipRect(QRectF(0, 0, width, height));
        painter.translate(0, -slice.top);
        // As for the whole body: half a unit inside the slice, the lines drawn are those on it.
        constexpr double kEdge = 0.5;
        const double edge = height > 4 * kEdge ? kEdge : 0;
        context.clip = QRectF(0, slice.top + edge, width, height - 2 * edge);
        document->documentLayout()->draw(&painter, context);
        painter.restore();
    }
}

void ReportDocument::layOutBy(const QDeadlineTimer &deadline) const {
    // The layout runs a stretch of blocks at a time, so that a report that would take too long is
    // given up between two stretches.
    const auto late = [] {
        return ReportTemplateError(TemplateProblem{0, 0, reportText("strREPORT_TOO_SLOW")});
    };
    if (deadline.hasExpired())
        throw late();
    QAbstractTextDocumentLayout *layout = _body->documentLayout();
    int blocks = 0;
    for (QTextBlock block = _body->begin(); block.isValid(); block = block.next()) {
        if (++blocks % 64 != 0)
            continue;
        layout->blockBoundingRect(block);
        if (deadline.hasExpired())
            throw late();
    }
    _body->pageCount();
    if (deadline.hasExpired())
        throw late();
}

ReportDocument::~ReportDocument() = default;

ReportBatching reportBatchingFromEnvironment() {
    ReportBatching batching;
    bool set = false;
    const int batchRows = qEnvironmentVariableIntValue("QUARVEL_REPORT_BATCH_ROWS", &set);
    if (set && batchRows > 0) {
        batching.batchRows = batchRows;
        batching.keepLaidOutRows = std::min(batching.keepLaidOutRows, batchRows);
    }
    return batching;
}

int ReportDocument::pageCount() const {
    if (isBatched())
        return std::max(1, static_cast<int>(_pageFirstSlice.size()));
    return std::max(1, _body->pageCount());
}

QString ReportDocument::pageText(const QString &html, int page) const {
    return withPageNumbers(html, page + 1, pageCount());
}

QString ReportDocument::headerHtml(int page) const {
    return pageText(_headerHtml, page);
}

QString ReportDocument::footerHtml(int page) const {
    return pageText(_footerHtml, page);
}

std::unique_ptr<QTextDocument> ReportDocument::makeDocument(const QString &html, double width) const {
    std::unique_ptr<ReportTextDocument> document = makeTextDocument(html, width);
    document->setTextWidth(width);
    return document;
}

QTextDocument *ReportDocument::band(const QString &html, int page,
                                    std::unique_ptr<QTextDocument> &cache) const {
    const bool numbered =
        html.contains(ReportData::pageNumberMark) || html.contains(ReportData::pageCountMark);
    if (!numbered && cache)
        return cache.get();
    cache = makeDocument(pageText(html, page), _contentRect.width());
    return cache.get();
}

void ReportDocument::paintPage(QPainter &painter, int page) const {
    const double width = _contentRect.width();
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);

    if (_headerHeight > 0) {
        QTextDocument *header = band(_headerHtml, page, _headerCache);
        painter.save();
        painter.translate(_contentRect.topLeft());
        context.clip = QRectF(0, 0, width, _headerHeight);
        painter.setClipRect(context.clip);
        header->documentLayout()->draw(&painter, context);
        painter.restore();
    }

    if (isBatched()) {
        paintSlices(painter, page, context);
    } else {
        painter.save();
        const double top = page * _bodyPageHeight;
        painter.translate(_contentRect.left(), _contentRect.top() + _headerHeight);
        painter.setClipRect(QRectF(0, 0, width, _bodyPageHeight));
        painter.translate(0, -top);
        // The layout moves a line that does not fit to the next page, where it starts at the page's
        // edge (give or take the layout's 1/64 unit); a clip that touched that edge would draw it
        // here as well, invisible but found twice in a PDF. Half a unit inside the edges, the lines
        // drawn are those that lie on this page.
        constexpr double kEdge = 0.5;
        context.clip = QRectF(0, top + kEdge, width, _bodyPageHeight - 2 * kEdge);
        _body->documentLayout()->draw(&painter, context);
        painter.restore();
    }

    if (_footerHeight > 0) {
        QTextDocument *footer = band(_footerHtml, page, _footerCache);
        painter.save();
        painter.translate(_contentRect.left(), _contentRect.bottom() - _footerHeight + mmToUnits(kBandGapMm));
        context.clip = QRectF(0, 0, width, _footerHeight);
        painter.setClipRect(context.clip);
        footer->documentLayout()->draw(&painter, context);
        painter.restore();
    }
}

void ReportDocument::applyPageLayout(QPagedPaintDevice *device) const {
    const QPageSize size(QSizeF(_layout.pageWidthMm, _layout.pageHeightMm), QPageSize::Millimeter);
    device->setPageLayout(QPageLayout(size,
                                      _layout.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

void ReportDocument::print(QPagedPaintDevice *device, int fromPage, int toPage) const {
    const int first = fromPage > 0 ? std::min(fromPage, pageCount()) - 1 : 0;
    const int last = toPage > 0 ? std::min(toPage, pageCount()) - 1 : pageCount() - 1;
    QPainter painter;
    if (!painter.begin(device))
        return;
    const double scale = device->logicalDpiX() / kUnitsPerInch;
    for (int page = first; page <= last; ++page) {
        if (page > first)
            device->newPage();
        painter.save();
        painter.scale(scale, scale);
        paintPage(painter, page);
        painter.restore();
    }
    painter.end();
}

bool ReportDocument::exportPdf(const QString &fileName, const QString &title, QString *cause, int fromPage,
                               int toPage) const {
    // The PDF goes into a new file that replaces an old one only once it is whole on the disk.
    AtomicFile file(fileName);
    const auto failed = [&] {
        if (cause)
            *cause = file.errorString();
        return false;
    };
    if (!file.open(QIODevice::ReadWrite))
        return failed();
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Quarvel"));
        writer.setTitle(title);
        writer.setResolution(300);
        writer.setDocumentXmpMetadata(
            QStringLiteral(
                "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>"
                "<dc:creator><rdf:Seq><rdf:li>Quarvel</rdf:li></rdf:Seq></dc:creator>"
                "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>")
                .arg(title.toHtmlEscaped())
                .toUtf8());
        applyPageLayout(&writer);
        print(&writer, fromPage, toPage);
    }
    if (!setPdfAuthor(file) || !file.commit())
        return failed();
    return true;
}

QString ReportDocument::plainText() const {
    QString text;
    QString body;
    if (isBatched()) {
        for (int part = 0; part < partCount(); ++part) {
            if (const QTextDocument *document = partDocument(part))
                body += document->toPlainText() + QLatin1Char('\n');
            if (!_keepParts)
                _parts.clear();
        }
    } else {
        body = _body->toPlainText();
    }
    for (int page = 0; page < pageCount(); ++page) {
        text += makeDocument(headerHtml(page), _contentRect.width())->toPlainText() + QLatin1Char('\n');
        text += makeDocument(footerHtml(page), _contentRect.width())->toPlainText() + QLatin1Char('\n');
    }
    return body + QLatin1Char('\n') + text;
}

namespace {

// Where a found text's line starts in its laid-out document.
double foundTextTop(const QTextDocument &document, const QTextCursor &cursor) {
    const QTextBlock block = cursor.block();
    double y = document.documentLayout()->blockBoundingRect(block).top();
    if (const QTextLayout *textLayout = block.layout()) {
        const QTextLine line = textLayout->lineForTextPosition(cursor.selectionStart() - block.position());
        if (line.isValid())
            y += line.y();
    }
    return y;
}

} // namespace

int ReportDocument::findText(const QString &text, int fromPage) const {
    if (text.isEmpty())
        return -1;
    if (isBatched())
        return findTextInParts(text, fromPage);
    QTextCursor cursor(_body.get());
    while (true) {
        cursor = _body->find(text, cursor);
        if (cursor.isNull())
            return -1;
        const int page = static_cast<int>(foundTextTop(*_body, cursor) / _bodyPageHeight);
        if (page >= fromPage)
            return page;
    }
}

int ReportDocument::pageOfSlice(int slice) const {
    const auto after = std::upper_bound(_pageFirstSlice.begin(), _pageFirstSlice.end(), slice);
    return static_cast<int>(after - _pageFirstSlice.begin()) - 1;
}

int ReportDocument::findTextInParts(const QString &text, int fromPage) const {
    if (fromPage >= static_cast<int>(_pageFirstSlice.size()) || _slices.empty())
        return -1;
    const auto firstSlice = std::min(
        static_cast<size_t>(_pageFirstSlice[static_cast<size_t>(std::max(0, fromPage))]), _slices.size() - 1);
    // Only the batches from the page on are read, one at a time, so a search holds no more than
    // painting does.
    for (int part = _slices[firstSlice].part; part < partCount(); ++part) {
        QTextDocument *document = partDocument(part);
        if (!document)
            continue;
        int found = -1;
        for (QTextCursor cursor(document); found < 0;) {
            cursor = document->find(text, cursor);
            if (cursor.isNull())
                break;
            const double y = foundTextTop(*document, cursor);
            for (size_t i = firstSlice; i < _slices.size(); ++i) {
                const Slice &slice = _slices[i];
                if (slice.part == part && y >= slice.top && y < slice.bottom) {
                    const int page = pageOfSlice(static_cast<int>(i));
                    if (page >= fromPage)
                        found = page;
                    break;
                }
            }
        }
        if (!_keepParts)
            _parts.erase(part);
        if (found >= 0)
            return found;
    }
    return -1;
}
