/*
 * Builds and plays back a list of drawing records. Add opens an entry, AddPoint and ReservePoints
 * work on the newest one, so an Add must come first, and TakeEntries moves the entries out and
 * zeroes the totals. The iterator shows a stored run as two records, its start and then its other
 * points.
 */
#include "hpgl/HpglRecord.h"

#include <span>
#include <utility>

namespace vantrel {

// REC_POINTS continues the run its REC_MOVE began: it is the same entry.
void HpglRecordList::Add(int32_t type)
{
    ++m_records;
    if (type == REC_POINTS && !m_entries.empty() && m_entries.back().type == REC_MOVE)
        return;
    m_entries.push_back({type, 0, {}});
    m_startDue = type == REC_MOVE;
}

void HpglRecordList::AddPoint(Point p)
{
    Entry& last = m_entries.back();
    if (m_startDue) {
        m_startDue = false;
        // A run that starts on the last point of the run right before it opens no new curve. After
        // a run ending at 5,5, a move to 5,5 leaves the count alone; a move to 6,5, or a pen entry
        // in between, adds one.
        const Entry* before = m_entries.size() >= 2 ? &m_entries[m_entries.size() - 2] : nullptr;
        const bool continues = before && before->type == REC_MOVE && !before->points.empty()
                               && before->points.back() == p;
        m_curveStarts += continues ? 0 : 1;
    }
    last.points.push_back(p);
    ++m_points;
}

void HpglRecordList::ReservePoints(std::size_t count)
{
    std::vector<Point>& points = m_entries.back().points;
    points.reserve(points.size() + count);
}

std::deque<HpglRecordList::Entry> HpglRecordList::TakeEntries()
{
    std::deque<Entry> entries = std::move(m_entries);
    clear();
    return entries;
}

void HpglRecordList::clear()
{
    m_entries = {};
    m_startDue = false;
    m_records = 0;
    m_points = 0;
    m_curveStarts = 0;
}

CHpglRecord HpglRecordList::Iterator::operator*() const
{
    CHpglRecord record{m_second ? REC_POINTS : m_at->type, {}};
    if (m_at->type == REC_PEN) {
        record.m_Values.push_back(m_at->value);
    } else if (m_at->type == REC_MOVE) {
        const std::span<const Point> points(m_at->points);
        // An empty run still shows as two records, both without numbers.
        for (const Point p : m_second ? points.subspan(points.empty() ? 0 : 1) : points.first(points.empty() ? 0 : 1)) {
            record.m_Values.push_back(p.x);
            record.m_Values.push_back(p.y);
        }
    }
    return record;
}

HpglRecordList::Iterator& HpglRecordList::Iterator::operator++()
{
    if (m_at->type == REC_MOVE && !m_second) {
        m_second = true;
        return *this;
    }
    m_second = false;
    ++m_at;
    return *this;
}

} // namespace vantrel
