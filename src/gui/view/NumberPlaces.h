#pragma once

#include <QRect>
#include <QSize>

#include <vector>

namespace vantrel {

// Where the running numbers of one drawing go: a number takes its rectangle unless a number taken
// before overlaps it, so that on a crowded page the numbers never print over each other and the
// first of two close cuts keeps its number. The rectangles are kept in a grid of cells as large as
// a number, so that a test looks at a few neighbours only, and the grid is kept from one drawing
// to the next.
class NumberPlaces {
public:
    // A new drawing: numbers within `area` (with room for those reaching out of it), each at
    // most `cell` large.
    void Reset(const QRect& area, QSize cell);
    // True, and the rectangle taken, when no rectangle taken before overlaps it.
    bool Take(const QRect& rect);

private:
    std::vector<QRect>& Cell(int column, int row) { return m_cells[static_cast<size_t>(row * m_columns + column)]; }

    QRect m_area;
    QSize m_cell{1, 1};
    int m_columns = 0;
    int m_rows = 0;
    std::vector<std::vector<QRect>> m_cells;
};

} // namespace vantrel
