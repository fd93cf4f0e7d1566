#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The order of things the head visits one after another: strokes, or pieces of several strokes.
// Each is entered at one spot and left at another; one that may be run backwards may be entered
// at either. The head starts at a given spot and, when given, ends at another. The cost of a tour
// is the machine's time for the travel between them; what each costs inside is the same in any
// order and left out.
namespace vantrel::plan {

// Plotter units on the machine's table, tool offsets included.
struct Spot {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const Spot&, const Spot&) = default;
};

double SpotDistance(Spot a, Spot b);

struct TourItem {
    Spot entry;
    Spot exit;
    bool reversible = false;
};

struct TourStep {
    uint32_t item = 0;
    bool flipped = false; // run backwards: entered at its exit
};

// The head's travel between two spots with the tools raised, seconds: a move from a stop to a
// stop at the travel speed (mm/s) and the acceleration (mm/s²) of the machine's motion model.
class TravelCost {
public:
    TravelCost(double travelSpeed, double acceleration);
    double operator()(Spot from, Spot to) const;

private:
    double m_speed;
    double m_acceleration;
    double m_rampMm; // the distance up to speed and down again
};

// Elementary steps the improvement of all tours of one page may take: a count, not a clock, so
// that the same page gives the same plan on any machine however loaded.
class WorkBudget {
public:
    explicit WorkBudget(int64_t steps) : m_left(steps) {}
    bool Spend(int64_t steps)
    {
        m_left -= steps;
        return m_left >= 0;
    }
    bool Left() const { return m_left > 0; }

private:
    int64_t m_left;
};

// The tour as built: nearest neighbour from the start, then 2-opt and Or-opt moves while they
// shorten it and the budget lasts.
std::vector<TourStep> PlanTour(std::span<const TourItem> items, Spot start, std::optional<Spot> end,
                               const TravelCost& cost, WorkBudget& budget);

// The items in their own order, none run backwards.
std::vector<TourStep> ListedTour(size_t count);

double TourCost(std::span<const TourItem> items, std::span<const TourStep> tour, Spot start, std::optional<Spot> end,
                const TravelCost& cost);

// Where a step enters and where it leaves.
Spot EntryOf(const TourItem& item, bool flipped);
Spot ExitOf(const TourItem& item, bool flipped);

} // namespace vantrel::plan
