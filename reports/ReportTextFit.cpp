// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ReportTextFit.h"

#include "reports/ReportDocument.h"
#include "reports/ReportTemplate.h"

#include <QFontMetricsF>
#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

const QChar kEllipsis(0x2026);
// Measured widths and the layout's may differ by a rounding; a cut leaves this much room.
constexpr double kSafety = 1.0;

// A paragraph's text and the character format of each of its parts, read once.
struct BlockText {
    QString text;
    int base = 0; // the document position of its first character
    // Where each part ends (relative to base) and the index of its format.
    std::vector<std::pair<int, int>> parts;

    explicit BlockText(const QTextBlock &block)
        : text(block.text())
        , base(block.position()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            parts.emplace_back(fragment.position() + fragment.length() - base, fragment.charFormatIndex());
        }
        if (parts.empty())
            parts.emplace_back(static_cast<int>(text.size()), block.charFormatIndex());
    }

    int formatAt(int offset) const {
        for (const auto &[end, format] : parts)
            if (offset < end)
                return format;
        return parts.back().second;
    }
};

// Widths of text in the fonts its parts are drawn in: the sum of the characters' advances, as
// the layout places them (kerning aside, which only ever narrows). The advances of the Latin-1
// characters of each of the document's character formats are read once: a list of thousands of
// rows has a handful of formats and measures without shaping a single text.
class TextWidths {
public:
    TextWidths(const QTextDocument &document, QPaintDevice *device)
        : _document(document)
        , _device(device) {}

    // The width of the characters [from, to) of a paragraph (offsets in its text).
    double width(const BlockText &block, int from, int to) {
        double total = 0;
        for (int i = from; i < to; ++i)
            total += advance(block, i);
        return total;
    }

    // How many characters from `from` (up to `to`) fit into `room`; never half a character pair.
    int fittingLength(const BlockText &block, int from, int to, double room) {
        double used = 0;
        for (int i = from; i < to; ++i) {
            used += advance(block, i);
            if (used > room)
                return i > from && block.text.at(i - 1).isHighSurrogate() ? i - 1 - from : i - from;
        }
        return to - from;
    }

    double ellipsisWidth(const BlockText &block, int offset) {
        return metrics(block.formatAt(offset)).font.horizontalAdvance(kEllipsis);
    }

private:
    struct Metrics {
        QFontMetricsF font;
        std::array<double, 256> latin1{};
    };

    double advance(const BlockText &block, int i) {
        const QChar c = block.text.at(i);
        const Metrics &m = metrics(block.formatAt(i));
        if (c.unicode() < 256)
            return m.latin1[c.unicode()];
        if (c.isLowSurrogate())
            return 0; // measured with its high half
        if (c.isHighSurrogate() && i + 1 < block.text.size())
            return m.font.horizontalAdvance(block.text.mid(i, 2));
        return m.font.horizontalAdvance(c);
    }

    const Metrics &metrics(int formatIndex) {
        std::unique_ptr<Metrics> &slot = _metrics[formatIndex];
        if (!slot) {
            const QTextCharFormat format = _document.allFormats().value(formatIndex).toCharFormat();
            slot = std::make_unique<Metrics>(
                Metrics{QFontMetricsF(format.font().resolve(_document.defaultFont()), _device), {}});
            for (ushort c = 0; c < 256; ++c)
                slot->latin1[c] = slot->font.horizontalAdvance(QChar(c));
        }
        return *slot;
    }

    const QTextDocument &_document;
    QPaintDevice *_device;
    std::unordered_map<int, std::unique_ptr<Metrics>> _metrics;
};

// A part of a block's text to replace by "…", in document positions.
struct Cut {
    int from;
    int to;
};

void applyCuts(QTextCursor &cursor, std::vector<Cut> &cuts) {
    std::sort(cuts.begin(), cuts.end(), [](const Cut &a, const Cut &b) { return a.from > b.from; });
    for (const Cut &cut : cuts) {
        cursor.setPosition(cut.from);
        cursor.setPosition(cut.to, QTextCursor::KeepAnchor);
        cursor.insertText(QString(kEllipsis));
    }
}

// The line-break marks of a block as line breaks or as spaces, in the format around them.
void replaceLineBreakMarks(QTextCursor &cursor, const QTextBlock &block, QChar replacement) {
    const QString text = block.text();
    const int base = block.position();
    for (int i = static_cast<int>(text.size()) - 1; i >= 0; --i) {
        if (text.at(i) != ReportData::lineBreakMark)
            continue;
        cursor.setPosition(base + i);
        cursor.setPosition(base + i + 1, QTextCursor::KeepAnchor);
        cursor.insertText(QString(replacement));
    }
}

// Cuts the cells of a row of tab-separated cells to their columns. Cell 0 stands before the
// first tab at the left edge; cell k after tab k at stop k - 1. Right- and centre-aligned cells
// (numbers, mostly) are given the room back to the stop before theirs; a left-aligned cell then
// ends a gap before the next cell begins.
void fitRow(const QTextBlock &paragraph, const QList<ReportTab> &tabs, double width, double gap,
            TextWidths &widths, std::vector<Cut> &cuts) {
    struct Cell {
        int from = 0; // offsets in the paragraph's text
        int to = 0;
        char alignment = 'l';
        double anchor = 0;
        double width = -1; // measured (after a cut: as cut); -1 until needed
    };
    const BlockText block(paragraph);
    const QString &text = block.text;
    std::vector<int> tabAt;
    for (int i = 0; i < text.size(); ++i)
        if (text.at(i) == QLatin1Char('\t'))
            tabAt.push_back(i);
    auto cellEnd = [&](size_t tab) {
        return tab < tabAt.size() ? tabAt[tab] : static_cast<int>(text.size());
    };
    std::vector<Cell> cells;
    cells.push_back({0, cellEnd(0), 'l', 0.0, -1});
    // Beyond the last stop the default stops apply; there is nothing to fit to.
    for (size_t tab = 0; tab < tabAt.size() && tab < static_cast<size_t>(tabs.size()); ++tab) {
        const ReportTab &stop = tabs.at(static_cast<int>(tab));
        cells.push_back({tabAt[tab] + 1, cellEnd(tab + 1), stop.alignment, mmToUnits(stop.positionMm), -1});
    }
    const int count = static_cast<int>(cells.size());

    auto widthOf = [&](Cell &cell) {
        if (cell.width < 0)
            cell.width = widths.width(block, cell.from, cell.to);
        return cell.width;
    };
    auto fitInto = [&](Cell &cell, double room) {
        room -= kSafety;
        if (widthOf(cell) <= room)
            return;
        const double ellipsis = widths.ellipsisWidth(block, cell.from);
        const int keep = widths.fittingLength(block, cell.from, cell.to, std::max(0.0, room - ellipsis));
        cuts.push_back({block.base + cell.from + keep, block.base + cell.to});
        cell.width = widths.width(block, cell.from, cell.from + keep) + ellipsis;
    };
    // The anchor of the cell before k, where a right-aligned cell's room begins.
    auto previousAnchor = [&](int k) {
        return k > 0 ? cells[k - 1].anchor : 0.0;
    };

    for (int k = 0; k < count; ++k) {
        Cell &cell = cells[k];
        if (cell.alignment == 'r') {
            fitInto(cell, cell.anchor - previousAnchor(k) - (k > 0 ? gap : 0));
        } else if (cell.alignment == 'c') {
            const double left = previousAnchor(k) + (k > 0 ? gap : 0);
            const double right = k + 1 < count ? cells[k + 1].anchor - gap : width;
            fitInto(cell, 2 * std::max(0.0, std::min(cell.anchor - left, right - cell.anchor)));
        }
    }
    for (int k = 0; k < count; ++k) {
        Cell &cell = cells[k];
        if (cell.alignment != 'l')
            continue;
        if (k + 1 >= count) {
            fitInto(cell, width - cell.anchor);
            continue;
        }
        // The room ends a gap before the next cell's text begins: at its stop, or, for a cell
        // aligned on its stop, its width (or half of it) before.
        Cell &next = cells[k + 1];
        const double share = next.alignment == 'r' ? 1.0 : next.alignment == 'c' ? 0.5 : 0.0;
        fitInto(cell, next.anchor - gap - cell.anchor - (share > 0 ? widthOf(next) * share : 0));
    }
}

// Cuts each line of a paragraph that does not wrap at the right margin.
void fitLines(const QTextBlock &paragraph, double width, TextWidths &widths, std::vector<Cut> &cuts) {
    const QTextBlockFormat format = paragraph.blockFormat();
    const double room = width - format.leftMargin() - format.rightMargin() -
                        format.indent() * paragraph.document()->indentWidth() - kSafety;
    const BlockText block(paragraph);
    const QString &text = block.text;
    int lineStart = 0;
    for (int i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text.at(i) != QChar::LineSeparator)
            continue;
        const double lineRoom = room - (lineStart == 0 ? format.textIndent() : 0);
        if (widths.width(block, lineStart, i) > lineRoom) {
            const double ellipsis = widths.ellipsisWidth(block, lineStart);
            const int keep = widths.fittingLength(block, lineStart, i, std::max(0.0, lineRoom - ellipsis));
            cuts.push_back({block.base + lineStart + keep, block.base + i});
        }
        lineStart = i + 1;
    }
}

} // namespace

void fitReportText(QTextDocument &document, const QList<ReportTab> &tabs, double width,
                   QPaintDevice *device) {
    QList<ReportTab> stops = tabs;
    std::stable_sort(stops.begin(), stops.end(),
                     [](const ReportTab &a, const ReportTab &b) { return a.positionMm < b.positionMm; });
    const double gap = mmToUnits(kReportCellGapMm);
    TextWidths widths(document, device);
    QTextCursor cursor(&document);
    // One edit block: the document is laid out once afterwards.
    cursor.beginEditBlock();
    // The paragraphs of the page's own flow (not those in tables), whose width is the page's.
    std::vector<QTextBlock> flow;
    for (QTextFrame::iterator it = document.rootFrame()->begin(); !it.atEnd(); ++it)
        if (it.currentBlock().isValid())
            flow.push_back(it.currentBlock());
    for (const QTextBlock &block : flow) {
        const QString text = block.text();
        const bool cells = !stops.isEmpty() && text.contains(QLatin1Char('\t'));
        const bool noWrap = block.blockFormat().nonBreakableLines();
        if (!cells && !noWrap)
            continue;
        if (text.contains(ReportData::lineBreakMark))
            replaceLineBreakMarks(cursor, block, QLatin1Char(' '));
        std::vector<Cut> cuts;
        if (cells)
            fitRow(block, stops, width, gap, widths, cuts);
        else
            fitLines(block, width, widths, cuts);
        applyCuts(cursor, cuts);
    }
    // Everywhere else a line break in a value is one, unless its paragraph is a row of cells
    // or does not wrap.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (!text.contains(ReportData::lineBreakMark))
            continue;
        const bool oneLine = text.contains(QLatin1Char('\t')) || block.blockFormat().nonBreakableLines();
        replaceLineBreakMarks(cursor, block, oneLine ? QChar(QLatin1Char(' ')) : QChar::LineSeparator);
    }
    cursor.endEditBlock();
}
