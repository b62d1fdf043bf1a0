// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ZipWriter.h"

#include <QtEndian>

#include <limits>

namespace {

// Sizes and offsets at or above this value do not fit the 32-bit fields. low32 also writes this
// value for them, so a value exactly equal to it is treated as too large as well.
constexpr uint64_t kMax32 = 0xFFFFFFFFu;
// Output buffer of 131072 bytes for each deflate call.
constexpr size_t kOutChunk = 1 << 17;

// Zip fields are little-endian. For example, put16(0x1234) appends 0x34 and then 0x12, and the
// wider helpers do the same low byte first.
void put16(QByteArray &out, uint16_t value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, uint32_t value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void put64(QByteArray &out, uint64_t value) {
    char bytes[8];
    qToLittleEndian(value, bytes);
    out.append(bytes, 8);
}

// Saturates rather than truncating. For example, 5,000,000,000 becomes 0xFFFFFFFF, and the real
// value then goes into a zip64 extra field.
uint32_t low32(uint64_t value) {
    return value >= kMax32 ? static_cast<uint32_t>(kMax32) : static_cast<uint32_t>(value);
}

// 1 January 1980, the earliest a zip entry can carry: the entries' times say nothing.
constexpr uint16_t kDosTime = 0;
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

} // namespace

// Negative window bits ask zlib for a raw deflate stream with no header or trailer. That is the
// form a zip entry stores. Failure to set up the stream is reported as an allocation failure.
RawDeflater::RawDeflater(std::function<bool(const char *, size_t)> sink)
    : _sink(std::move(sink))
    , _out(kOutChunk) {
    // The fastest level: the sheet's markup repeats so much that it still shrinks about tenfold,
    // and compression is most of an export's time at the default level.
    if (deflateInit2(&_stream, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    // zlib's starting CRC value, so crc32_z can then be chained over every piece of input.
    _crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
}

// Frees zlib's state whether or not the stream was finished.
RawDeflater::~RawDeflater() {
    deflateEnd(&_stream);
}

bool RawDeflater::add(const char *data, size_t size) {
    return run(data, size, Z_NO_FLUSH);
}

bool RawDeflater::endStream(bool last) {
    return run(nullptr, 0, last ? Z_FINISH : Z_SYNC_FLUSH);
}

// The CRC and _size count the uncompressed input before it is compressed. The loop keeps calling
// deflate while it fills the whole buffer, since more output may be pending. When finishing, it
// also keeps going while input remains. With Z_NO_FLUSH and a small input, deflate may produce
// nothing yet.
bool RawDeflater::run(const char *data, size_t size, int flush) {
    if (size > 0) {
        _crc = static_cast<uint32_t>(crc32_z(_crc, reinterpret_cast<const Bytef *>(data), size));
        _size += size;
    }
    // zlib's next_in is not const; deflate only reads the input.
    _stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    _stream.avail_in = static_cast<uInt>(size);
    do {
        _stream.next_out = _out.data();
        _stream.avail_out = static_cast<uInt>(_out.size());
        const int result = deflate(&_stream, flush);
        if (result == Z_STREAM_ERROR)
            return false;
        // Bytes produced by this call. If it equals kOutChunk, avail_out is 0 and the loop runs
        // again.
        const size_t made = _out.size() - _stream.avail_out;
        if (made > 0) {
            _compressedSize += made;
            if (!_sink(reinterpret_cast<const char *>(_out.data()), made))
                return false;
        }
    } while (_stream.avail_out == 0 || (flush == Z_FINISH && _stream.avail_in > 0));
    return true;
}

// crc32_combine64 joins the CRC of the bytes so far with the piece's CRC, using only the piece's
// length. While nothing has been added yet, the piece's CRC is taken as it is.
void DeflatedEntry::append(uint32_t pieceCrc, uint64_t pieceSize, uint64_t pieceCompressedSize) {
    crc = size == 0
              ? pieceCrc
              : static_cast<uint32_t>(crc32_combine64(crc, pieceCrc, static_cast<z_off64_t>(pieceSize)));
    size += pieceSize;
    compressedSize += pieceCompressedSize;
}

// The header must carry the CRC and sizes before the data, and the device is never rewound. So the
// whole entry is compressed into memory first, then the header is written, then the data.
bool ZipWriter::addFile(const QByteArray &name, const std::string &content) {
    std::string deflated;
    RawDeflater deflater([&](const char *data, size_t size) {
        deflated.append(data, size);
        return true;
    });
    if (!deflater.add(content) || !deflater.endStream(true))
        return false;
    DeflatedEntry entry;
    entry.append(deflater.crc(), deflater.size(), deflater.compressedSize());
    return beginDeflated(name, entry) && writeData(deflated.data(), static_cast<qint64>(deflated.size()));
}

// The entry and its current offset are recorded before the header is written, so the central
// directory points at this local header.
bool ZipWriter::beginDeflated(const QByteArray &name, const DeflatedEntry &entry) {
    _entries.push_back(Entry{name, entry, _offset});
    const bool zip64 = entry.size >= kMax32 || entry.compressedSize >= kMax32;
    QByteArray header;
    put32(header, 0x04034b50);
    put16(header, zip64 ? 45 : 20);
    put16(header, 0); // flags
    put16(header, 8); // deflate
    put16(header, kDosTime);
    put16(header, kDosDate);
    put32(header, entry.crc);
    put32(header, low32(entry.compressedSize));
    put32(header, low32(entry.size));
    put16(header, static_cast<uint16_t>(name.size()));
    // Extra field length 20 = 2 (id) + 2 (length) + 8 (size) + 8 (compressed size).
    put16(header, zip64 ? 20 : 0);
    header.append(name);
    if (zip64) {
        put16(header, 0x0001);
        put16(header, 16);
        put64(header, entry.size);
        put64(header, entry.compressedSize);
    }
    return put(header);
}

// A short write returns false and leaves _offset unchanged. A size of 0 writes nothing.
bool ZipWriter::writeData(const char *data, qint64 size) {
    if (size > 0 && _device.write(data, size) != size)
        return false;
    _offset += static_cast<uint64_t>(size);
    return true;
}

bool ZipWriter::finish() {
    // All entry data has been written by now, so the directory starts at the current offset.
    const uint64_t directoryOffset = _offset;
    QByteArray directory;
    for (const Entry &entry : _entries) {
        // In the directory, an entry's offset past 32 bits also needs the zip64 extra.
        const bool zip64 =
            entry.data.size >= kMax32 || entry.data.compressedSize >= kMax32 || entry.offset >= kMax32;
        put32(directory, 0x02014b50);
        put16(directory, zip64 ? 45 : 20); // made by: MS-DOS attributes
        put16(directory, zip64 ? 45 : 20);
        put16(directory, 0);
        put16(directory, 8);
        put16(directory, kDosTime);
        put16(directory, kDosDate);
        put32(directory, entry.data.crc);
        // When zip64 is used, all three 32-bit fields hold kMax32 and the extra carries all three
        // 64-bit values. Its length is 28 = 2 + 2 + 3 × 8.
        put32(directory, zip64 ? static_cast<uint32_t>(kMax32) : low32(entry.data.compressedSize));
        put32(directory, zip64 ? static_cast<uint32_t>(kMax32) : low32(entry.data.size));
        put16(directory, static_cast<uint16_t>(entry.name.size()));
        put16(directory, zip64 ? 28 : 0);
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, zip64 ? static_cast<uint32_t>(kMax32) : low32(entry.offset));
        directory.append(entry.name);
        if (zip64) {
            put16(directory, 0x0001);
            put16(directory, 24);
            put64(directory, entry.data.size);
            put64(directory, entry.data.compressedSize);
            put64(directory, entry.offset);
        }
    }
    if (!put(directory))
        return false;
    const uint64_t count = _entries.size();
    const uint64_t directorySize = static_cast<uint64_t>(directory.size());
    QByteArray end;
    if (directoryOffset >= kMax32 || count >= 0xFFFF) {
        // The zip64 end records go out in the same single put after the directory, so they start
        // at the current offset. The locator points back there.
        const uint64_t zip64End = _offset;
        put32(end, 0x06064b50);
        // 44 = the rest of this record: 2 + 2 + 4 + 4 + 8 + 8 + 8 + 8.
        put64(end, 44);
        put16(end, 45);
        put16(end, 45);
        put32(end, 0);
        put32(end, 0);
        put64(end, count);
        put64(end, count);
        put64(end, directorySize);
        put64(end, directoryOffset);
        put32(end, 0x07064b50);
        put32(end, 0);
        put64(end, zip64End);
        put32(end, 1);
    }
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    // The classic end record holds at most 0xFFFF entries; larger counts live in the zip64 record
    // written above.
    put16(end, static_cast<uint16_t>(std::min<uint64_t>(count, 0xFFFF)));
    put16(end, static_cast<uint16_t>(std::min<uint64_t>(count, 0xFFFF)));
    put32(end, low32(directorySize));
    put32(end, low32(directoryOffset));
    put16(end, 0);
    return put(end);
}
