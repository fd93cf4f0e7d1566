#pragma once

#include "model/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace vantrel {

// Record types of the reader's record list. A drawn run is always a REC_MOVE (x, y: where the run
// begins) followed by a REC_POINTS (x0, y0, x1, y1, ...: the points reached with the tool down).
inline constexpr int32_t REC_POINTS = 20;
inline constexpr int32_t REC_MOVE = 21;
inline constexpr int32_t REC_PAGE = 22; // no values
inline constexpr int32_t REC_PEN = 24;  // n: the pen chosen by SP, 0 for SP without a number

// One drawing record as the list shows it. m_Values stays valid until the list changes.
struct CHpglRecord {
    int32_t m_nType = 0;
    std::span<const int32_t> m_Values;
};

// The records of one plot file, in the order produced, read front to back. A large file yields
// millions of small records, so they live in blocks of int32, each record as its type, its count
// of values and the values: appending costs no allocation of its own, nothing is zero-filled that
// is then written, and the list never moves everything it holds to grow. A record lies whole in
// one block; when the last one outgrows its block it moves to a larger block of its own. Values
// are always appended to the last record.
class HpglRecordList {
    struct Block;

public:
    HpglRecordList() = default;
    HpglRecordList(HpglRecordList&&) noexcept = default;
    HpglRecordList& operator=(HpglRecordList&&) noexcept = default;

    void Add(int32_t type);
    // These append to the last record; the list must not be empty.
    void AddValue(int32_t v) { AddValues(1)[0] = v; }
    // The point of a REC_MOVE goes in through here, so that the list can tell the runs that
    // continue the one before from those that start a curve.
    void AddPoint(Point p);
    // Appends count values and gives them to be filled in.
    std::span<int32_t> AddValues(std::size_t count);

    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    void clear();
    // The bytes the blocks take, and the values held.
    std::size_t Bytes() const { return m_bytes; }
    std::size_t Values() const { return m_values; }
    // The drawn runs that may start a curve: every REC_MOVE but those to where the REC_POINTS
    // right before it ended, which the page builder continues.
    std::size_t CurveStarts() const { return m_curveStarts; }

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CHpglRecord;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = CHpglRecord;

        Iterator() = default;
        Iterator(const Block* block, const Block* end) : m_block(block), m_end(end) { SkipEmpty(); }
        CHpglRecord operator*() const
        {
            const int32_t* at = m_block->data.get() + m_at;
            return {at[0], {at + kHeader, Count(at)}};
        }
        Iterator& operator++()
        {
            m_at += kHeader + Count(m_block->data.get() + m_at);
            SkipEmpty();
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const Iterator&, const Iterator&) = default;

    private:
        void SkipEmpty()
        {
            while (m_block != m_end && m_at >= m_block->used) {
                ++m_block;
                m_at = 0;
            }
        }

        const Block* m_block = nullptr;
        const Block* m_end = nullptr;
        std::size_t m_at = 0;
    };
    Iterator begin() const { return {m_blocks.data(), m_blocks.data() + m_blocks.size()}; }
    Iterator end() const { return {m_blocks.data() + m_blocks.size(), m_blocks.data() + m_blocks.size()}; }

    // Hands every record to visit in order and empties the list on the way, freeing each block
    // once its records have been seen: what is built from the records can take their place.
    template <class Visit>
    void Drain(Visit&& visit)
    {
        for (Block& block : m_blocks) {
            for (std::size_t at = 0; at < block.used; at += kHeader + Count(block.data.get() + at)) {
                const int32_t* record = block.data.get() + at;
                visit(CHpglRecord{record[0], {record + kHeader, Count(record)}});
            }
            block = Block{};
        }
        clear();
    }

private:
    struct Block {
        std::unique_ptr<int32_t[]> data;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };

    // Values per block: 64 KB, small enough for the allocator to serve and reuse from its heap.
    static constexpr std::size_t kBlockValues = 16 * 1024;
    static constexpr std::size_t kHeader = 2; // type, count
    static constexpr auto kMaxCount = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
    static std::size_t Count(const int32_t* record) { return static_cast<std::size_t>(record[1]); }

    // Where a record lies: its block and its offset there.
    struct Place {
        std::size_t block = 0;
        std::size_t at = 0;
    };

    Block& NewBlock(std::size_t capacity);
    void MoveLastToBlockOf(std::size_t capacity);
    const int32_t* RecordAt(Place place) const { return m_blocks[place.block].data.get() + place.at; }

    std::vector<Block> m_blocks;
    std::size_t m_last = 0; // where the last record begins in the last block
    Place m_before;         // the record before the last one
    bool m_haveBefore = false;
    std::size_t m_curveStarts = 0;
    std::size_t m_count = 0;
    std::size_t m_values = 0;
    std::size_t m_bytes = 0;
};

} // namespace vantrel
