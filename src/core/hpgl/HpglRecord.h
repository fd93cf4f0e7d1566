#pragma once

#include "model/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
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
// millions of small records, so they live in one array of int32, each as its type, its count of
// values and the values: appending costs no allocation of its own, and nothing but the values
// and two numbers per record is stored. Values are always appended to the last record.
class HpglRecordList {
public:
    void Add(int32_t type);
    // These append to the last record; the list must not be empty.
    void AddValue(int32_t v) { AddValues(1)[0] = v; }
    void AddPoint(Point p)
    {
        const std::span<int32_t> values = AddValues(2);
        values[0] = p.x;
        values[1] = p.y;
    }
    // Appends count values and gives them to be filled in.
    std::span<int32_t> AddValues(std::size_t count);

    void Reserve(std::size_t values) { m_pool.reserve(values); }
    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    void clear();

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CHpglRecord;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = CHpglRecord;

        Iterator() = default;
        explicit Iterator(const int32_t* at) : m_at(at) {}
        CHpglRecord operator*() const { return {m_at[0], {m_at + kHeader, Count(m_at)}}; }
        Iterator& operator++()
        {
            m_at += kHeader + Count(m_at);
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
        const int32_t* m_at = nullptr;
    };
    Iterator begin() const { return Iterator(m_pool.data()); }
    Iterator end() const { return Iterator(m_pool.data() + m_pool.size()); }

private:
    static constexpr std::size_t kHeader = 2; // type, count
    static constexpr auto kMaxCount = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
    static std::size_t Count(const int32_t* record) { return static_cast<std::size_t>(record[1]); }

    std::vector<int32_t> m_pool;
    std::size_t m_last = 0; // where the last record begins
    std::size_t m_count = 0;
};

} // namespace vantrel
