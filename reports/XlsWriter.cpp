// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/XlsWriter.h"

#include "reports/CompoundFile.h"
#include "reports/RowSource.h"
#include "reports/SpreadsheetFormat.h"

#include <QHash>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace {

// Record types.
constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kCodePage = 0x0042;
constexpr quint16 kWindow1 = 0x003D;
constexpr quint16 kDateMode = 0x0022;
constexpr quint16 kFont = 0x0031;
constexpr quint16 kFormat = 0x041E;
constexpr quint16 kXf = 0x00E0;
constexpr quint16 kStyle = 0x0293;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kSst = 0x00FC;
constexpr quint16 kContinue = 0x003C;
constexpr quint16 kExtSst = 0x00FF;
constexpr quint16 kColInfo = 0x007D;
constexpr quint16 kDimensions = 0x0200;
constexpr quint16 kWindow2 = 0x023E;
constexpr quint16 kNumber = 0x0203;
constexpr quint16 kLabelSst = 0x00FD;
constexpr quint16 kBlank = 0x0201;

constexpr int kMaxRecordData = 8224;
constexpr quint16 kFirstCustomFormat = 164;
constexpr quint16 kDefaultCellXf = 15;

// A little-endian byte stream of BIFF records.
class BiffStream {
public:
    QByteArray bytes;

    void u8(quint8 v) { bytes.append(static_cast<char>(v)); }
    void u16(quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        bytes.append(b, 2);
    }
    void u32(quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        bytes.append(b, 4);
    }
    void f64(double v) {
        char b[8];
        qToLittleEndian(v, b);
        bytes.append(b, 8);
    }
    int position() const { return static_cast<int>(bytes.size()); }

    // Starts a record whose length is filled in by end().
    void begin(quint16 type) {
        u16(type);
        _lengthAt = position();
        u16(0);
    }
    void end() {
        qToLittleEndian(static_cast<quint16>(position() - _lengthAt - 2), bytes.data() + _lengthAt);
    }
    int recordLength() const { return position() - _lengthAt - 2; }
    int recordStart() const { return _lengthAt - 2; }

    // A record of fixed short length, written in one go (cells).
    void header(quint16 type, quint16 length) {
        u16(type);
        u16(length);
    }

    // Characters as one byte each when they all fit, else UTF-16; the option byte says which.
    static bool compressible(const QChar *chars, qsizetype count) {
        for (qsizetype i = 0; i < count; ++i)
            if (chars[i].unicode() > 0xFF)
                return false;
        return true;
    }
    void characters(const QChar *chars, qsizetype count, bool compressed) {
        if (compressed) {
            const qsizetype at = bytes.size();
            bytes.resize(at + count);
            char *out = bytes.data() + at;
            for (qsizetype i = 0; i < count; ++i)
                out[i] = static_cast<char>(chars[i].unicode());
        } else {
            const qsizetype at = bytes.size();
            bytes.resize(at + count * 2);
            char *out = bytes.data() + at;
            for (qsizetype i = 0; i < count; ++i)
                qToLittleEndian(chars[i].unicode(), out + i * 2);
        }
    }
    // A string with an 8-bit (short) or 16-bit character count.
    void string(const QString &text, bool shortCount) {
        const bool compressed = compressible(text.constData(), text.size());
        if (shortCount)
            u8(static_cast<quint8>(text.size()));
        else
            u16(static_cast<quint16>(text.size()));
        u8(compressed ? 0 : 1);
        characters(text.constData(), text.size(), compressed);
    }

private:
    int _lengthAt = 0;
};

// The shared-string table: every distinct text once, in order of first use.
class SharedStrings {
public:
    quint32 add(const QString &text) {
        ++_total;
        const auto it = _index.constFind(text);
        if (it != _index.constEnd())
            return *it;
        const quint32 index = static_cast<quint32>(_strings.size());
        _index.insert(text, index);
        _strings.push_back(text);
        return index;
    }

    // SST with CONTINUE records where it outgrows a record, then EXTSST, the index readers use
    // to find a string without reading the whole table.
    void write(BiffStream &out) const {
        const quint32 perBucket = std::max<quint32>(8, static_cast<quint32>(_strings.size() + 127) / 128);
        struct Bucket {
            quint32 streamPosition;
            quint16 recordOffset;
        };
        std::vector<Bucket> buckets;

        out.begin(kSst);
        out.u32(_total);
        out.u32(static_cast<quint32>(_strings.size()));
        auto room = [&] {
            return kMaxRecordData - out.recordLength();
        };
        auto nextRecord = [&] {
            out.end();
            out.begin(kContinue);
        };
        for (size_t i = 0; i < _strings.size(); ++i) {
            const QString &text = _strings[i];
            const bool compressed = BiffStream::compressible(text.constData(), text.size());
            const int unit = compressed ? 1 : 2;
            // The count and option byte stay with at least the first character.
            if (room() < 3 + unit)
                nextRecord();
            if (i % perBucket == 0)
                buckets.push_back({static_cast<quint32>(out.position()),
                                   static_cast<quint16>(out.position() - out.recordStart())});
            out.u16(static_cast<quint16>(text.size()));
            out.u8(compressed ? 0 : 1);
            qsizetype done = 0;
            while (done < text.size()) {
                qsizetype fit = std::min<qsizetype>(room() / unit, text.size() - done);
                // A surrogate pair stays in one record, so each part decodes on its own.
                if (fit > 0 && done + fit < text.size() && text.at(done + fit - 1).isHighSurrogate())
                    --fit;
                if (fit <= 0) {
                    nextRecord();
                    out.u8(compressed ? 0 : 1); // a continued string repeats its option byte
                    continue;
                }
                out.characters(text.constData() + done, fit, compressed);
                done += fit;
            }
        }
        out.end();

        out.begin(kExtSst);
        out.u16(static_cast<quint16>(perBucket));
        for (const Bucket &bucket : buckets) {
            out.u32(bucket.streamPosition);
            out.u16(bucket.recordOffset);
            out.u16(0);
        }
        out.end();
    }

private:
    QHash<QString, quint32> _index;
    std::vector<QString> _strings;
    quint32 _total = 0;
};

void writeBof(BiffStream &out, quint16 kind) {
    out.begin(kBof);
    out.u16(0x0600); // BIFF8
    out.u16(kind);
    out.u16(0x0DBB); // build
    out.u16(0x07CC); // year
    out.u32(0);      // file history
    out.u32(0x0006); // lowest version that reads it: BIFF8
    out.end();
}

void writeEof(BiffStream &out) {
    out.begin(kEof);
    out.end();
}

void writeFont(BiffStream &out, bool bold) {
    out.begin(kFont);
    out.u16(200);          // 10 points, in twips
    out.u16(bold ? 1 : 0); // the weight says bold; older readers look at this flag
    out.u16(0x7FFF);       // automatic colour
    out.u16(bold ? 700 : 400);
    out.u16(0); // no super- or subscript
    out.u8(0);  // no underline
    out.u8(0);  // family
    out.u8(0);  // character set
    out.u8(0);
    out.string(QStringLiteral("Arial"), true);
    out.end();
}

// An XF: style XFs (the first fifteen) have no parent; cell XFs name style XF 0 as parent and
// say that font, number format and alignment are their own.
void writeXf(BiffStream &out, quint16 font, quint16 format, bool style) {
    out.begin(kXf);
    out.u16(font);
    out.u16(format);
    out.u16(style ? 0xFFF5 : 0x0001); // locked; style XF with no parent, or parent 0
    out.u8(0x20);                     // general alignment, bottom
    out.u8(0);
    out.u8(0);
    out.u8(style ? 0x00 : 0xFC);
    out.u32(0);
    out.u32(0);
    out.u16(0x20C0); // automatic pattern colours
    out.end();
}

} // namespace

class XlsSheetWriter::Parts {
public:
    SharedStrings strings;
    BiffStream cells; // the sheet's cell records, title row first
};

XlsSheetWriter::XlsSheetWriter(QVector<RowTableColumn> columns, QString sheetName, const QLocale &locale)
    : _columns(std::move(columns))
    , _sheetName(std::move(sheetName))
    , _locale(locale)
    , _widths(_columns)
    , _parts(std::make_unique<Parts>()) {
    if (_columns.size() > kXlsMaxColumns)
        throw Exception(QStringLiteral("%1 Spalten passen nicht in die Datei (höchstens %2).")
                            .arg(_columns.size())
                            .arg(kXlsMaxColumns));
    const int columnCount = static_cast<int>(_columns.size());

    // Number formats and the cell XF of each column (and of its midnight date-times, shown as
    // dates alone like the grid does); the bold title XF comes after them.
    auto xfFor = [&](const QString &code) -> quint16 {
        if (code.isEmpty())
            return kDefaultCellXf;
        qsizetype f = _customFormats.indexOf(code);
        if (f < 0) {
            _customFormats << code;
            f = _customFormats.size() - 1;
        }
        const quint16 format = static_cast<quint16>(kFirstCustomFormat + f);
        qsizetype xf = _formatOfXf.indexOf(format);
        if (xf < 0) {
            _formatOfXf << format;
            xf = _formatOfXf.size() - 1;
        }
        return static_cast<quint16>(kDefaultCellXf + 1 + xf);
    };
    _columnXf.resize(columnCount);
    _midnightXf.resize(columnCount);
    for (int c = 0; c < columnCount; ++c) {
        _columnXf[c] = xfFor(spreadsheetNumberFormat(_columns.at(c), _locale));
        _midnightXf[c] =
            _columns.at(c).type == FieldType::DateTime ? xfFor(spreadsheetDateFormat(_locale)) : _columnXf[c];
    }
    const quint16 titleXf = static_cast<quint16>(kDefaultCellXf + 1 + _formatOfXf.size());

    // Strings are numbered in the order they are used; cells refer to them by number.
    BiffStream &out = _parts->cells;
    for (int c = 0; c < columnCount; ++c) {
        out.header(kLabelSst, 10);
        out.u16(0);
        out.u16(static_cast<quint16>(c));
        out.u16(titleXf);
        out.u32(_parts->strings.add(spreadsheetCellText(_columns.at(c).caption)));
    }
}

XlsSheetWriter::~XlsSheetWriter() = default;

void XlsSheetWriter::addRow(const QVector<QVariant> &values) {
    if (_rows >= kXlsMaxRows - 1)
        throw TooManyRowsError(SpreadsheetFormat::Xls, _rows + 1, kXlsMaxRows - 1);
    _widths.add(values);
    BiffStream &out = _parts->cells;
    const quint16 row = static_cast<quint16>(++_rows);
    for (int c = 0; c < _columns.size(); ++c) {
        const QVariant &value = values.at(c);
        const quint16 col = static_cast<quint16>(c);
        bool blank = !value.isValid();
        if (!blank) {
            switch (_columns.at(c).type) {
            case FieldType::String:
            case FieldType::Memo: {
                const QString text = value.toString();
                if (text.isEmpty()) {
                    blank = true;
                    break;
                }
                out.header(kLabelSst, 10);
                out.u16(row);
                out.u16(col);
                out.u16(_columnXf[c]);
                out.u32(_parts->strings.add(spreadsheetCellText(text)));
                break;
            }
            case FieldType::DateTime: {
                const double days = value.toDouble();
                out.header(kNumber, 14);
                out.u16(row);
                out.u16(col);
                out.u16(isMidnight(days) ? _midnightXf[c] : _columnXf[c]);
                out.f64(days);
                break;
            }
            default:
                out.header(kNumber, 14);
                out.u16(row);
                out.u16(col);
                out.u16(_columnXf[c]);
                out.f64(value.toDouble());
                break;
            }
        }
        if (blank) {
            out.header(kBlank, 6);
            out.u16(row);
            out.u16(col);
            out.u16(_columnXf[c]);
        }
    }
}

QByteArray XlsSheetWriter::workbookStream() const {
    const int columns = static_cast<int>(_columns.size());
    BiffStream out;
    out.bytes.reserve(_parts->cells.bytes.size() + 65536);

    // Workbook globals.
    writeBof(out, 0x0005);
    out.begin(kCodePage);
    out.u16(1200); // UTF-16
    out.end();
    out.begin(kWindow1);
    for (quint16 v : {0, 0, 0x3A00, 0x2000, 0x0038, 0, 0, 1, 0x0258})
        out.u16(v);
    out.end();
    out.begin(kDateMode);
    out.u16(0); // days counted from 1900, the program's own scale
    out.end();
    // Font 4 does not exist in this format, so the fifth font record is font 5: the title's.
    for (int f = 0; f < 4; ++f)
        writeFont(out, false);
    writeFont(out, true);
    for (int f = 0; f < _customFormats.size(); ++f) {
        out.begin(kFormat);
        out.u16(static_cast<quint16>(kFirstCustomFormat + f));
        out.string(_customFormats[f], false);
        out.end();
    }
    for (int x = 0; x < 15; ++x)
        writeXf(out, 0, 0, true);
    writeXf(out, 0, 0, false); // the default cell XF
    for (quint16 format : _formatOfXf)
        writeXf(out, 0, format, false);
    writeXf(out, 5, 0, false); // the title row
    out.begin(kStyle);
    out.u16(0x8000); // built-in style "Normal" on XF 0
    out.u8(0);
    out.u8(0xFF);
    out.end();
    out.begin(kBoundSheet);
    const int sheetOffsetAt = out.position();
    out.u32(0); // filled in below
    out.u8(0);  // visible
    out.u8(0);  // worksheet
    out.string(spreadsheetSheetName(_sheetName), true);
    out.end();
    _parts->strings.write(out);
    writeEof(out);

    // The sheet.
    qToLittleEndian(static_cast<quint32>(out.position()), out.bytes.data() + sheetOffsetAt);
    writeBof(out, 0x0010);
    const QVector<double> widths = _widths.widths(_locale);
    for (int c = 0; c < columns; ++c) {
        out.begin(kColInfo);
        out.u16(static_cast<quint16>(c));
        out.u16(static_cast<quint16>(c));
        out.u16(static_cast<quint16>(widths[c] * 256));
        out.u16(_columnXf[c]);
        out.u16(0);
        out.u16(0);
        out.end();
    }
    out.begin(kDimensions);
    out.u32(0);
    out.u32(static_cast<quint32>(_rows + 1));
    out.u16(0);
    out.u16(static_cast<quint16>(columns));
    out.u16(0);
    out.end();
    out.bytes.append(_parts->cells.bytes);

    out.begin(kWindow2);
    out.u16(0x06B6); // grid lines, headers, zeros, outline symbols; the selected, shown sheet
    out.u16(0);
    out.u16(0);
    out.u16(64); // automatic grid-line colour
    out.u16(0);
    out.u16(0);
    out.u16(0);
    out.u32(0);
    out.end();
    writeEof(out);
    return out.bytes;
}

bool XlsSheetWriter::finish(QIODevice &device) {
    const QByteArray stream = workbookStream();
    // The cells are in the stream now; only one copy is held while the file is written.
    _parts->cells.bytes = QByteArray();
    return writeCompoundFile(device, QStringLiteral("Workbook"), stream);
}

QByteArray xlsWorkbookStream(const RowTable &table, const QString &sheetName, const QLocale &locale) {
    checkSpreadsheetLimits(table, SpreadsheetFormat::Xls);
    XlsSheetWriter writer(table.columns(), sheetName, locale);
    RowTableSource source(table);
    source.forEachRow([&](const QVector<QVariant> &values) {
        writer.addRow(values);
        return true;
    });
    return writer.workbookStream();
}

bool writeXls(const RowTable &table, const QString &sheetName, QIODevice &device, const QLocale &locale) {
    const QByteArray stream = xlsWorkbookStream(table, sheetName, locale);
    return writeCompoundFile(device, QStringLiteral("Workbook"), stream);
}
