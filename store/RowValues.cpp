// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/RowValues.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Block: head, one kind byte per cell (padded to 8), one 8-byte slot per cell, then the text
// entries. A text entry is its room in characters (4 bytes) and the characters, padded to 4
// bytes. A text cell's slot holds the entry's offset in the block (low half) and the length.
struct RowValues::Head {
    // Never below `used`. Only text growth in textRoom raises it past `used`; a copy sets it back
    // to `used`.
    std::uint32_t capacity; // bytes allocated
    // The end of the last text entry; textRoom appends new entries here.
    std::uint32_t used;     // bytes in use
    std::uint32_t count;    // cells
    std::uint32_t reserved;
};

namespace {

// The kind takes the low seven bits of a cell's kind byte, and kHasEntry may be set on top of it.
enum Kind : std::uint8_t { Null = 0, Int = 1, LongLong = 2, Double = 3, Text = 4 };
// The slot refers to a text entry (also while the cell is null), whose room can be used again.
constexpr std::uint8_t kHasEntry = 0x80;
constexpr std::uint8_t kKindMask = 0x7f;

// Rounds up to a multiple of 8 so the slots that follow are 8-byte aligned: 3 cells give 8 bytes,
// 9 cells give 16.
constexpr std::size_t kindsBytes(std::size_t count) {
    return (count + 7) & ~std::size_t(7);
}

// The 16-byte head, the kind bytes and the slots. With 3 cells that is 16 + 8 + 24 = 48, which is
// where the first text entry starts.
constexpr std::size_t textsStart(std::size_t count) {
    return 16 + kindsBytes(count) + 8 * count;
}

// A 4-byte room word plus 2 bytes per UTF-16 unit, rounded up to 4. Three characters take 4 + 6 =
// 10, so 12 bytes; an empty text takes 4.
constexpr std::size_t entryBytes(std::size_t characters) {
    return (4 + 2 * characters + 3) & ~std::size_t(3);
}

// Throws instead of returning null, so no caller has to check the pointer.
char *allocate(std::size_t bytes) {
    auto *block = static_cast<char *>(std::malloc(bytes));
    if (!block)
        throw std::bad_alloc();
    return block;
}

// memcpy reinterprets the bits without an aliasing cast; bitsDouble below is the reverse.
std::uint64_t doubleBits(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The value a QVariant of that very type holds, without a conversion or a copy.
template <typename T>
const T &held(const QVariant &value) {
    // The caller must already have checked that typeId() is T's; nothing here checks it.
    return *static_cast<const T *>(value.constData());
}

double bitsDouble(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

// A count of 0 or less leaves no block, so size() is 0. Zeroing makes every cell Null without an
// entry and sets `reserved` to 0.
RowValues::RowValues(int count) {
    if (count <= 0)
        return;
    const std::size_t bytes = textsStart(static_cast<std::size_t>(count));
    _block = allocate(bytes);
    std::memset(_block, 0, bytes);
    head()->capacity = static_cast<std::uint32_t>(bytes);
    head()->used = static_cast<std::uint32_t>(bytes);
    head()->count = static_cast<std::uint32_t>(count);
}

// Copies only the used bytes, so spare capacity is dropped. Text offsets stay right because the
// layout is copied byte for byte.
RowValues::RowValues(const RowValues &other) {
    if (!other._block)
        return;
    const std::uint32_t used = other.head()->used;
    _block = allocate(used);
    std::memcpy(_block, other._block, used);
    head()->capacity = used;
}

// Copying first and then moving means a failed allocation throws before *this is touched.
RowValues &RowValues::operator=(const RowValues &other) {
    if (this != &other) {
        RowValues copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The old block is freed before it is replaced; `other` is left with no block, which is a valid
// empty row.
RowValues &RowValues::operator=(RowValues &&other) noexcept {
    if (this != &other) {
        std::free(_block);
        _block = other._block;
        other._block = nullptr;
    }
    return *this;
}

RowValues::~RowValues() {
    std::free(_block);
}

// Valid only while `_block` is not null; every caller checks that first.
RowValues::Head *RowValues::head() const {
    return reinterpret_cast<Head *>(_block);
}

int RowValues::size() const {
    return _block ? static_cast<int>(head()->count) : 0;
}

void RowValues::clear() {
    std::free(_block);
    _block = nullptr;
}

std::size_t RowValues::blockBytes() const {
    return _block ? head()->capacity : 0;
}

// No range check: callers test the index against size() first, or stay below the count themselves,
// as textRoom and set do.
std::uint8_t RowValues::kind(int index) const {
    return static_cast<std::uint8_t>(_block[16 + index]);
}

// The slots begin after the head and the padded kind bytes. Like kind(), this does no range check.
std::uint64_t &RowValues::slot(int index) const {
    return reinterpret_cast<std::uint64_t *>(_block + 16 + kindsBytes(head()->count))[index];
}

// An index out of range counts as null.
bool RowValues::isNull(int index) const {
    return index < 0 || index >= size() || (kind(index) & kKindMask) == Null;
}

// An int is stored as its low 32 bits, and the int32 cast restores the sign: -1 is stored as
// 0xffffffff and comes back as -1. A text is copied out into a new QString.
QVariant RowValues::at(int index) const {
    if (index < 0 || index >= size())
        return QVariant();
    const std::uint64_t bits = slot(index);
    switch (kind(index) & kKindMask) {
    case Int:
        return QVariant(static_cast<int>(static_cast<std::int32_t>(bits)));
    case LongLong:
        return QVariant(static_cast<qlonglong>(bits));
    case Double:
        return QVariant(bitsDouble(bits));
    case Text:
        return QVariant(textAt(index).toString());
    default:
        return QVariant();
    }
}

// The low half of the slot is the entry's byte offset, and +4 skips its room word; the high half
// is the length in UTF-16 units.
QStringView RowValues::textAt(int index) const {
    if (index < 0 || index >= size() || (kind(index) & kKindMask) != Text)
        return {};
    const std::uint64_t bits = slot(index);
    const auto *characters =
        reinterpret_cast<const char16_t *>(_block + static_cast<std::uint32_t>(bits) + 4);
    return QStringView(characters, static_cast<qsizetype>(bits >> 32));
}

// Two nulls (or out-of-range cells against an invalid value) match; a null never matches a set
// value. A text cell against a QString compares in place; any other pair goes through QVariant
// equality on at().
bool RowValues::same(int index, const QVariant &value) const {
    if (isNull(index) || !value.isValid())
        return isNull(index) && !value.isValid();
    if ((kind(index) & kKindMask) == Text && value.typeId() == QMetaType::QString)
        return textAt(index) == held<QString>(value);
    return at(index) == value;
}

// An index outside both rows counts as null in both, so it matches.
bool RowValues::sameCell(int index, const RowValues &other) const {
    if (isNull(index) || other.isNull(index))
        return isNull(index) && other.isNull(index);
    if ((kind(index) & kKindMask) == Text && (other.kind(index) & kKindMask) == Text)
        return textAt(index) == other.textAt(index);
    return at(index) == other.at(index);
}

// An existing entry is reused whenever the new length fits its room, which is the length it was
// made for. Otherwise a fresh entry is appended at `used`, and the earlier entry's bytes stay in
// the block.
char16_t *RowValues::textRoom(int index, qsizetype length) {
    const std::uint8_t k = kind(index);
    if (k & kHasEntry) {
        const auto offset = static_cast<std::uint32_t>(slot(index));
        std::uint32_t room;
        std::memcpy(&room, _block + offset, sizeof room);
        if (static_cast<std::size_t>(length) <= room)
            return reinterpret_cast<char16_t *>(_block + offset + 4);
    }
    const std::size_t entry = entryBytes(static_cast<std::size_t>(length));
    const std::size_t needed = head()->used + entry;
    // An offset must fit the low 32 bits of a slot, so the block can never pass 4 GiB.
    if (needed > 0xffffffffu)
        throw std::bad_alloc();
    // The new capacity is needed plus a quarter, rounded up to 8. With used 48 and a 12-byte
    // entry, needed is 60 and the capacity becomes (60 + 15 + 7) & ~7 = 80.
    if (needed > head()->capacity) {
        // Some room to spare: a text that grew once tends to grow again.
        const std::size_t capacity =
            qMin<std::size_t>(0xffffffffu, (needed + needed / 4 + 7) & ~std::size_t(7));
        auto *grown = static_cast<char *>(std::realloc(_block, capacity));
        if (!grown)
            throw std::bad_alloc();
        _block = grown;
        head()->capacity = static_cast<std::uint32_t>(capacity);
    }
    const std::uint32_t offset = head()->used;
    const auto room = static_cast<std::uint32_t>(length);
    std::memcpy(_block + offset, &room, sizeof room);
    head()->used = static_cast<std::uint32_t>(needed);
    // The length half is cleared here; set() writes it after copying the characters.
    slot(index) = offset;
    _block[16 + index] = static_cast<char>(kHasEntry | Text);
    return reinterpret_cast<char16_t *>(_block + offset + 4);
}

// An out-of-range index is ignored. Null keeps the kHasEntry bit, so a later text can reuse the
// room. A number clears the bit and forgets the entry. Every other type, QString included, is
// stored as its text.
void RowValues::set(int index, const QVariant &value) {
    if (index < 0 || index >= size())
        return;
    char &k = _block[16 + index];
    if (!value.isValid()) {
        k = static_cast<char>((static_cast<std::uint8_t>(k) & kHasEntry) | Null);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
        slot(index) = static_cast<std::uint32_t>(held<int>(value));
        k = Int;
        return;
    case QMetaType::LongLong:
        slot(index) = static_cast<std::uint64_t>(held<qlonglong>(value));
        k = LongLong;
        return;
    case QMetaType::Double:
        slot(index) = doubleBits(held<double>(value));
        k = Double;
        return;
    default:
        break;
    }
    const QString text = value.toString();
    char16_t *target = textRoom(index, text.size());
    if (!text.isEmpty())
        std::memcpy(target, text.utf16(), 2 * static_cast<std::size_t>(text.size()));
    // textRoom may have moved the block.
    slot(index) = (slot(index) & 0xffffffffu) | (static_cast<std::uint64_t>(text.size()) << 32);
    // Setting the kind again covers the path where textRoom reused an existing entry and did not
    // write the kind.
    _block[16 + index] = static_cast<char>(kHasEntry | Text);
}

// ---------------------------------------------------------------------------------------------
// RowValues::Builder

void RowValues::Builder::start(int count) {
    // A negative count is treated as 0. Every cell starts as null, and the text buffer is emptied.
    _kinds.assign(static_cast<std::size_t>(qMax(0, count)), Null);
    _slots.assign(static_cast<std::size_t>(qMax(0, count)), 0);
    _texts.clear();
}

// The setters do no range check; the index must be below the count given to start().
void RowValues::Builder::setNull(int index) {
    _kinds[static_cast<std::size_t>(index)] = Null;
}

// The int is stored as its low 32 bits, as in set(); at() sign-extends it back.
void RowValues::Builder::setInt(int index, int value) {
    _kinds[static_cast<std::size_t>(index)] = Int;
    _slots[static_cast<std::size_t>(index)] = static_cast<std::uint32_t>(value);
}

void RowValues::Builder::setDouble(int index, double value) {
    _kinds[static_cast<std::size_t>(index)] = Double;
    _slots[static_cast<std::size_t>(index)] = doubleBits(value);
}

// `_texts` holds char16_t units, but offsets are kept in bytes. Because every entry is a multiple
// of 4 bytes, entry / 2 is exact, and the room word fills 2 units. After an entry of 12 bytes, the
// next offset is 12.
void RowValues::Builder::setText(int index, QStringView text) {
    const std::size_t offset = _texts.size() * 2;
    const auto length = static_cast<std::uint32_t>(text.size());
    const std::size_t entry = entryBytes(static_cast<std::size_t>(text.size()));
    _texts.resize(_texts.size() + entry / 2);
    std::memcpy(_texts.data() + offset / 2, &length, sizeof length);
    if (length > 0)
        std::memcpy(_texts.data() + offset / 2 + 2, text.utf16(), 2 * std::size_t(length));
    _kinds[static_cast<std::size_t>(index)] = kHasEntry | Text;
    // Relative to the texts until take() knows where they start.
    _slots[static_cast<std::size_t>(index)] = offset | (static_cast<std::uint64_t>(length) << 32);
}

// Here `offset` counts char16_t units and is doubled for the slot. Each byte is widened to a
// UTF-16 unit by way of unsigned char, so no byte is sign-extended.
void RowValues::Builder::setAscii(int index, const char *text, qsizetype length) {
    const std::size_t offset = _texts.size();
    const std::size_t entry = entryBytes(static_cast<std::size_t>(length));
    _texts.resize(_texts.size() + entry / 2);
    const auto count = static_cast<std::uint32_t>(length);
    std::memcpy(_texts.data() + offset, &count, sizeof count);
    char16_t *target = _texts.data() + offset + 2;
    for (qsizetype i = 0; i < length; ++i)
        target[i] = static_cast<unsigned char>(text[i]);
    _kinds[static_cast<std::size_t>(index)] = kHasEntry | Text;
    _slots[static_cast<std::size_t>(index)] = offset * 2 | (static_cast<std::uint64_t>(count) << 32);
}

// Follows RowValues::set: an invalid value is null, the three number types are stored as they are,
// and any other type is stored as its text.
void RowValues::Builder::set(int index, const QVariant &value) {
    if (!value.isValid()) {
        setNull(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
        setInt(index, held<int>(value));
        return;
    case QMetaType::LongLong:
        _kinds[static_cast<std::size_t>(index)] = LongLong;
        _slots[static_cast<std::size_t>(index)] = static_cast<std::uint64_t>(held<qlonglong>(value));
        return;
    case QMetaType::Double:
        setDouble(index, held<double>(value));
        return;
    case QMetaType::QString:
        setText(index, held<QString>(value));
        return;
    default:
        setText(index, value.toString());
        return;
    }
}

// The block is made with exactly its size, so capacity equals used. Text slots still hold offsets
// relative to the texts and are moved by `start`: with 3 cells, an entry at 12 ends up at 48 + 12
// = 60. Only the texts are cleared afterwards, so the next row begins with start().
RowValues RowValues::Builder::take() {
    RowValues row;
    const std::size_t count = _kinds.size();
    if (count == 0)
        return row;
    const std::size_t start = textsStart(count);
    const std::size_t bytes = start + 2 * _texts.size();
    if (bytes > 0xffffffffu)
        throw std::bad_alloc();
    row._block = allocate(bytes);
    Head *head = row.head();
    head->capacity = static_cast<std::uint32_t>(bytes);
    head->used = static_cast<std::uint32_t>(bytes);
    head->count = static_cast<std::uint32_t>(count);
    head->reserved = 0;
    // Zeroes the padding behind the kind bytes before the kinds are copied in.
    std::memset(row._block + 16, 0, kindsBytes(count));
    std::memcpy(row._block + 16, _kinds.data(), count);
    auto *cellSlots = reinterpret_cast<std::uint64_t *>(row._block + 16 + kindsBytes(count));
    for (std::size_t i = 0; i < count; ++i)
        cellSlots[i] = (_kinds[i] & kHasEntry) ? _slots[i] + start : _slots[i];
    if (!_texts.empty())
        std::memcpy(row._block + start, _texts.data(), 2 * _texts.size());
    _texts.clear();
    return row;
}
