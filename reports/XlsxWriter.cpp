// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/XlsxWriter.h"

#include "reports/SpreadsheetFormat.h"
#include "reports/ZipWriter.h"

#include <charconv>
#include <cmath>

namespace {

// Styles 0 (general) and 1 (bold title) come first; number formats follow.
constexpr int kTitleStyle = 1;
// Style numbers map one to one onto the cellXfs entries that stylesXml writes: entry 0 is general,
// entry 1 is bold, and entry 2 + i carries format id 164 + i, the format code at index i of
// _formatCodes.
constexpr int kFirstNumberStyle = 2;
// The first number format id a workbook may define itself.
constexpr int kFirstCustomFormatId = 164;
// Rows' markup gathered before it goes to the compressor.
constexpr size_t kRowBufferBytes = 1 << 16;

// Works byte by byte on UTF-8. Every byte of a multi-byte sequence is 0x80 or above, so it never
// matches these ASCII cases and is copied unchanged. Double quotes are escaped because the same
// text also goes into double-quoted attribute values such as formatCode and the sheet name.
void appendEscaped(std::string &out, const QByteArray &utf8) {
    const char *begin = utf8.constData();
    const char *end = begin + utf8.size();
    for (const char *p = begin; p != end; ++p) {
        switch (*p) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += *p;
        }
    }
}

// Used for attribute values in the styles and workbook parts; cell text goes straight into the row
// buffer through appendEscaped instead.
std::string escaped(const QString &text) {
    std::string out;
    appendEscaped(out, text.toUtf8());
    return out;
}

// Bijective base 26, built from the last letter to the first. Column 0 gives "A". Column 26 gives
// n = 27, so the last letter is 'A' and n becomes 1, giving "AA". Column 701 gives n = 702, so the
// last letter is 'Z', n becomes 26, and the result is "ZZ".
std::string columnLetters(int column) {
    std::string letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters;
}

// A width in characters as the file stores it: whole pixels of a 7-pixel digit with 5 pixels
// of padding, in 1/256 of a character, as spreadsheet programs write it.
double storedColumnWidth(double width) {
    // Example: width 10 gives floor(70.5) + 5 = 75 pixels, and 75 / 7 × 256 = 2742.86, which
    // floors to 2742/256 = 10.7109375. Width 0.5 gives floor(6.5) = 6 pixels, stored as 219/256.
    constexpr double digit = 7;
    constexpr double padding = 5;
    if (width <= 0)
        return 0;
    const double pixels =
        width < 1 ? std::floor(width * (digit + padding) + 0.5) : std::floor(width * digit + 0.5) + padding;
    return std::floor(pixels / digit * 256.0) / 256.0;
}

// The shortest text that reads back as the same double; whole numbers without an exponent
// ("200000", not "2e+05"), so that readers take them for the integers they are.
char *numberText(char *begin, char *end, double value) {
    // Doubles hold whole numbers exactly well beyond 1e15, and that bound also keeps the cast
    // inside long long. For example, 200000.0 gives "200000" and 0.5 gives "0.5". A 32-byte buffer
    // holds the longest text of either kind.
    if (std::abs(value) < 1e15 && value == std::trunc(value))
        return std::to_chars(begin, end, static_cast<long long>(value)).ptr;
    return std::to_chars(begin, end, value).ptr;
}

// Used for the column widths in sheetHead, where an std::string is easier to concatenate than the
// buffer form.
std::string number(double value) {
    char text[32];
    return std::string(text, numberText(text, text + sizeof text, value));
}

const char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char kMainNamespace[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char kRelationships[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

} // namespace

// The steps run in a fixed order. The work directory must be usable before the rows file opens in
// it. The file is opened ReadWrite because finish reads it back. The compressor's callback returns
// false on a short write, and flushRows turns that into ExportWriteError.
XlsxSheetWriter::XlsxSheetWriter(QVector<RowTableColumn> columns, const QString &sheetName,
                                 const QLocale &locale)
    : _columns(std::move(columns))
    , _locale(locale)
    , _sheetName(spreadsheetSheetName(sheetName))
    , _widths(_columns) {
    if (_columns.size() > kXlsxMaxColumns)
        throw Exception(QStringLiteral("%1 Spalten passen nicht in die Datei (höchstens %2).")
                            .arg(_columns.size())
                            .arg(kXlsxMaxColumns));
    if (!_work.isValid())
        throw ExportWriteError(_work.path(), _work.errorString());
    _rowsFile.setFileName(_work.filePath(QStringLiteral("rows")));
    if (!_rowsFile.open(QIODevice::ReadWrite))
        throw ExportWriteError(_rowsFile.fileName(), _rowsFile.errorString());
    _rows = std::make_unique<RawDeflater>([this](const char *data, size_t size) {
        return _rowsFile.write(data, static_cast<qint64>(size)) == static_cast<qint64>(size);
    });
    // The buffer is flushed only after a whole row has been appended, so it overshoots
    // kRowBufferBytes by up to one row; the extra room covers most of that.
    _buffer.reserve(kRowBufferBytes + 4096);

    // Midnight date-times show as dates alone, as in the grid.
    _midnightStyle = styleFor(spreadsheetDateFormat(_locale));
    _columnStyle.resize(static_cast<size_t>(_columns.size()));
    for (int c = 0; c < _columns.size(); ++c) {
        _columnLetters.push_back(columnLetters(c));
        _columnStyle[static_cast<size_t>(c)] = styleFor(spreadsheetNumberFormat(_columns.at(c), _locale));
    }
    // The title row is row index 0, written as r="1"; data rows start at index 1, which is "2".
    // The title row stays in the buffer until the first flush.
    startRow(0);
    for (int c = 0; c < _columns.size(); ++c) {
        addCellStart(c, kTitleStyle, "inlineStr");
        addText(spreadsheetCellText(_columns.at(c).caption));
    }
    _buffer += "</row>";
}

XlsxSheetWriter::~XlsxSheetWriter() = default;

// Equal codes give one style, so two date-time columns share a single cellXfs entry. An empty code
// gives 0, the general style, which adds no entry.
int XlsxSheetWriter::styleFor(const QString &code) {
    if (code.isEmpty())
        return 0;
    qsizetype index = _formatCodes.indexOf(code);
    if (index < 0) {
        index = _formatCodes.size();
        _formatCodes << code;
    }
    return kFirstNumberStyle + static_cast<int>(index);
}

// The row number is kept as text so that each cell reference is built by simple appends: row index
// 4 in column 27 gives "AB5".
void XlsxSheetWriter::startRow(int row) {
    _rowNumber = std::to_string(row + 1);
    _buffer += "<row r=\"";
    _buffer += _rowNumber;
    _buffer += "\">";
}

// Leaves the <c> tag open. Callers close it with "/>", addText or addNumber. Style 0 and a null
// type are left out, which a reader takes as the default style and a numeric cell.
void XlsxSheetWriter::addCellStart(int column, int style, const char *type) {
    _buffer += "<c r=\"";
    _buffer += _columnLetters[static_cast<size_t>(column)];
    _buffer += _rowNumber;
    _buffer += '"';
    if (style > 0) {
        _buffer += " s=\"";
        _buffer += std::to_string(style);
        _buffer += '"';
    }
    if (type) {
        _buffer += " t=\"";
        _buffer += type;
        _buffer += '"';
    }
}

// Text with a leading or trailing blank, or with a line feed anywhere, gets xml:space="preserve";
// empty text never does.
void XlsxSheetWriter::addText(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    // Leading or trailing blanks and line breaks are kept only when the cell says so.
    const bool preserve =
        !utf8.isEmpty() && (QChar::isSpace(static_cast<uchar>(utf8.front())) ||
                            QChar::isSpace(static_cast<uchar>(utf8.back())) || utf8.contains('\n'));
    _buffer += preserve ? "><is><t xml:space=\"preserve\">" : "><is><t>";
    appendEscaped(_buffer, utf8);
    _buffer += "</t></is></c>";
}

void XlsxSheetWriter::addNumber(double value) {
    char text[32];
    _buffer += "><v>";
    _buffer.append(text, numberText(text, text + sizeof text, value));
    _buffer += "</v></c>";
}

// The limit is checked before anything is appended, so a refused row leaves the buffer as it was.
// Because the title row takes one row, at most 1048575 data rows fit. `values` must have an entry
// for every column.
void XlsxSheetWriter::addRow(const QVector<QVariant> &values) {
    if (_rowCount >= kXlsxMaxRows - 1)
        throw TooManyRowsError(SpreadsheetFormat::Xlsx, _rowCount + 1, kXlsxMaxRows - 1);
    _widths.add(values);
    startRow(++_rowCount);
    for (int c = 0; c < _columns.size(); ++c) {
        const QVariant &value = values.at(c);
        const FieldType type = _columns.at(c).type;
        const int style = _columnStyle[static_cast<size_t>(c)];
        // A missing text gets an empty styled cell only when the column has a number format. Empty
        // text gets no cell at all. Text cells always use style 0, not the column's style.
        if (type == FieldType::String || type == FieldType::Memo) {
            if (!value.isValid()) {
                if (style > 0) {
                    addCellStart(c, style, nullptr);
                    _buffer += "/>";
                }
                continue;
            }
            const QString text = value.toString();
            if (text.isEmpty())
                continue;
            addCellStart(c, 0, "inlineStr");
            addText(spreadsheetCellText(text));
            continue;
        }
        // NaN marks a missing value, so the one isfinite test below handles missing, NaN and
        // infinite values alike.
        const double number = value.isValid() ? value.toDouble() : std::nan("");
        // An empty value, or one no sheet can hold, leaves a blank cell in the column's format.
        if (!std::isfinite(number)) {
            if (style > 0) {
                addCellStart(c, style, nullptr);
                _buffer += "/>";
            }
            continue;
        }
        // For example, a date-time of 45000.0 falls on midnight and takes the date-only style,
        // while 45000.5 keeps the column's date-time style.
        addCellStart(c, type == FieldType::DateTime && isMidnight(number) ? _midnightStyle : style, nullptr);
        addNumber(number);
    }
    _buffer += "</row>";
    // Flushing after each row bounds the buffer at the threshold plus one row, whatever the number
    // of rows.
    flushRows(false);
}

// finish calls this with force set, so the last partial buffer, or the title row alone when there
// are no data rows, still reaches the compressor. A failed add comes from a short write in the
// callback, so the file's error is the one reported.
void XlsxSheetWriter::flushRows(bool force) {
    if (_buffer.size() < kRowBufferBytes && !force)
        return;
    if (!_rows->add(_buffer))
        throw ExportWriteError(_rowsFile.fileName(), _rowsFile.errorString());
    _buffer.clear();
}

// Format id 164 + i appears both in numFmts and in cellXfs entry 2 + i, which keeps styleFor's
// numbers valid. numFmts is omitted when there are no codes.
std::string XlsxSheetWriter::stylesXml() const {
    std::string xml = kXmlHead;
    xml += "<styleSheet xmlns=\"";
    xml += kMainNamespace;
    xml += "\">";
    if (!_formatCodes.isEmpty()) {
        xml += "<numFmts count=\"" + std::to_string(_formatCodes.size()) + "\">";
        for (int i = 0; i < _formatCodes.size(); ++i)
            xml += "<numFmt numFmtId=\"" + std::to_string(kFirstCustomFormatId + i) + "\" formatCode=\"" +
                   escaped(_formatCodes.at(i)) + "\"/>";
        xml += "</numFmts>";
    }
    xml += "<fonts count=\"2\">"
           "<font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
           "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
           "</cellStyleXfs>";
    // The count must equal the number of xf elements written below: two fixed entries plus one per
    // format code.
    xml += "<cellXfs count=\"" + std::to_string(kFirstNumberStyle + _formatCodes.size()) + "\">";
    xml += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
           "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>";
    for (int i = 0; i < _formatCodes.size(); ++i)
        xml += "<xf numFmtId=\"" + std::to_string(kFirstCustomFormatId + i) +
               "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
    xml += "</cellXfs>"
           "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
           "<dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";
    return xml;
}

// Call this only after the last row. The dimension reference and the widths depend on every row: 3
// columns and 10 data rows give "A1:C11". The text ends inside an open <sheetData>, which the tail
// closes.
std::string XlsxSheetWriter::sheetHead() const {
    std::string xml = kXmlHead;
    xml += "<worksheet xmlns=\"";
    xml += kMainNamespace;
    xml += "\" xmlns:r=\"";
    xml += kRelationships;
    xml += "\">";
    if (!_columns.isEmpty())
        xml += "<dimension ref=\"A1:" + _columnLetters.back() + std::to_string(_rowCount + 1) + "\"/>";
    xml += "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
           "<sheetFormatPr defaultRowHeight=\"15\"/>";
    // The columns' widths are known once every row was seen.
    const QVector<double> widths = _widths.widths(_locale);
    if (!_columns.isEmpty()) {
        xml += "<cols>";
        for (int c = 0; c < _columns.size(); ++c) {
            const std::string index = std::to_string(c + 1);
            xml += "<col min=\"" + index + "\" max=\"" + index + "\" width=\"" +
                   number(storedColumnWidth(widths[c])) + "\"";
            // A column style gives cells with no record of their own the column's format.
            if (const int style = _columnStyle[static_cast<size_t>(c)])
                xml += " style=\"" + std::to_string(style) + "\"";
            xml += " customWidth=\"1\"/>";
        }
        xml += "</cols>";
    }
    xml += "<sheetData>";
    return xml;
}

bool XlsxSheetWriter::finish(QIODevice &device) {
    // Rows left in the buffer are sent before the rows stream is ended. A flush of the file is
    // needed before it is read back from the start below.
    flushRows(true);
    if (!_rows->endStream(false) || !_rowsFile.flush())
        throw ExportWriteError(_rowsFile.fileName(), _rowsFile.errorString());

    // The sheet is one deflated entry of three streams: its head, the rows, its end.
    std::string head;
    // Head and tail are compressed into memory. Only the tail's stream is ended with true, so the
    // three pieces are written back to back as the data of one deflated entry.
    RawDeflater headDeflater([&](const char *data, size_t size) {
        head.append(data, size);
        return true;
    });
    std::string tail;
    RawDeflater tailDeflater([&](const char *data, size_t size) {
        tail.append(data, size);
        return true;
    });
    if (!headDeflater.add(sheetHead()) || !headDeflater.endStream(false) ||
        !tailDeflater.add(std::string("</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
                                      "bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>")) ||
        !tailDeflater.endStream(true))
        throw ExportWriteError(_rowsFile.fileName(), QStringLiteral("zlib"));
    // The pieces are recorded in the same order as their data is written below: head, rows, tail.
    DeflatedEntry sheet;
    sheet.append(headDeflater.crc(), headDeflater.size(), headDeflater.compressedSize());
    sheet.append(_rows->crc(), _rows->size(), _rows->compressedSize());
    sheet.append(tailDeflater.crc(), tailDeflater.size(), tailDeflater.compressedSize());

    const std::string contentTypes =
        std::string(kXmlHead) +
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "</Types>";
    const std::string packageRelationships =
        std::string(kXmlHead) +
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"xl/workbook.xml\"/></Relationships>";
    const std::string workbook = std::string(kXmlHead) + "<workbook xmlns=\"" + kMainNamespace +
                                 "\" xmlns:r=\"" + kRelationships +
                                 "\"><bookViews><workbookView/></bookViews><sheets><sheet name=\"" +
                                 escaped(_sheetName) + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const std::string workbookRelationships =
        std::string(kXmlHead) +
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/></Relationships>";

    // A device failure returns false, while a failure to read the work file back raises
    // ExportWriteError. The small parts are written whole; the sheet entry is opened with sizes
    // known in advance and then fed its three pieces.
    ZipWriter zip(device);
    if (!zip.addFile("[Content_Types].xml", contentTypes) ||
        !zip.addFile("_rels/.rels", packageRelationships) || !zip.addFile("xl/workbook.xml", workbook) ||
        !zip.addFile("xl/_rels/workbook.xml.rels", workbookRelationships) ||
        !zip.addFile("xl/styles.xml", stylesXml()) || !zip.beginDeflated("xl/worksheets/sheet1.xml", sheet) ||
        !zip.writeData(head.data(), static_cast<qint64>(head.size())))
        return false;
    if (!_rowsFile.seek(0))
        throw ExportWriteError(_rowsFile.fileName(), _rowsFile.errorString());
    QByteArray chunk;
    while (!_rowsFile.atEnd()) {
        // Reading in 1 MiB chunks keeps memory bounded however large the compressed rows file is.
        // An empty read before atEnd means the read failed.
        chunk = _rowsFile.read(1 << 20);
        if (chunk.isEmpty())
            throw ExportWriteError(_rowsFile.fileName(), _rowsFile.errorString());
        if (!zip.writeData(chunk.constData(), chunk.size()))
            return false;
    }
    // The tail closes the sheet's data; zip.finish then completes the archive.
    return zip.writeData(tail.data(), static_cast<qint64>(tail.size())) && zip.finish();
}
