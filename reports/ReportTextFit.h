// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reports/ReportLayout.h"

#include <QList>

class QPaintDevice;
class QTextDocument;

// Fits rendered report text into its places before the document is laid out, so that whatever a
// value holds, every value stays under its heading and each row stays one row:
//
// - A paragraph holding tabs is a row of cells when the layout sets tab stops: a cell that would
//   reach into the next one is cut with "…" at its column's edge (a right-aligned number keeps
//   its room first), so no cell pushes a later one to another stop or the row onto two lines.
// - A paragraph that does not wrap (white-space: nowrap or pre) has each line cut with "…" at
//   the right margin, so that a long name cannot push a label's lines onto another page.
// Both apply to paragraphs of the page's own flow; in a table a cell's text wraps in its cell.
// - A line break inside a value (ReportData::lineBreakMark) is a line break in a paragraph that
//   wraps, and a space in a row of cells or a line that does not wrap.
//
// `width` is the width of the page's text in the units of `device`, on which the document is
// laid out. Call after the layout's tab stops are set (applyReportTabs) and before the document
// is laid out, which its changes would otherwise make it do twice.
void fitReportText(QTextDocument &document, const QList<ReportTab> &tabs, double width, QPaintDevice *device);

// The width of a column's gap: a cut cell ends this far from the next cell.
inline constexpr double kReportCellGapMm = 1.5;
