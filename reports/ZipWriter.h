// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <zlib.h>

// Raw deflate (no zlib header) at the fastest level, with the CRC-32 and sizes a zip entry
// needs. Each piece of output goes to the sink as it is made. Streams ended with endStream(false)
// stop on a byte boundary without a final block, so that another stream may follow them in one
// zip entry.
class RawDeflater {
public:
    // `sink` takes each piece of compressed output; false stops the work (write failure).
    explicit RawDeflater(std::function<bool(const char *, size_t)> sink);
    ~RawDeflater();
    RawDeflater(const RawDeflater &) = delete;
    RawDeflater &operator=(const RawDeflater &) = delete;

    bool add(const char *data, size_t size);
    bool add(const std::string &text) { return add(text.data(), text.size()); }
    // last: the stream's final block; otherwise a sync flush that leaves it open for appending.
    bool endStream(bool last);

    uint32_t crc() const { return _crc; }
    uint64_t size() const { return _size; }
    uint64_t compressedSize() const { return _compressedSize; }

private:
    bool run(const char *data, size_t size, int flush);

    std::function<bool(const char *, size_t)> _sink;
    z_stream _stream{};
    std::vector<unsigned char> _out;
    uint32_t _crc = 0;
    uint64_t _size = 0;
    uint64_t _compressedSize = 0;
};

// The pieces of one entry's deflated data written in turn, with the CRC-32 and sizes of the
// whole.
struct DeflatedEntry {
    uint32_t crc = 0;
    uint64_t size = 0;
    uint64_t compressedSize = 0;
    // Adds a piece that follows the ones before.
    void append(uint32_t pieceCrc, uint64_t pieceSize, uint64_t pieceCompressedSize);
};

// A zip archive written front to back into a device (no seeking): each entry's local header,
// then its deflated data, at the end the central directory. Zip64 records only where a size or
// offset needs them.
class ZipWriter {
public:
    explicit ZipWriter(QIODevice &device)
        : _device(device) {}

    // A small entry, compressed here.
    bool addFile(const QByteArray &name, const std::string &content);
    // An entry whose deflated data the caller writes with writeData right after this call.
    bool beginDeflated(const QByteArray &name, const DeflatedEntry &entry);
    bool writeData(const char *data, qint64 size);
    // The central directory; false when the device failed.
    bool finish();

private:
    struct Entry {
        QByteArray name;
        DeflatedEntry data;
        uint64_t offset = 0;
    };
    bool put(const QByteArray &bytes) { return writeData(bytes.constData(), bytes.size()); }

    QIODevice &_device;
    uint64_t _offset = 0;
    std::vector<Entry> _entries;
};
