/*
 * Keeps the rectangles already taken in a grid, so Take compares a new one only with those in the
 * cells it touches. Reset has to come before the first Take, which needs at least one column and
 * row.
 */
#include "view/NumberPlaces.h"

#include <algorithm>

namespace vantrel {

void NumberPlaces::Reset(const QRect& area, QSize cell)
{
    m_area = area;
    m_cell = cell.expandedTo(QSize(1, 1));
    m_columns = std::max(1, area.width() / m_cell.width() + 1);
    m_rows = std::max(1, area.height() / m_cell.height() + 1);
    m_cells.resize(static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows));
    // Clearing each cell rather than the grid keeps the allocated memory for the next drawing.
    for (std::vector<QRect>& cell : m_cells)
        cell.clear();
}

bool NumberPlaces::Take(const QRect& rect)
{
    // Positions outside the area fall into the edge cells, so overlapping rectangles still share a
    // cell there.
    const auto column = [this](int x) { return std::clamp((x - m_area.left()) / m_cell.width(), 0, m_columns - 1); };
    const auto row = [this](int y) { return std::clamp((y - m_area.top()) / m_cell.height(), 0, m_rows - 1); };
    const int left = column(rect.left());
    const int right = column(rect.right());
    const int top = row(rect.top());
    const int bottom = row(rect.bottom());
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            for (const QRect& taken : Cell(c, r))
                if (taken.intersects(rect))
                    return false;
    // Entered in every cell it touches: with cells 20 wide, x from 15 to 34 goes into columns 0
    // and 1.
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            Cell(c, r).push_back(rect);
    return true;
}

} // namespace vantrel
