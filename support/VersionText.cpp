// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/VersionText.h"

#include "support/VersionRecord.h"

#include <QFile>

#include <cstring>

#ifdef Q_OS_WIN
#include <vector>
#include <windows.h>
#endif

namespace {

QString joinParts(quint32 mostSignificant, quint32 leastSignificant) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(mostSignificant >> 16)
        .arg(mostSignificant & 0xFFFF)
        .arg(leastSignificant >> 16)
        .arg(leastSignificant & 0xFFFF);
}

// Reads little- or big-endian unsigned integers out of a byte buffer, bounds-checked.
class ByteReader {
public:
    ByteReader(const QByteArray &bytes, bool bigEndian)
        : _bytes(bytes)
        , _bigEndian(bigEndian) {}

    // The offset is checked first, so the subtraction cannot wrap. Example: with 64 bytes, offset
    // 60 and size 8, 8 > 4 fails the check.
    bool has(quint64 offset, quint64 size) const {
        return offset <= static_cast<quint64>(_bytes.size()) &&
               size <= static_cast<quint64>(_bytes.size()) - offset;
    }

    // No bounds check here: callers test has() first. The value is built most significant byte
    // first, taking bytes forward for big-endian and backward for little-endian. The little-endian
    // bytes 34 12 give 0x1234.
    quint64 read(quint64 offset, int size) const {
        quint64 value = 0;
        for (int i = 0; i < size; ++i) {
            const auto byte =
                static_cast<quint8>(_bytes[static_cast<qsizetype>(offset) + (_bigEndian ? i : size - 1 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

private:
    // Only a reference is held, so the array must outlive the reader. Each reader below is built
    // over a local array in the same scope.
    const QByteArray &_bytes;
    bool _bigEndian;
};

QString readElfVersionRecord(QFile &file) {
    // The 16 identification bytes follow the ELF standard: byte 4 is the class (2 for 64-bit) and
    // byte 5 the data encoding (2 for big-endian).
    const QByteArray ident = file.read(16);
    if (ident.size() < 16 || !ident.startsWith("\x7F"
                                               "ELF"))
        return {};
    const bool is64 = ident[4] == 2;
    const bool bigEndian = ident[5] == 2;
    // The header is completed to 64 bytes for ELF64 or 52 for ELF32. The has() check below rejects
    // a file that ends sooner.
    const QByteArray header = ident + file.read(is64 ? 48 : 36);
    const ByteReader h(header, bigEndian);
    if (!h.has(0, is64 ? 64 : 52))
        return {};
    // Section-table offset, entry size, entry count and index of the section-name table, at their
    // standard positions for each class.
    const quint64 shoff = is64 ? h.read(0x28, 8) : h.read(0x20, 4);
    const quint64 shentsize = h.read(is64 ? 0x3A : 0x2E, 2);
    const quint64 shnum = h.read(is64 ? 0x3C : 0x30, 2);
    const quint64 shstrndx = h.read(is64 ? 0x3E : 0x32, 2);
    // The entry size must hold a whole standard section header (64 or 40 bytes), or the fields
    // read below could lie outside an entry.
    if (shnum == 0 || shstrndx >= shnum || shentsize < (is64 ? 64u : 40u))
        return {};

    if (!file.seek(static_cast<qint64>(shoff)))
        return {};
    // Both factors come from 16-bit fields, so the product cannot overflow.
    const QByteArray sections = file.read(static_cast<qint64>(shnum * shentsize));
    const ByteReader s(sections, bigEndian);
    if (!s.has(0, shnum * shentsize))
        return {};
    // The offset and size of section index, read from its entry in the section table.
    auto sectionOffset = [&](quint64 index) {
        return is64 ? s.read(index * shentsize + 0x18, 8) : s.read(index * shentsize + 0x10, 4);
    };
    auto sectionSize = [&](quint64 index) {
        return is64 ? s.read(index * shentsize + 0x20, 8) : s.read(index * shentsize + 0x14, 4);
    };

    const quint64 namesSize = sectionSize(shstrndx);
    // The name table is capped at 1 MiB before it is read.
    if (namesSize > (1u << 20) || !file.seek(static_cast<qint64>(sectionOffset(shstrndx))))
        return {};
    const QByteArray names = file.read(static_cast<qint64>(namesSize));
    const QByteArray wanted(QUARVEL_VERSION_SECTION);
    for (quint64 i = 0; i < shnum; ++i) {
        // The first four bytes of each entry give its name's offset in the name table.
        const quint64 nameOffset = s.read(i * shentsize, 4);
        if (nameOffset >= static_cast<quint64>(names.size()))
            continue;
        // The comparison is bounded by the bytes left in the name table, so a name without a
        // terminator stops at the table's end. The first section that compares equal is the one
        // used.
        if (std::strncmp(names.constData() + nameOffset, wanted.constData(),
                         static_cast<std::size_t>(names.size()) - nameOffset) != 0)
            continue;
        // A matching section that is too small, or cannot be reached, ends the search with the
        // empty text instead of trying further sections.
        if (sectionSize(i) < sizeof(QuarvelVersionRecord) ||
            !file.seek(static_cast<qint64>(sectionOffset(i))))
            return {};
        const QByteArray record = file.read(sizeof(QuarvelVersionRecord));
        const ByteReader r(record, bigEndian);
        // The record must start with the magic. Its four 16-bit parts follow at offsets 8, 10, 12
        // and 14 in the file's byte order.
        if (!r.has(0, sizeof(QuarvelVersionRecord)) || !record.startsWith("QVERSION"))
            return {};
        return joinParts(static_cast<quint32>(r.read(8, 2) << 16 | r.read(10, 2)),
                         static_cast<quint32>(r.read(12, 2) << 16 | r.read(14, 2)));
    }
    return {};
}

} // namespace

QString getVersionString(const QString &fileName) {
#ifdef Q_OS_WIN
    // QString::utf16 gives a null-terminated array, which is what the wide Windows calls take.
    const auto path = reinterpret_cast<const wchar_t *>(fileName.utf16());
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    // A size of zero means the file has no version resource or cannot be read.
    if (size == 0)
        return {};
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(path, 0, size, data.data()))
        return {};
    VS_FIXEDFILEINFO *info = nullptr;
    UINT length = 0;
    // The root block "\\" yields the fixed file information that holds the numeric version.
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&info), &length) || !info)
        return {};
    return joinParts(info->dwFileVersionMS, info->dwFileVersionLS);
#else
    // Any file that opens is read. One that is not ELF gives the empty text.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return readElfVersionRecord(file);
#endif
}
