/*
 * Orders items into a tour with short travel and prices that travel in seconds. PlanTour builds a
 * first tour by going to the nearest item left, then hands it to TourImprover with the cost and
 * the work budget. The items stay unchanged: a step names one by index and says whether it is
 * entered at its exit.
 */
#include "plan/Tour.h"

#include "plan/TourGrid.h"
#include "plan/TourImprover.h"

#include <algorithm>
#include <cmath>

namespace vantrel::plan {

namespace {

constexpr double kUnitsPerMm = 40.0;

} // namespace

double SpotDistance(Spot a, Spot b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

Spot EntryOf(const TourItem& item, bool flipped)
{
    return flipped ? item.exit : item.entry;
}

Spot ExitOf(const TourItem& item, bool flipped)
{
    return flipped ? item.entry : item.exit;
}

// Speeding up and braking each take half the ramp length: at 100 mm/s and 1000 mm/s² the ramp is
// 10 mm in all. The acceleration must not be zero.
TravelCost::TravelCost(double travelSpeed, double acceleration)
    : m_speed(travelSpeed), m_acceleration(acceleration), m_rampMm(travelSpeed * travelSpeed / acceleration)
{
}

// The trapezoid of a move from a stop to a stop: a triangle when it is too short to reach the
// speed.
double TravelCost::operator()(Spot from, Spot to) const
{
    // With those figures 2.5 mm takes 0.1 s and 20 mm takes 0.3 s; at 10 mm both formulas give 0.2
    // s, so the cost has no jump.
    const double mm = SpotDistance(from, to) / kUnitsPerMm;
    if (mm <= m_rampMm)
        return 2.0 * std::sqrt(mm / m_acceleration);
    return mm / m_speed + m_speed / m_acceleration;
}

std::vector<TourStep> ListedTour(size_t count)
{
    std::vector<TourStep> tour(count);
    for (size_t i = 0; i < count; ++i)
        tour[i].item = static_cast<uint32_t>(i);
    return tour;
}

double TourCost(std::span<const TourItem> items, std::span<const TourStep> tour, Spot start, std::optional<Spot> end,
                const TravelCost& cost)
{
    double total = 0.0;
    Spot at = start;
    for (const TourStep& step : tour) {
        total += cost(at, EntryOf(items[step.item], step.flipped));
        at = ExitOf(items[step.item], step.flipped);
    }
    // Without an end, the tour may stop anywhere at no cost.
    if (end)
        total += cost(at, *end);
    return total;
}

std::vector<TourStep> PlanTour(std::span<const TourItem> items, Spot start, std::optional<Spot> end,
                               const TravelCost& cost, WorkBudget& budget)
{
    std::vector<TourStep> tour;
    tour.reserve(items.size());
    TourGrid grid(items);
    Spot at = start;
    while (const auto next = grid.Nearest(at)) {
        tour.push_back({next->item, next->flipped});
        // Taken before the next search, so that the item just placed is not found again.
        grid.Take(next->item);
        at = ExitOf(items[next->item], next->flipped);
    }
    if (tour.size() > 1)
        TourImprover(items, grid, start, end, cost, budget).Improve(tour);
    return tour;
}

} // namespace vantrel::plan
