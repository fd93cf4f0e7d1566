// The simplification's bound, both ways, on the shapes a prepared page is made of.
#include "plan/Simplify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace vantrel;
using namespace vantrel::plan;

namespace {

double ToSegment(double px, double py, Point a, Point b)
{
    const double dx = Diff(b.x, a.x);
    const double dy = Diff(b.y, a.y);
    const double squared = dx * dx + dy * dy;
    const double u = squared > 0 ? std::clamp(((px - a.x) * dx + (py - a.y) * dy) / squared, 0.0, 1.0) : 0.0;
    return std::hypot(a.x + u * dx - px, a.y + u * dy - py);
}

double ToPath(double px, double py, const std::vector<Point>& path)
{
    double best = path.size() == 1 ? std::hypot(px - path[0].x, py - path[0].y) : INFINITY;
    for (size_t i = 1; i < path.size(); ++i)
        best = std::min(best, ToSegment(px, py, path[i - 1], path[i]));
    return best;
}

// The largest distance from either path to the other, each segment of the simplified path
// against the stretch of the stroke it stands for, looked at every quarter of a unit. The
// simplified path must be the stroke's own points in its order.
double Apart(const std::vector<Point>& original, const std::vector<Point>& simplified)
{
    std::vector<size_t> at;
    for (size_t i = 0; const Point p : simplified) {
        while (i < original.size() && !(original[i] == p))
            ++i;
        if (i == original.size())
            return INFINITY;
        at.push_back(i);
    }
    double worst = 0.0;
    for (size_t s = 1; s < simplified.size(); ++s) {
        const std::vector<Point> stretch(original.begin() + static_cast<ptrdiff_t>(at[s - 1]),
                                         original.begin() + static_cast<ptrdiff_t>(at[s]) + 1);
        const std::vector<Point> segment = {simplified[s - 1], simplified[s]};
        for (const Point p : stretch)
            worst = std::max(worst, ToPath(p.x, p.y, segment));
        const Point a = simplified[s - 1];
        const Point b = simplified[s];
        const int steps = std::max(1, static_cast<int>(Distance(a, b) * 4));
        for (int k = 0; k <= steps; ++k) {
            const double u = static_cast<double>(k) / steps;
            worst = std::max(worst, ToPath(a.x + u * Diff(b.x, a.x), a.y + u * Diff(b.y, a.y), stretch));
        }
    }
    return worst;
}

std::vector<Point> Circle(int32_t radius, int count)
{
    std::vector<Point> p;
    for (int k = 0; k <= count; ++k)
        p.push_back(
            {TruncToInt(radius * std::cos(k * kTwoPi / count)), TruncToInt(radius * std::sin(k * kTwoPi / count))});
    return p;
}

// A square corner with the loop the preparation puts round it (radius 20).
std::vector<Point> CornerLoop()
{
    std::vector<Point> p = {{0, 0}, {1000, 0}};
    for (int k = 1; k <= 9; ++k)
        p.push_back({TruncToInt(1000 + 20 * std::cos(k * kPi / 18)), TruncToInt(20 * std::sin(k * kPi / 18))});
    p.push_back({1000, 1000});
    return p;
}

std::vector<Point> Spiral()
{
    std::vector<Point> p;
    for (int k = 0; k < 3000; ++k)
        p.push_back({TruncToInt(k * 0.3 * std::cos(k * 0.05)), TruncToInt(k * 0.3 * std::sin(k * 0.05))});
    return p;
}

std::vector<Point> RandomWalk()
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> step(-6, 6);
    std::vector<Point> p = {{0, 0}};
    for (int k = 0; k < 2000; ++k)
        p.push_back({p.back().x + step(rng), p.back().y + step(rng)});
    return p;
}

// Back and forth over itself: the simplified path may not cut the turn short.
std::vector<Point> Hairpin()
{
    return {{0, 0}, {500, 1}, {1000, 0}, {500, -1}, {0, 0}, {-3, 2}, {-6, 0}};
}

} // namespace

TEST(Simplify, StaysWithinTheToleranceBothWays)
{
    const struct {
        const char* name;
        std::vector<Point> points;
    } shapes[] = {
        {"fine circle", Circle(2000, 3000)}, {"coarse circle", Circle(2000, 40)},
        {"corner loop", CornerLoop()},       {"spiral", Spiral()},
        {"random walk", RandomWalk()},       {"hairpin", Hairpin()},
    };
    for (const auto& shape : shapes)
        for (const double tolerance : {0.5, 1.0, 2.5, 10.0, 40.0}) {
            SCOPED_TRACE(std::string(shape.name) + " within " + std::to_string(tolerance));
            const std::vector<Point> kept = SimplifyStroke(shape.points, tolerance);
            ASSERT_GE(kept.size(), 2u);
            EXPECT_EQ(kept.front(), shape.points.front());
            EXPECT_EQ(kept.back(), shape.points.back());
            EXPECT_LE(Apart(shape.points, kept), tolerance + 1e-9);
        }
}

// A fine circle needs few points at a coarse tolerance; nothing changes without one; a straight
// line keeps its ends alone.
TEST(Simplify, DropsWhatTheToleranceAllows)
{
    const std::vector<Point> circle = Circle(2000, 3000);
    EXPECT_LT(SimplifyStroke(circle, 1.0).size(), circle.size() / 10);
    EXPECT_EQ(SimplifyStroke(circle, 0.0), circle);
    EXPECT_EQ(SimplifyStroke(circle, -1.0), circle);
    const std::vector<Point> line = {{0, 0}, {10, 0}, {20, 1}, {30, 0}, {40, 0}};
    EXPECT_EQ(SimplifyStroke(line, 1.5), (std::vector<Point>{{0, 0}, {40, 0}}));
    EXPECT_EQ(SimplifyStroke(line, 0.5), (std::vector<Point>{{0, 0}, {20, 1}, {40, 0}})); // (20, 1) stays
    const std::vector<Point> one = {{5, 5}};
    EXPECT_EQ(SimplifyStroke(one, 1.0), one);
    EXPECT_TRUE(SimplifyStroke({}, 1.0).empty());
}
