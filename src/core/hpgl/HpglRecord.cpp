#include "hpgl/HpglRecord.h"

#include <algorithm>
#include <utility>

namespace vantrel {

HpglRecordList::Block& HpglRecordList::NewBlock(std::size_t capacity)
{
    Block& block = m_blocks.emplace_back();
    block.data = std::make_unique_for_overwrite<int32_t[]>(capacity);
    block.capacity = capacity;
    m_bytes += capacity * sizeof(int32_t);
    return block;
}

void HpglRecordList::Add(int32_t type)
{
    m_haveBefore = !m_blocks.empty();
    if (m_haveBefore)
        m_before = {m_blocks.size() - 1, m_last};
    if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().used < kHeader)
        NewBlock(kBlockValues);
    Block& block = m_blocks.back();
    m_last = block.used;
    block.data[block.used++] = type;
    block.data[block.used++] = 0;
    ++m_count;
}

// The last record moves, with the values it has, to a new block that holds capacity values; a
// block it leaves empty goes.
void HpglRecordList::MoveLastToBlockOf(std::size_t capacity)
{
    Block& from = m_blocks.back();
    const std::size_t size = from.used - m_last;
    std::unique_ptr<int32_t[]> data = std::make_unique_for_overwrite<int32_t[]>(capacity);
    std::copy_n(from.data.get() + m_last, size, data.get());
    from.used = m_last;
    if (from.used == 0) {
        m_bytes -= from.capacity * sizeof(int32_t);
        m_blocks.pop_back();
    }
    Block& to = m_blocks.emplace_back();
    to.data = std::move(data);
    to.capacity = capacity;
    to.used = size;
    m_bytes += capacity * sizeof(int32_t);
    m_last = 0;
}

void HpglRecordList::AddPoint(Point p)
{
    const int32_t* last = &m_blocks.back().data[m_last];
    if (last[0] == REC_MOVE && Count(last) == 0) {
        const int32_t* before = m_haveBefore ? RecordAt(m_before) : nullptr;
        const bool continues = before && before[0] == REC_POINTS && Count(before) >= 2
                               && before[kHeader + Count(before) - 2] == p.x && before[kHeader + Count(before) - 1] == p.y;
        m_curveStarts += continues ? 0 : 1;
    }
    const std::span<int32_t> values = AddValues(2);
    values[0] = p.x;
    values[1] = p.y;
}

// A count must stay within int32. Only a REC_POINTS could ever pass it, and a second REC_POINTS
// reads the same: its points continue the curve. No file or label comes near it.
std::span<int32_t> HpglRecordList::AddValues(std::size_t count)
{
    if (Count(&m_blocks.back().data[m_last]) + count > kMaxCount)
        Add(m_blocks.back().data[m_last]);
    if (m_blocks.back().capacity - m_blocks.back().used < count) {
        // Room for the new values and as much again as the record held: a record that grows by
        // a few values at a time moves ever more rarely, one that comes whole is not doubled.
        const std::size_t held = m_blocks.back().used - m_last;
        MoveLastToBlockOf(std::max(kBlockValues, 2 * held + count));
    }
    Block& block = m_blocks.back();
    block.data[m_last + 1] += static_cast<int32_t>(count);
    const std::size_t first = block.used;
    block.used += count;
    m_values += count;
    return {block.data.get() + first, count};
}

void HpglRecordList::clear()
{
    m_blocks.clear();
    m_last = 0;
    m_haveBefore = false;
    m_count = 0;
    m_values = 0;
    m_bytes = 0;
    m_curveStarts = 0;
}

} // namespace vantrel
