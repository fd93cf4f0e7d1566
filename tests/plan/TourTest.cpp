// The order of visits: nearest neighbour, improved by 2-opt and Or-opt, within a count of steps.
#include "plan/Tour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace vantrel::plan;

namespace {

const TravelCost kCost(500.0, 3000.0);

std::vector<TourItem> Scattered(size_t n, unsigned seed, bool open)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> at(0.0, 80000.0);
    std::uniform_real_distribution<double> step(-2000.0, 2000.0);
    std::vector<TourItem> items;
    for (size_t i = 0; i < n; ++i) {
        const Spot entry{at(rng), at(rng)};
        const Spot exit = open ? Spot{entry.x + step(rng), entry.y + step(rng)} : entry;
        items.push_back({entry, exit, open && i % 2 == 0});
    }
    return items;
}

bool IsPermutation(const std::vector<TourStep>& tour, size_t n)
{
    std::vector<bool> seen(n, false);
    for (const TourStep& s : tour) {
        if (s.item >= n || seen[s.item])
            return false;
        seen[s.item] = true;
    }
    return tour.size() == n;
}

} // namespace

// Closed pieces along a line, in a shuffled order: the tour runs along the line from the start.
TEST(Tour, FindsTheOrderAlongALine)
{
    std::vector<TourItem> items;
    for (int i = 0; i < 200; ++i)
        items.push_back({{i * 1000.0, (i % 3) * 10.0}, {i * 1000.0, (i % 3) * 10.0}, false});
    std::shuffle(items.begin(), items.end(), std::mt19937(3));
    WorkBudget budget(1000000);
    const std::vector<TourStep> tour = PlanTour(items, {-1000.0, 0.0}, Spot{200000.0, 0.0}, kCost, budget);
    ASSERT_TRUE(IsPermutation(tour, items.size()));
    for (size_t k = 1; k < tour.size(); ++k)
        EXPECT_LT(items[tour[k - 1].item].entry.x, items[tour[k].item].entry.x) << k;
}

// Strokes with two ends, some of which may run backwards: every one visited once, those that may
// not always forwards, the tour no longer than nearest neighbour alone and far shorter than the
// items' own order; the same tour every time.
TEST(Tour, ImprovesOnNearestNeighbourTheSameWayEveryTime)
{
    const std::vector<TourItem> items = Scattered(1500, 11, true);
    WorkBudget none(0);
    const std::vector<TourStep> greedy = PlanTour(items, {}, Spot{80000.0, 0.0}, kCost, none);
    WorkBudget budget(5000000);
    const std::vector<TourStep> tour = PlanTour(items, {}, Spot{80000.0, 0.0}, kCost, budget);
    ASSERT_TRUE(IsPermutation(greedy, items.size()));
    ASSERT_TRUE(IsPermutation(tour, items.size()));
    for (const TourStep& s : tour)
        EXPECT_TRUE(!s.flipped || items[s.item].reversible);
    const double planned = TourCost(items, tour, {}, Spot{80000.0, 0.0}, kCost);
    EXPECT_LT(planned, 0.95 * TourCost(items, greedy, {}, Spot{80000.0, 0.0}, kCost));
    EXPECT_LT(planned, 0.3 * TourCost(items, ListedTour(items.size()), {}, Spot{80000.0, 0.0}, kCost));

    WorkBudget again(5000000);
    const std::vector<TourStep> second = PlanTour(items, {}, Spot{80000.0, 0.0}, kCost, again);
    ASSERT_EQ(second.size(), tour.size());
    for (size_t k = 0; k < tour.size(); ++k) {
        EXPECT_EQ(second[k].item, tour[k].item);
        EXPECT_EQ(second[k].flipped, tour[k].flipped);
    }
}

// Nothing to visit, one thing, every item on one spot.
TEST(Tour, SmallAndDegenerateTours)
{
    WorkBudget budget(1000);
    EXPECT_TRUE(PlanTour({}, {}, std::nullopt, kCost, budget).empty());
    const std::vector<TourItem> one = {{{5.0, 5.0}, {9.0, 9.0}, true}};
    const std::vector<TourStep> single = PlanTour(one, {10.0, 10.0}, std::nullopt, kCost, budget);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_TRUE(single[0].flipped); // its exit is nearer the start
    const std::vector<TourItem> same(50, TourItem{{7.0, 7.0}, {7.0, 7.0}, false});
    EXPECT_TRUE(IsPermutation(PlanTour(same, {}, Spot{0.0, 0.0}, kCost, budget), same.size()));
}
