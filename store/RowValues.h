// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <vector>

// The stored values of one dataset row in one heap block: a kind byte per cell, an 8-byte slot
// per cell (the number in place; for a text its place in the block) and the texts of the row
// one after the other behind the slots. A row of any number of cells so costs one allocation;
// a million archive rows would otherwise cost a QVariant and a heap string per cell.
// A stored value is null, int, qlonglong, double or QString; anything else is kept as its text.
// Copies are deep; moves are cheap.
class RowValues {
public:
    RowValues() = default;
    // `count` null cells.
    explicit RowValues(int count);
    RowValues(const RowValues &other);
    RowValues(RowValues &&other) noexcept
        : _block(other._block) {
        other._block = nullptr;
    }
    RowValues &operator=(const RowValues &other);
    RowValues &operator=(RowValues &&other) noexcept;
    ~RowValues();

    int size() const;
    bool isEmpty() const { return size() == 0; }
    // No cells, no block.
    void clear();

    bool isNull(int index) const;
    QVariant at(int index) const;
    // The text of a text cell without a copy; valid until the row changes. Empty otherwise.
    QStringView textAt(int index) const;
    // A null value is an invalid QVariant. A text keeps its place in the block while it is
    // null or shorter, so a cell that is recomputed over and over (a remaining time) is
    // rewritten in place.
    void set(int index, const QVariant &value);
    // The same as `value`: both null, or both set and equal.
    bool same(int index, const QVariant &value) const;
    // Whether cell `index` holds the same in both rows, without copying a text out.
    bool sameCell(int index, const RowValues &other) const;

    // The bytes of the block (what the row costs beside its fixed part).
    std::size_t blockBytes() const;

    // Collects the cells of a row and makes its block with one allocation of the exact size.
    class Builder {
    public:
        void start(int count);
        void setNull(int index);
        void setInt(int index, int value);
        void setDouble(int index, double value);
        void setText(int index, QStringView text);
        // A text of `length` characters below 0x80 (ASCII), widened.
        void setAscii(int index, const char *text, qsizetype length);
        void set(int index, const QVariant &value);
        RowValues take();

    private:
        std::vector<std::uint8_t> _kinds;
        std::vector<std::uint64_t> _slots;
        std::vector<char16_t> _texts;
    };

private:
    struct Head;
    Head *head() const;
    std::uint8_t kind(int index) const;
    std::uint64_t &slot(int index) const;
    // Gives the text cell `index` room for `length` characters (may move the block).
    char16_t *textRoom(int index, qsizetype length);

    char *_block = nullptr;
};
