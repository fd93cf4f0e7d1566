#pragma once

#include "plan/Tour.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vantrel::plan {

// The items' endpoints in a grid of square cells, about two to a cell: each item's entry, and its
// exit when it may run backwards. Finds the nearest endpoint of an item not yet taken, looking at
// rings of cells around a spot until no nearer one can follow, or at every item left when that is
// fewer; and the items nearest a spot, taken or not.
class TourGrid {
public:
    explicit TourGrid(std::span<const TourItem> items);

    struct Found {
        uint32_t item = 0;
        bool flipped = false;
    };
    std::optional<Found> Nearest(Spot p) const;
    void Take(uint32_t item);

    // Up to k items with an endpoint nearest p, nearest first, `except` left out.
    void NearestItems(Spot p, size_t k, uint32_t except, std::vector<uint32_t>& out) const;

private:
    struct Cell {
        int x = 0;
        int y = 0;
    };
    Cell CellOf(Spot p) const;
    size_t Index(Cell c) const { return static_cast<size_t>(c.y) * m_columns + static_cast<size_t>(c.x); }
    // Calls look(endpoint) for the endpoints of every cell in ring r around c, all of them or the
    // untaken only; false when the ring lies wholly outside the grid.
    template <class Look> bool ScanRing(Cell c, int r, bool untakenOnly, Look&& look) const;
    std::optional<Found> NearestOfAllLeft(Spot p) const;

    std::span<const TourItem> m_items;
    std::vector<Spot> m_spots;       // by endpoint: 2 × item, + 1 for the exit
    std::vector<uint32_t> m_entries; // endpoints by cell, the untaken first in each
    std::vector<uint32_t> m_cellStart;
    std::vector<uint32_t> m_cellLeft; // untaken endpoints per cell
    std::vector<uint32_t> m_slot;     // by endpoint: its place in m_entries
    std::vector<uint32_t> m_left;     // items not taken
    std::vector<uint32_t> m_leftSlot; // by item: its place in m_left
    double m_minX = 0.0;
    double m_minY = 0.0;
    double m_size = 1.0;
    int m_columns = 1;
    int m_rows = 1;
};

} // namespace vantrel::plan
