// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/CompoundFile.h"

#include <QtEndian>

#include <vector>

namespace {

// 512-byte sectors hold 128 four-byte allocation entries; the header lists at most 109 allocation
// sectors; the four high values mark free, chain-end, allocation and allocation-list sectors.
constexpr quint32 kSectorSize = 512;
constexpr quint32 kEntriesPerFatSector = kSectorSize / 4;
constexpr quint32 kHeaderDifatEntries = 109;
constexpr quint32 kFreeSector = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr quint32 kDifatSector = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr quint32 kMiniStreamCutoff = 4096;

void put16(QByteArray &buffer, int at, quint16 value) {
    qToLittleEndian(value, buffer.data() + at);
}
void put32(QByteArray &buffer, int at, quint32 value) {
    qToLittleEndian(value, buffer.data() + at);
}

QByteArray directoryEntry(const QString &name, quint8 type, quint32 child, quint32 start, quint32 size) {
    // Every entry starts zeroed with no siblings and no child; type 0 returns here as an unused
    // slot that fills the directory sector.
    QByteArray entry(128, '\0');
    put32(entry, 68, kNoStream); // left sibling
    put32(entry, 72, kNoStream); // right sibling
    put32(entry, 76, kNoStream); // child
    if (type == 0)
        return entry;
    // At most 31 UTF-16 units, so the terminating zero fits the 64-byte name field; the length
    // counts bytes with that zero, "Book" giving 10.
    const QString limited = name.left(31);
    for (int i = 0; i < limited.size(); ++i)
        put16(entry, i * 2, limited[i].unicode());
    put16(entry, 64, static_cast<quint16>((limited.size() + 1) * 2)); // with the terminating zero
    entry[66] = static_cast<char>(type);
    entry[67] = 1; // black in the red-black tree of one node
    put32(entry, 76, child);
    put32(entry, 116, start);
    put32(entry, 120, size);
    return entry;
}

} // namespace

bool writeCompoundFile(QIODevice &device, const QString &streamName, const QByteArray &stream) {
    // No mini stream is written, so a stream below the cutoff is stored and recorded as 4096 bytes
    // with a zero tail: 100 bytes give 8 stream sectors.
    const quint32 streamSize = static_cast<quint32>(std::max<qsizetype>(stream.size(), kMiniStreamCutoff));
    const quint32 streamSectors = (streamSize + kSectorSize - 1) / kSectorSize;
    const quint32 directorySectors = 1;

    // The allocation table covers every sector, its own and those of the table that lists the
    // allocation sectors beyond the 109 the header holds; grow both until they cover themselves.
    quint32 fatSectors = 0;
    quint32 difatSectors = 0;
    for (;;) {
        const quint32 total = streamSectors + directorySectors + fatSectors + difatSectors;
        const quint32 neededFat = (total + kEntriesPerFatSector - 1) / kEntriesPerFatSector;
        // Each list sector holds 127 sector numbers plus a link to the next, so this is the
        // overflow beyond 109 divided by 127, rounded up.
        const quint32 neededDifat =
            neededFat > kHeaderDifatEntries
                ? (neededFat - kHeaderDifatEntries + kEntriesPerFatSector - 2) / (kEntriesPerFatSector - 1)
                : 0;
        // Stops at a fixed point: 8 stream sectors plus 1 directory ask for 1 allocation sector,
        // and counting it still needs 1.
        if (neededFat == fatSectors && neededDifat == difatSectors)
            break;
        fatSectors = neededFat;
        difatSectors = neededDifat;
    }
    // Sectors lie in file order: stream, directory, allocation table, allocation list; the header
    // precedes sector 0.
    const quint32 directoryStart = streamSectors;
    const quint32 fatStart = directoryStart + directorySectors;
    const quint32 difatStart = fatStart + fatSectors;

    QByteArray header(kSectorSize, '\0');
    static const unsigned char signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int i = 0; i < 8; ++i)
        header[i] = static_cast<char>(signature[i]);
    put16(header, 0x18, 0x003E); // minor version
    put16(header, 0x1A, 0x0003); // major version 3
    put16(header, 0x1C, 0xFFFE); // little-endian
    put16(header, 0x1E, 9);      // 512-byte sectors
    put16(header, 0x20, 6);      // 64-byte mini sectors
    put32(header, 0x2C, fatSectors);
    put32(header, 0x30, directoryStart);
    put32(header, 0x38, kMiniStreamCutoff);
    put32(header, 0x3C, kEndOfChain); // no mini allocation table
    put32(header, 0x44, difatSectors ? difatStart : kEndOfChain);
    put32(header, 0x48, difatSectors);
    for (quint32 i = 0; i < kHeaderDifatEntries; ++i)
        put32(header, static_cast<int>(0x4C + i * 4), i < fatSectors ? fatStart + i : kFreeSector);

    QByteArray directory(kSectorSize, '\0');
    // The root has no mini stream (chain end, size 0) and the stream's entry 1 as its only child,
    // starting at sector 0.
    directory.replace(0, 128, directoryEntry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0));
    directory.replace(128, 128, directoryEntry(streamName, 2, kNoStream, 0, streamSize));
    directory.replace(256, 128, directoryEntry(QString(), 0, 0, 0, 0));
    directory.replace(384, 128, directoryEntry(QString(), 0, 0, 0, 0));

    // Filled with 0xFF, every entry not set below stays free.
    QByteArray fat(static_cast<qsizetype>(fatSectors * kSectorSize), '\xFF');
    auto setFat = [&](quint32 sector, quint32 next) {
        put32(fat, static_cast<int>(sector * 4), next);
    };
    // Stream sectors chain one to the next, the last ending the chain.
    for (quint32 s = 0; s < streamSectors; ++s)
        setFat(s, s + 1 < streamSectors ? s + 1 : kEndOfChain);
    setFat(directoryStart, kEndOfChain);
    for (quint32 s = 0; s < fatSectors; ++s)
        setFat(fatStart + s, kFatSector);
    for (quint32 s = 0; s < difatSectors; ++s)
        setFat(difatStart + s, kDifatSector);

    QByteArray difat(static_cast<qsizetype>(difatSectors * kSectorSize), '\xFF');
    for (quint32 d = 0; d < difatSectors; ++d) {
        const int base = static_cast<int>(d * kSectorSize);
        for (quint32 i = 0; i < kEntriesPerFatSector - 1; ++i) {
            const quint32 fatIndex = kHeaderDifatEntries + d * (kEntriesPerFatSector - 1) + i;
            if (fatIndex < fatSectors)
                put32(difat, base + static_cast<int>(i * 4), fatStart + fatIndex);
        }
        // The last slot of each list sector links to the next one, or ends the chain.
        put32(difat, base + static_cast<int>((kEntriesPerFatSector - 1) * 4),
              d + 1 < difatSectors ? difatStart + d + 1 : kEndOfChain);
    }

    const QByteArray padding(static_cast<qsizetype>(streamSectors * kSectorSize) - stream.size(), '\0');
    // Written in sector order; a short write returns false with the earlier parts already on the
    // device.
    for (const QByteArray *part :
         std::initializer_list<const QByteArray *>{&header, &stream, &padding, &directory, &fat, &difat})
        if (device.write(*part) != part->size())
            return false;
    return true;
}
