#pragma once

#include "plan/Tour.h"
#include "plan/TourGrid.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace vantrel::plan {

// 2-opt and Or-opt on a tour, moves towards each item's nearest neighbours only, each item looked
// at again whenever a move changed its surroundings, until no move shortens the tour or the budget
// is spent.
//
// A 2-opt move runs a stretch of the tour backwards: its items come in the opposite order, those
// that may run backwards do, the others keep their own direction. The travel between two
// neighbours of the stretch is kept twice, as the tour has it and as the reversed stretch would
// have it; reversing the stretch swaps the two, so every move is weighed in logarithmic time from
// two sums over the tour (Fenwick trees) and carried out in time linear in its stretch. An Or-opt
// move takes one to three items in a row elsewhere, as they are or backwards; it is carried out as
// reversals.
class TourImprover {
public:
    TourImprover(std::span<const TourItem> items, const TourGrid& grid, Spot start, std::optional<Spot> end,
                 const TravelCost& cost, WorkBudget& budget);
    void Improve(std::vector<TourStep>& tour);

private:
    class Sums {
    public:
        void Reset(size_t n);
        void Set(size_t k, double value);
        double Get(size_t k) const { return m_values[k]; }
        // The values from first to last, both included; 0 when last < first.
        double Between(ptrdiff_t first, ptrdiff_t last) const;

    private:
        double Prefix(size_t count) const;
        std::vector<double> m_values;
        std::vector<double> m_tree;
    };

    Spot Entry(uint32_t item) const { return EntryOf(m_items[item], m_flipped[item]); }
    Spot Exit(uint32_t item) const { return ExitOf(m_items[item], m_flipped[item]); }
    // The same item as a reversed stretch would run it.
    Spot EntryReversed(uint32_t item) const
    {
        return EntryOf(m_items[item], m_flipped[item] != m_items[item].reversible);
    }
    Spot ExitReversed(uint32_t item) const
    {
        return ExitOf(m_items[item], m_flipped[item] != m_items[item].reversible);
    }
    Spot ExitAt(ptrdiff_t k) const;
    std::optional<Spot> EntryAt(ptrdiff_t k) const;
    double Travel(Spot from, std::optional<Spot> to) const;
    double EdgeAt(ptrdiff_t k) const;
    void SetPair(ptrdiff_t k);

    double ReversalGain(ptrdiff_t first, ptrdiff_t last) const;
    void Reverse(ptrdiff_t first, ptrdiff_t last);
    double ChainGain(ptrdiff_t first, ptrdiff_t length, ptrdiff_t gap, bool backwards) const;
    void MoveChain(ptrdiff_t first, ptrdiff_t length, ptrdiff_t gap, bool backwards);
    bool TryTwoOpt(uint32_t item);
    bool TryOrOpt(uint32_t item);
    void Touch(ptrdiff_t k);

    std::span<const TourItem> m_items;
    Spot m_start;
    std::optional<Spot> m_end;
    const TravelCost& m_cost;
    WorkBudget& m_budget;
    std::vector<std::vector<uint32_t>> m_neighbours;

    std::vector<uint32_t> m_order;
    std::vector<uint32_t> m_position;
    std::vector<bool> m_flipped;
    Sums m_forward;  // by pair k: the travel from item k to item k + 1
    Sums m_backward; // the same pair run backwards in a reversed stretch
    std::deque<uint32_t> m_queue;
    std::vector<bool> m_queued;
};

} // namespace vantrel::plan
