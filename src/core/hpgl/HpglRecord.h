#pragma once

#include "model/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <vector>

namespace vantrel {

// Record types of the reader's record list. A drawn run is always a REC_MOVE (x, y: where the run
// begins) followed by a REC_POINTS (x0, y0, x1, y1, ...: the points reached with the tool down).
inline constexpr int32_t REC_POINTS = 20;
inline constexpr int32_t REC_MOVE = 21;
inline constexpr int32_t REC_PAGE = 22; // no values
inline constexpr int32_t REC_PEN = 24;  // n: the pen chosen by SP, 0 for SP without a number

// One drawing record as the list shows it: its type and its numbers.
struct CHpglRecord {
    int32_t m_nType = 0;
    std::vector<int32_t> m_Values;
};

// The records of one plot file, in the order produced. Writers add them as the record types say:
// Add(REC_MOVE) and AddPoint for where a run begins, then Add(REC_POINTS) and its points
// (AddPoint); Add(REC_PEN) and AddValue; Add(REC_PAGE).
//
// A drawn run is kept as one array of points, its start first, which is what a curve of the page
// holds: the page builder takes the array over for the curve it starts (TakeEntries), so the points
// are written once for the records and never copied for the pages. Pens and page breaks take a
// few bytes each. Iterating shows the records one by one, with their numbers copied out; it is
// for looking, not for building pages.
class HpglRecordList {
public:
    // One entry: a drawn run (REC_MOVE, its points with the start first), a pen or a page break.
    struct Entry {
        int32_t type = 0;
        int32_t value = 0; // REC_PEN's pen
        std::vector<Point> points;
    };

    void Add(int32_t type);
    // The pen of a REC_PEN just added.
    void AddValue(int32_t v) { m_entries.back().value = v; }
    // The start of a REC_MOVE just added, or the next point of its run.
    void AddPoint(Point p);
    // Room for count more points of the run, which AddPoint then adds without growing it.
    void ReservePoints(std::size_t count);

    // Records as the record types count them: a run is two.
    std::size_t size() const { return m_records; }
    bool empty() const { return m_records == 0; }
    void clear();
    // The bytes the list holds, the points of its runs, and the runs that may start a curve:
    // every run but those that begin where the run right before them ended, which the page
    // builder continues.
    std::size_t Bytes() const { return m_entries.size() * sizeof(Entry) + m_points * sizeof(Point); }
    std::size_t Points() const { return m_points; }
    std::size_t CurveStarts() const { return m_curveStarts; }

    // The entries, to be taken over whole: the list is empty afterwards.
    std::deque<Entry> TakeEntries();

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CHpglRecord;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = CHpglRecord;

        Iterator() = default;
        Iterator(std::deque<Entry>::const_iterator at, bool second) : m_at(at), m_second(second) {}
        CHpglRecord operator*() const;
        Iterator& operator++();
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const Iterator&, const Iterator&) = default;

    private:
        std::deque<Entry>::const_iterator m_at;
        bool m_second = false; // the REC_POINTS half of a run
    };
    Iterator begin() const { return {m_entries.begin(), false}; }
    Iterator end() const { return {m_entries.end(), false}; }

private:
    std::deque<Entry> m_entries;
    bool m_startDue = false; // a REC_MOVE waits for its point
    std::size_t m_records = 0;
    std::size_t m_points = 0;
    std::size_t m_curveStarts = 0;
};

} // namespace vantrel
