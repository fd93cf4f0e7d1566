/*
 * Sorts the endpoints of the tour items into a grid of square cells held in flat arrays and
 * answers nearest-endpoint questions by walking outward ring by ring. The constructor lays out the
 * cells once. After that Nearest and Take work as a pair: one finds an endpoint of an untaken
 * item, the other moves an item's endpoints behind the untaken ones of their cells. NearestItems
 * looks at taken and untaken alike, so it can be asked at any time. Both searches switch to a
 * plain list once they have looked at more cells than the list has members plus a fixed allowance.
 */
#include "plan/TourGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel::plan {

namespace {

constexpr double kEndpointsPerCell = 2.0;
constexpr int kMostCellsAcross = 2048;
constexpr uint32_t kNoEndpoint = std::numeric_limits<uint32_t>::max();

// Item 7 has its entry at 14 and its exit at 15. Halving an id gives the item back, and the lowest
// bit tells entry from exit.
uint32_t EndpointOf(uint32_t item, bool exit)
{
    return 2 * item + (exit ? 1 : 0);
}

struct Candidate {
    double distance = INFINITY;
    uint32_t endpoint = kNoEndpoint;

    // Equal distances go to the lower endpoint id, so the choice among the endpoints looked at
    // does not hang on their order in m_entries, which Take changes.
    bool Beats(const Candidate& other) const
    {
        return distance < other.distance || (distance == other.distance && endpoint < other.endpoint);
    }
};

} // namespace

// Only a span of the items is kept, so the caller's array must outlive the grid.
TourGrid::TourGrid(std::span<const TourItem> items) : m_items(items)
{
    const size_t n = items.size();
    m_spots.resize(2 * n);
    double maxX = -INFINITY;
    double maxY = -INFINITY;
    m_minX = INFINITY;
    m_minY = INFINITY;
    size_t endpoints = 0;
    for (size_t i = 0; i < n; ++i) {
        m_spots[2 * i] = items[i].entry;
        m_spots[2 * i + 1] = items[i].exit;
        for (int e = 0; e < (items[i].reversible ? 2 : 1); ++e) {
            const Spot s = m_spots[2 * i + static_cast<size_t>(e)];
            m_minX = std::min(m_minX, s.x);
            m_minY = std::min(m_minY, s.y);
            maxX = std::max(maxX, s.x);
            maxY = std::max(maxY, s.y);
            ++endpoints;
        }
    }
    // With no items the bounds are still infinite; a box at the origin keeps the cell size finite.
    if (endpoints == 0) {
        m_minX = m_minY = 0.0;
        maxX = maxY = 0.0;
    }
    const double width = std::max(maxX - m_minX, 1.0);
    const double height = std::max(maxY - m_minY, 1.0);
    // An 800 by 400 box with 100 endpoints gives sqrt(320000 * 2 / 100) = 80, so 11 columns and 6
    // rows.
    m_size =
        std::max(std::sqrt(width * height * kEndpointsPerCell / std::max(1.0, static_cast<double>(endpoints))), 1.0);
    // A long thin box would need too many columns: 10000 by 1 with 10000 endpoints has its side of
    // 1.41 raised to 10000 / 2048 = 4.88.
    m_size = std::max({m_size, width / kMostCellsAcross, height / kMostCellsAcross});
    m_columns = std::clamp(static_cast<int>(width / m_size) + 1, 1, kMostCellsAcross);
    m_rows = std::clamp(static_cast<int>(height / m_size) + 1, 1, kMostCellsAcross);

    const size_t cells = static_cast<size_t>(m_columns) * m_rows;
    // Counts go one place further on, so that the running sum turns them into starts: counts 2, 0,
    // 3 become 0, 2, 2, 5.
    m_cellStart.assign(cells + 1, 0);
    std::vector<uint32_t> cellOf(2 * n, 0);
    for (uint32_t i = 0; i < n; ++i)
        for (int e = 0; e < (items[i].reversible ? 2 : 1); ++e) {
            const uint32_t id = EndpointOf(i, e == 1);
            cellOf[id] = static_cast<uint32_t>(Index(CellOf(m_spots[id])));
            ++m_cellStart[cellOf[id] + 1];
        }
    for (size_t c = 0; c < cells; ++c)
        m_cellStart[c + 1] += m_cellStart[c];
    m_cellLeft.resize(cells);
    for (size_t c = 0; c < cells; ++c)
        m_cellLeft[c] = m_cellStart[c + 1] - m_cellStart[c];
    m_entries.resize(endpoints);
    m_slot.assign(2 * n, kNoEndpoint);
    std::vector<uint32_t> fill(m_cellStart.begin(), m_cellStart.end() - 1);
    for (uint32_t i = 0; i < n; ++i)
        for (int e = 0; e < (items[i].reversible ? 2 : 1); ++e) {
            const uint32_t id = EndpointOf(i, e == 1);
            m_slot[id] = fill[cellOf[id]]++;
            m_entries[m_slot[id]] = id;
        }
    m_left.resize(n);
    m_leftSlot.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        m_left[i] = m_leftSlot[i] = i;
}

TourGrid::Cell TourGrid::CellOf(Spot p) const
{
    const auto along = [this](double v, double min, int count) {
        const double cell = std::floor((v - min) / m_size);
        // Clamped while still a double, so that a spot far outside the box lands in a border cell
        // and the cast stays in range.
        return static_cast<int>(std::clamp(cell, 0.0, static_cast<double>(count - 1)));
    };
    return {along(p.x, m_minX, m_columns), along(p.y, m_minY, m_rows)};
}

template <class Look> bool TourGrid::ScanRing(Cell c, int r, bool untakenOnly, Look&& look) const
{
    if (c.x - r < 0 && c.y - r < 0 && c.x + r >= m_columns && c.y + r >= m_rows)
        return false;
    const auto scanCell = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= m_columns || y >= m_rows)
            return;
        const size_t index = Index({x, y});
        const uint32_t begin = m_cellStart[index];
        const uint32_t end = untakenOnly ? begin + m_cellLeft[index] : m_cellStart[index + 1];
        for (uint32_t k = begin; k < end; ++k)
            look(m_entries[k]);
    };
    for (int dy = -r; dy <= r; ++dy) {
        // The top and bottom rows are scanned whole, those between only at their two ends, so no
        // cell is seen twice.
        if (dy == -r || dy == r) {
            for (int dx = -r; dx <= r; ++dx)
                scanCell(c.x + dx, c.y + dy);
        } else {
            scanCell(c.x - r, c.y + dy);
            scanCell(c.x + r, c.y + dy);
        }
    }
    return true;
}

std::optional<TourGrid::Found> TourGrid::NearestOfAllLeft(Spot p) const
{
    Candidate best;
    for (const uint32_t item : m_left)
        for (int e = 0; e < (m_items[item].reversible ? 2 : 1); ++e) {
            const uint32_t id = EndpointOf(item, e == 1);
            const Candidate c{SpotDistance(p, m_spots[id]), id};
            if (c.Beats(best))
                best = c;
        }
    return Found{best.endpoint / 2, (best.endpoint & 1) != 0};
}

std::optional<TourGrid::Found> TourGrid::Nearest(Spot p) const
{
    if (m_left.empty())
        return std::nullopt;
    const Cell c = CellOf(p);
    Candidate best;
    size_t cellsLooked = 0;
    for (int r = 0;; ++r) {
        // Cells of ring r lie at least r - 1 cell sides from p along x or y. At r = 2 a best
        // within one side ends the search.
        if (r > 0 && best.distance <= (r - 1) * m_size)
            break;
        cellsLooked += r == 0 ? 1 : 8 * static_cast<size_t>(r);
        // Rings 0 to r count (2r + 1)² cells, those outside the grid included. With 100 items left
        // the limit is 2148, passed at r = 23 with 2209.
        if (cellsLooked > m_left.size() + kMostCellsAcross)
            return NearestOfAllLeft(p);
        const bool inside = ScanRing(c, r, true, [&](uint32_t id) {
            const Candidate found{SpotDistance(p, m_spots[id]), id};
            if (found.Beats(best))
                best = found;
        });
        if (!inside)
            break;
    }
    if (best.endpoint == kNoEndpoint)
        return NearestOfAllLeft(p);
    return Found{best.endpoint / 2, (best.endpoint & 1) != 0};
}

void TourGrid::Take(uint32_t item)
{
    for (int e = 0; e < (m_items[item].reversible ? 2 : 1); ++e) {
        const uint32_t id = EndpointOf(item, e == 1);
        const size_t cell = Index(CellOf(m_spots[id]));
        // The cell's last untaken endpoint changes places with this one and the untaken run
        // shrinks by one. With a run at 10 to 12, taking the endpoint at 10 brings the one at 12
        // there and leaves 10 and 11 untaken. The item must not have been taken before, or the run
        // would shrink twice.
        const uint32_t last = m_cellStart[cell] + --m_cellLeft[cell];
        const uint32_t moved = m_entries[last];
        std::swap(m_entries[m_slot[id]], m_entries[last]);
        m_slot[moved] = m_slot[id];
        m_slot[id] = last;
    }
    // The last item left fills the gap, so nothing else has to shift.
    const uint32_t slot = m_leftSlot[item];
    m_left[slot] = m_left.back();
    m_leftSlot[m_left[slot]] = slot;
    m_left.pop_back();
}

void TourGrid::NearestItems(Spot p, size_t k, uint32_t except, std::vector<uint32_t>& out) const
{
    std::vector<Candidate> found;
    const auto consider = [&](uint32_t id) {
        if (id / 2 != except)
            found.push_back({SpotDistance(p, m_spots[id]), id});
    };
    const Cell c = CellOf(p);
    size_t cellsLooked = 0;
    for (int r = 0;; ++r) {
        // For k = 8 the search may stop once the 16th nearest endpoint found is no farther than
        // this ring's least distance. k must be at least 1, since 2k - 1 is an index.
        if (r > 0 && found.size() >= 2 * k) {
            std::nth_element(found.begin(), found.begin() + static_cast<ptrdiff_t>(2 * k - 1), found.end(),
                             [](const Candidate& a, const Candidate& b) { return a.Beats(b); });
            if (found[2 * k - 1].distance <= (r - 1) * m_size)
                break;
        }
        cellsLooked += r == 0 ? 1 : 8 * static_cast<size_t>(r);
        if (cellsLooked > m_entries.size() + kMostCellsAcross) {
            // The full list holds the endpoints of the scanned rings too, so collecting starts
            // afresh.
            found.clear();
            for (const uint32_t id : m_entries)
                consider(id);
            break;
        }
        if (!ScanRing(c, r, false, consider))
            break;
    }
    // Each item's two endpoints may both be among the nearest: 2k of them hold k items.
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) { return a.Beats(b); });
    out.clear();
    for (const Candidate& f : found) {
        if (out.size() == k)
            break;
        // In distance order an item first appears with its nearer endpoint; the other one is
        // skipped.
        if (std::find(out.begin(), out.end(), f.endpoint / 2) == out.end())
            out.push_back(f.endpoint / 2);
    }
}

} // namespace vantrel::plan
