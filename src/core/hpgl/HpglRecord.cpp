#include "hpgl/HpglRecord.h"

namespace vantrel {

void HpglRecordList::Add(int32_t type)
{
    m_last = m_pool.size();
    m_pool.push_back(type);
    m_pool.push_back(0);
    ++m_count;
}

// A count must stay within int32. Only a REC_POINTS could ever pass it, and a second REC_POINTS
// reads the same: its points continue the curve. No file or label comes near it.
std::span<int32_t> HpglRecordList::AddValues(std::size_t count)
{
    if (Count(&m_pool[m_last]) + count > kMaxCount)
        Add(m_pool[m_last]);
    m_pool[m_last + 1] += static_cast<int32_t>(count);
    const std::size_t first = m_pool.size();
    m_pool.resize(first + count);
    return std::span<int32_t>(m_pool).subspan(first);
}

void HpglRecordList::clear()
{
    m_pool.clear();
    m_last = 0;
    m_count = 0;
}

} // namespace vantrel
