/*
 * Shortens a given tour by local moves: each waiting item is tried for its best reversal and, if
 * none gains enough, for the best shift of a short chain starting at it. Improve loads the tour
 * into the order, position and direction arrays and fills the two travel sums, which must agree
 * with those arrays before any gain is weighed. From then on Reverse makes the changes, for chain
 * moves too, and queues the items beside its cuts. When the queue is empty or the budget spent,
 * the tour is written back.
 */
#include "plan/TourImprover.h"

#include <algorithm>

namespace vantrel::plan {

namespace {

// Each item's nearest neighbours at each of its ends.
constexpr size_t kNeighbours = 8;
// A move must save more than this (seconds), so that rounding never keeps the tour changing.
constexpr double kLeastGain = 1e-6;
constexpr ptrdiff_t kLongestChain = 3;

} // namespace

void TourImprover::Sums::Reset(size_t n)
{
    m_values.assign(n, 0.0);
    m_tree.assign(n + 1, 0.0);
}

// Tree place i sums as many values as its lowest set bit says, ending with value i - 1. Setting
// value 4 of 8 therefore updates places 5, 6 and 8.
void TourImprover::Sums::Set(size_t k, double value)
{
    const double delta = value - m_values[k];
    m_values[k] = value;
    for (size_t i = k + 1; i < m_tree.size(); i += i & (~i + 1))
        m_tree[i] += delta;
}

// Strips the lowest set bit at each step: Prefix(6) adds place 6 (values 4 and 5) and place 4
// (values 0 to 3).
double TourImprover::Sums::Prefix(size_t count) const
{
    double sum = 0.0;
    for (size_t i = count; i > 0; i -= i & (~i + 1))
        sum += m_tree[i];
    return sum;
}

double TourImprover::Sums::Between(ptrdiff_t first, ptrdiff_t last) const
{
    // A stretch of one item has no inner pairs and asks for first to first - 1. This is caught
    // before the casts, since last may be -1.
    if (last < first)
        return 0.0;
    return Prefix(static_cast<size_t>(last) + 1) - Prefix(static_cast<size_t>(first));
}

// Items, cost and budget are held by reference and must outlive this object; the grid is used only
// here.
TourImprover::TourImprover(std::span<const TourItem> items, const TourGrid& grid, Spot start, std::optional<Spot> end,
                           const TravelCost& cost, WorkBudget& budget)
    : m_items(items), m_start(start), m_end(end), m_cost(cost), m_budget(budget), m_neighbours(items.size())
{
    std::vector<uint32_t> near;
    for (uint32_t i = 0; i < items.size(); ++i) {
        std::vector<uint32_t>& list = m_neighbours[i];
        // Up to 8 items from each end, so at most 16 in a list; one that is near both ends is
        // listed once.
        for (const Spot side : {items[i].entry, items[i].exit}) {
            grid.NearestItems(side, kNeighbours, i, near);
            for (const uint32_t n : near)
                if (std::find(list.begin(), list.end(), n) == list.end())
                    list.push_back(n);
        }
        m_budget.Spend(static_cast<int64_t>(kNeighbours));
    }
}

// Position -1 stands for the start, so a move at the front needs no case of its own.
Spot TourImprover::ExitAt(ptrdiff_t k) const
{
    return k < 0 ? m_start : Exit(m_order[static_cast<size_t>(k)]);
}

// The position after the last item is the tour's end. It is empty when the tour may end anywhere,
// and Travel then counts 0.
std::optional<Spot> TourImprover::EntryAt(ptrdiff_t k) const
{
    if (k >= static_cast<ptrdiff_t>(m_order.size()))
        return m_end;
    return Entry(m_order[static_cast<size_t>(k)]);
}

double TourImprover::Travel(Spot from, std::optional<Spot> to) const
{
    return to ? m_cost(from, *to) : 0.0;
}

// Takes k from -1 to the last position. The sums hold only pairs of items, so the edges at the
// start and the end are worked out on each call.
double TourImprover::EdgeAt(ptrdiff_t k) const
{
    if (k >= 0 && k + 1 < static_cast<ptrdiff_t>(m_order.size()))
        return m_forward.Get(static_cast<size_t>(k));
    return Travel(ExitAt(k), EntryAt(k + 1));
}

// Pairs reaching past either end are skipped, which lets Reverse pass first - 1 and last
// unchecked.
void TourImprover::SetPair(ptrdiff_t k)
{
    if (k < 0 || k + 1 >= static_cast<ptrdiff_t>(m_order.size()))
        return;
    const uint32_t a = m_order[static_cast<size_t>(k)];
    const uint32_t b = m_order[static_cast<size_t>(k) + 1];
    m_forward.Set(static_cast<size_t>(k), m_cost(Exit(a), Entry(b)));
    // In a reversed stretch b comes before a, so this is the travel from b to a. One-way items
    // keep their direction there, which is why it can differ from the forward value.
    m_backward.Set(static_cast<size_t>(k), m_cost(ExitReversed(b), EntryReversed(a)));
}

// Seconds saved, negative when the tour would grow. Only the two border edges and the pairs inside
// the stretch change.
double TourImprover::ReversalGain(ptrdiff_t first, ptrdiff_t last) const
{
    const uint32_t a = m_order[static_cast<size_t>(first)];
    const uint32_t b = m_order[static_cast<size_t>(last)];
    const double before = EdgeAt(first - 1) + EdgeAt(last) + m_forward.Between(first, last - 1);
    const double after = Travel(ExitAt(first - 1), EntryReversed(b)) + Travel(ExitReversed(a), EntryAt(last + 1)) +
        m_backward.Between(first, last - 1);
    return before - after;
}

void TourImprover::Reverse(ptrdiff_t first, ptrdiff_t last)
{
    const auto f = static_cast<size_t>(first);
    const auto l = static_cast<size_t>(last);
    // Copied out first, because the pairs are written back in the opposite order over the same
    // places.
    std::vector<double> forward(l - f);
    std::vector<double> backward(l - f);
    for (size_t k = f; k < l; ++k) {
        forward[k - f] = m_forward.Get(k);
        backward[k - f] = m_backward.Get(k);
    }
    std::reverse(m_order.begin() + first, m_order.begin() + last + 1);
    for (size_t k = f; k <= l; ++k) {
        const uint32_t item = m_order[k];
        m_position[item] = static_cast<uint32_t>(k);
        if (m_items[item].reversible)
            m_flipped[item] = !m_flipped[item];
    }
    for (size_t k = f; k < l; ++k) {
        // Old pair first + last - 1 - k lands at k with its two values swapped: for the stretch 2
        // to 5, pair 2 takes over old pair 4.
        m_forward.Set(k, backward[l - 1 - k]);
        m_backward.Set(k, forward[l - 1 - k]);
    }
    // The border pairs each gain a new item on one side. They are worked out from the new order
    // and directions, so this must follow the loops above.
    SetPair(first - 1);
    SetPair(last);
    Touch(first - 1);
    Touch(first);
    Touch(last);
    Touch(last + 1);
    m_budget.Spend(last - first + 1);
}

// The chain of `length` items from `first`, taken out and put in after position `gap` (outside
// the chain and not the item just before it).
double TourImprover::ChainGain(ptrdiff_t first, ptrdiff_t length, ptrdiff_t gap, bool backwards) const
{
    const ptrdiff_t last = first + length - 1;
    const uint32_t a = m_order[static_cast<size_t>(first)];
    const uint32_t b = m_order[static_cast<size_t>(last)];
    // With the gap at first - 1 or at last, one edge would be counted twice; TryOrOpt leaves those
    // gaps out.
    const double before = EdgeAt(first - 1) + EdgeAt(last) + EdgeAt(gap);
    double after = Travel(ExitAt(first - 1), EntryAt(last + 1));
    // Travel inside the chain stays the same when it keeps its direction, so only the backwards
    // case swaps the forward sum for the backward one.
    if (backwards)
        after += Travel(ExitAt(gap), EntryReversed(b)) + Travel(ExitReversed(a), EntryAt(gap + 1)) +
            m_backward.Between(first, last - 1) - m_forward.Between(first, last - 1);
    else
        after += Travel(ExitAt(gap), Entry(a)) + Travel(Exit(b), EntryAt(gap + 1));
    return before - after;
}

// A rotation of the chain and the stretch between it and the gap, as reversals: the stretch is
// reversed twice and keeps its order and directions; the chain is reversed twice, or once to run
// backwards.
void TourImprover::MoveChain(ptrdiff_t first, ptrdiff_t length, ptrdiff_t gap, bool backwards)
{
    const ptrdiff_t last = first + length - 1;
    // Moving B C behind D in A B C D E: the chain gives A C B D E, the stretch D alone stays in
    // place, and reversing all three gives A D B C E. The branch below mirrors this for a gap
    // before the chain.
    if (gap > last) {
        if (!backwards)
            Reverse(first, last);
        Reverse(last + 1, gap);
        Reverse(first, gap);
    } else {
        Reverse(gap + 1, first - 1);
        if (!backwards)
            Reverse(first, last);
        Reverse(gap + 1, last);
    }
}

bool TourImprover::TryTwoOpt(uint32_t item)
{
    const auto i = static_cast<ptrdiff_t>(m_position[item]);
    double bestGain = kLeastGain;
    ptrdiff_t bestFirst = -1;
    ptrdiff_t bestLast = -1;
    const auto consider = [&](ptrdiff_t first, ptrdiff_t last) {
        if (first < 0 || last < first || last >= static_cast<ptrdiff_t>(m_order.size()))
            return;
        const double gain = ReversalGain(first, last);
        if (gain > bestGain) {
            bestGain = gain;
            bestFirst = first;
            bestLast = last;
        }
    };
    consider(i, i); // the item alone backwards
    for (const uint32_t other : m_neighbours[item]) {
        const auto j = static_cast<ptrdiff_t>(m_position[other]);
        // Both reversals bring the two items side by side. With i = 3 and j = 7, reversing 4 to 7
        // puts the neighbour at 4, and reversing 3 to 6 puts the item at 6.
        if (j > i) {
            consider(i + 1, j);
            consider(i, j - 1);
        } else {
            consider(j, i - 1);
            consider(j + 1, i);
        }
    }
    m_budget.Spend(static_cast<int64_t>(2 * m_neighbours[item].size() + 1));
    if (bestFirst < 0)
        return false;
    Reverse(bestFirst, bestLast);
    return true;
}

bool TourImprover::TryOrOpt(uint32_t item)
{
    const auto n = static_cast<ptrdiff_t>(m_order.size());
    const auto first = static_cast<ptrdiff_t>(m_position[item]);
    double bestGain = kLeastGain;
    ptrdiff_t bestLength = 0;
    ptrdiff_t bestGap = 0;
    bool bestBackwards = false;
    // The chain starts at the item and grows towards the end of the tour; chains that merely
    // contain it are tried from their own first item.
    for (ptrdiff_t length = 1; length <= kLongestChain && first + length <= n; ++length) {
        const ptrdiff_t last = first + length - 1;
        const auto consider = [&](ptrdiff_t gap) {
            // Also drops neighbours that are inside the chain. What remains leaves MoveChain a
            // stretch of at least one item to reverse.
            if (gap < -1 || gap >= n || (gap >= first - 1 && gap <= last))
                return;
            for (const bool backwards : {false, true}) {
                const double gain = ChainGain(first, length, gap, backwards);
                if (gain > bestGain) {
                    bestGain = gain;
                    bestLength = length;
                    bestGap = gap;
                    bestBackwards = backwards;
                }
            }
        };
        for (const uint32_t other : m_neighbours[item]) {
            consider(static_cast<ptrdiff_t>(m_position[other]));     // after the neighbour
            consider(static_cast<ptrdiff_t>(m_position[other]) - 1); // before it
        }
        m_budget.Spend(static_cast<int64_t>(4 * m_neighbours[item].size()));
    }
    if (bestLength == 0)
        return false;
    MoveChain(first, bestLength, bestGap, bestBackwards);
    return true;
}

void TourImprover::Touch(ptrdiff_t k)
{
    if (k < 0 || k >= static_cast<ptrdiff_t>(m_order.size()))
        return;
    const uint32_t item = m_order[static_cast<size_t>(k)];
    // The flag keeps an item from waiting in the queue twice.
    if (!m_queued[item]) {
        m_queued[item] = true;
        m_queue.push_back(item);
    }
}

// The tour must name each item once, since neighbours are found in it through m_position.
void TourImprover::Improve(std::vector<TourStep>& tour)
{
    const size_t n = tour.size();
    m_order.resize(n);
    m_position.assign(m_items.size(), 0);
    m_flipped.assign(m_items.size(), false);
    for (size_t k = 0; k < n; ++k) {
        m_order[k] = tour[k].item;
        m_position[tour[k].item] = static_cast<uint32_t>(k);
        m_flipped[tour[k].item] = tour[k].flipped;
    }
    // n items have n - 1 pairs; the test keeps an empty tour from wrapping around.
    m_forward.Reset(n > 0 ? n - 1 : 0);
    m_backward.Reset(n > 0 ? n - 1 : 0);
    for (ptrdiff_t k = 0; k + 1 < static_cast<ptrdiff_t>(n); ++k)
        SetPair(k);
    m_queued.assign(m_items.size(), false);
    for (size_t k = 0; k < n; ++k)
        Touch(static_cast<ptrdiff_t>(k));
    // The budget is looked at between items only, so a move once begun is finished and the tour
    // stays whole.
    while (!m_queue.empty() && m_budget.Left()) {
        const uint32_t item = m_queue.front();
        m_queue.pop_front();
        // Cleared before the tries, or Touch would not queue the item again after a move.
        m_queued[item] = false;
        // Or-opt is tried only when no reversal gained. After either move the item is queued
        // again, as it may have more to gain.
        if (TryTwoOpt(item) || TryOrOpt(item))
            Touch(m_position[item]);
    }
    for (size_t k = 0; k < n; ++k)
        tour[k] = {m_order[k], m_flipped[m_order[k]]};
}

} // namespace vantrel::plan
