// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/Exceptions.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// A report layout: the page and its default font, and three HTML templates with Mustache tags (a
// page header, the body over the rows, a page footer). Stored as one UTF-8 text file:
//
//     QuarvelLayout 1
//     PageSize: 210 x 297 mm
//     Orientation: portrait
//     Margins: 10 10 10 10 mm          (left top right bottom)
//     Font: Liberation Sans, 10
//     Tabs: 15 40 r90 c120 mm          (tab stops; r right-, c centre-aligned; optional)
//     === header ===
//     <p>Seite {{page}} von {{pages}}</p>
//     === body ===
//     {{#Daten}}<p>{{Probename}}</p>{{/Daten}}
//     === footer ===
//
// Tab stops serve long lists: a row written as one paragraph of tab-separated cells lays out
// many times faster than a table row.
//
// A file without the first line is read as a body alone on the initial page, so any HTML file
// can serve as a layout.
struct ReportTab {
    double positionMm = 0;
    char alignment = 'l'; // 'l', 'r' or 'c'
    bool operator==(const ReportTab &other) const {
        return positionMm == other.positionMm && alignment == other.alignment;
    }
};

struct ReportLayout {
    double pageWidthMm = 210;
    double pageHeightMm = 297;
    bool landscape = false;
    double marginLeftMm = 10;
    double marginTopMm = 10;
    double marginRightMm = 10;
    double marginBottomMm = 10;
    QString fontFamily;
    double fontPointSize = 10;
    QList<ReportTab> tabs;
    // The comment lines ("# ...") among the settings, kept in their order when the layout is saved.
    QStringList comments;
    QString header;
    QString body;
    QString footer;
    // Where each template (header, body, footer) began in the file it was read from: the 1-based
    // line of its first line, 0 for one the file did not hold. Not compared.
    std::array<int, 3> fileLines{};

    // The page as laid out: width and height swapped for landscape.
    double layoutWidthMm() const { return landscape ? pageHeightMm : pageWidthMm; }
    double layoutHeightMm() const { return landscape ? pageWidthMm : pageHeightMm; }

    bool operator==(const ReportLayout &other) const;
    bool operator!=(const ReportLayout &other) const { return !(*this == other); }
};

// The layout's file extension (without the dot) and the file dialog's filter.
inline constexpr char kReportLayoutExtension[] = "qrl";

// The layout a run starts with: one empty 210 x 297 mm portrait page, margins 10 mm, Arial
// 10 points (its metric twin "Liberation Sans" where Arial itself is not installed).
ReportLayout initialReportLayout();
// Arial where the system has it, otherwise its metric twin.
QString defaultReportFontFamily();

// A layout file that cannot be used: not text, too large, or with a header line it cannot read.
class ReportLayoutError : public Exception {
public:
    using Exception::Exception;
};

// Files above this size are refused rather than read into memory.
inline constexpr qint64 kMaxReportLayoutBytes = 4 * 1024 * 1024;

// Reads a layout from the bytes of its file. An empty file is the initial layout; binary data
// (NUL bytes) and headers with values out of range raise ReportLayoutError naming `fileName`.
// UTF-8 with or without byte-order mark, UTF-16LE with byte-order mark and Windows-1252 are read.
ReportLayout parseReportLayout(const QByteArray &bytes, const QString &fileName);
QByteArray serialiseReportLayout(const ReportLayout &layout);

// The parts of a layout with templates, in the order a layout file holds them.
enum class ReportBand { Header = 0, Body = 1, Footer = 2 };
// The line of the layout file (1-based) on which the band's template begins: where it began in
// the file it was read from, else where serialiseReportLayout writes it. A template's own line n
// is the file's line first + n - 1.
int reportBandFirstLine(const ReportLayout &layout, ReportBand band);

// The file of a layout in a language ("de", "en", "it"): "Liste.qrl" printed in English is
// "Liste.en.qrl" beside it when that file exists, otherwise "Liste.qrl" itself. A file whose name
// already names a language ("Liste.it.qrl") is taken as it is.
QString layoutFileForLanguage(const QString &path, const QString &languageTag);

// Reads the layout file at `path`. A file that does not exist gives the initial layout with an
// empty body (an empty report); one that cannot be read or used raises ReportLayoutError.
ReportLayout readReportLayoutFile(const QString &path);
// Writes the layout; a file that cannot be written raises ReportLayoutError.
void writeReportLayoutFile(const ReportLayout &layout, const QString &path);
