/*
 * Checks the geometry of a single curve: its cached length, direction and box, the operations that
 * move or remove its points, and hit testing through a view. Most tests build a curve from a point
 * list, run one operation and compare the resulting points exactly, so rounding and truncation
 * rules are part of what is pinned. Coordinates at the int32 limits check that differences are
 * formed in a wider type and results saturate. Collinear removal is also run against a slow
 * literal version on random paths.
 */
#include "model/Curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace vantrel;

namespace {

using Points = std::vector<Point>;

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Only the points are set; the cached length, direction and box stay as constructed, so a test
// that needs the box calls CalcBoundingBox itself.
CCurve MakeCurve(Points points)
{
    CCurve c;
    c.m_pPoints = std::move(points);
    return c;
}

// Scale 1, no offsets, height 400: world (x, y) lands on the screen at (x + 20, 370 - y).
ViewMap UnitMap()
{
    ViewMap map;
    map.scale = 1.0;
    map.height = 400;
    return map;
}

// Removal done literally: drop B and look at the same index again.
void NaiveRemoveCollinear(Points& p)
{
    // Up to two points have no inner point to drop, and for an empty list size() - 1 below would
    // wrap to a huge number.
    if (p.size() <= 2)
        return;
    // The bound is read again on each round because erase shortens the list.
    for (size_t k = 1; k < p.size() - 1;) {
        const Point a = p[k - 1], b = p[k], c = p[k + 1];
        // Each difference starts from a double, since kMax - kMin does not fit in int32.
        const double out = std::atan2(double(c.y) - b.y, double(c.x) - b.x);
        const double in = std::atan2(double(b.y) - a.y, double(b.x) - a.x);
        // The angles must be equal bit for bit; a tolerance would let many small bends vanish one
        // after another.
        if (out == in)
            p.erase(p.begin() + static_cast<std::ptrdiff_t>(k));
        else
            ++k;
    }
}

} // namespace

TEST(Curve, CalcLengthDropsRepeatedPointsAndSums)
{
    struct Case {
        Points in;
        Points out;
        double length;
    };
    // The first case moves by 40 and 30, which gives 50. The last one spans all of int32, 2^32 -
    // 1, which a double holds exactly.
    const Case cases[] = {
        {{{5, 5}, {5, 5}, {5, 5}, {45, 35}}, {{5, 5}, {45, 35}}, 50.0},
        {{{7, 7}, {7, 7}, {7, 7}}, {{7, 7}}, 0.0},
        {{{0, 0}, {3, 4}, {3, 4}, {6, 8}, {6, 8}}, {{0, 0}, {3, 4}, {6, 8}}, 10.0},
        {{{1, 1}}, {{1, 1}}, 0.0},
        {{{kMin, 0}, {kMax, 0}}, {{kMin, 0}, {kMax, 0}}, 4294967295.0},
    };
    for (const Case& tc : cases) {
        CCurve c = MakeCurve(tc.in);
        // A stale length shows that CalcLength starts over, also when a single point is left and
        // the result is 0.
        c.m_dLength = 99.0;
        c.CalcLength();
        EXPECT_EQ(c.m_pPoints, tc.out);
        EXPECT_EQ(c.m_dLength, tc.length);
    }
}

TEST(Curve, CalcDirectionClassesFromLastToFirst)
{
    struct Case {
        Points in;
        int direction;
    };
    // The larger of the two differences between last and first point decides the axis and its sign
    // the direction: (0,0) to (10,100) is upward because 100 exceeds 10. Points in between do not
    // count, so a path back to its start is closed.
    const Case cases[] = {
        {{{0, 0}, {100, 100}}, kDirLeftToRight}, // a tie counts as horizontal
        {{{100, 100}, {0, 0}}, kDirRightToLeft},
        {{{0, 0}, {10, 100}}, kDirUpward},
        {{{10, 100}, {0, 0}}, kDirDownward},
        {{{3, 4}, {50, 60}, {3, 4}}, kDirClosed},
        {{{0, 0}, {-1, 0}}, kDirRightToLeft},
        {{{kMin, kMin}, {kMax, kMax}}, kDirLeftToRight},
        {{{kMax, 0}, {kMin, 1}}, kDirRightToLeft},
    };
    for (const Case& tc : cases) {
        CCurve c = MakeCurve(tc.in);
        c.m_nDirection = -1;
        c.CalcDirection();
        EXPECT_EQ(c.m_nDirection, tc.direction) << tc.in.front().x << "," << tc.in.front().y;
    }
    // Without points there is nothing to classify, and the old direction stays.
    CCurve empty;
    empty.m_nDirection = kDirDownward;
    empty.CalcDirection();
    EXPECT_EQ(empty.m_nDirection, kDirDownward);
}

TEST(Curve, ExtendMovesTheEndPointAlongItsSegmentAndTruncates)
{
    struct Case {
        Points in;
        bool atStart;
        double d;
        Points out;
    };
    // Only the end point moves, so a bend further along keeps its place. A negative distance
    // shortens: -2 at 45 degrees moves (0,0) inward by 1.41, truncated to (1,1). A single point
    // has no direction and stays, and an end beyond kMax stops there.
    const Case cases[] = {
        {{{0, 0}, {100, 0}}, false, 20, {{0, 0}, {120, 0}}},
        {{{0, 0}, {100, 0}}, true, 20, {{-20, 0}, {100, 0}}},
        // 10 along a 45-degree line is 7.07 in each axis; truncation toward zero on both sides.
        {{{0, 0}, {10, 10}}, false, 10, {{0, 0}, {17, 17}}},
        {{{0, 0}, {10, 10}}, true, 10, {{-7, -7}, {10, 10}}},
        {{{0, 0}, {5, 5}, {5, 50}}, false, 10, {{0, 0}, {5, 5}, {5, 60}}},
        {{{0, 0}, {5, 5}, {5, 50}}, true, -2, {{1, 1}, {5, 5}, {5, 50}}},
        {{{4, 4}}, false, 20, {{4, 4}}},
        {{{4, 4}}, true, 20, {{4, 4}}},
        {{{kMax - 5, 0}, {kMax, 0}}, false, 100, {{kMax - 5, 0}, {kMax, 0}}},
    };
    for (const Case& tc : cases) {
        CCurve c = MakeCurve(tc.in);
        tc.atStart ? c.ExtendStart(tc.d) : c.ExtendEnd(tc.d);
        EXPECT_EQ(c.m_pPoints, tc.out) << (tc.atStart ? "start " : "end ") << tc.d;
    }
}

TEST(Curve, ShearRaisesByRoundedRiseAndScaleTruncates)
{
    // The tangent of this angle is 0.3, so each unit of x away from the pivot changes y by 0.3; at
    // x = 100 that is 30, and 7 becomes 37.
    const double a = std::atan(0.3);
    CCurve up = MakeCurve({{0, 5}, {6, 0}, {-6, 0}, {100, 7}});
    up.Shear(a, 0);
    // A rise of 1.8 rounds to 2 and one of -1.8 to -2, where truncation would give 1 and -1.
    EXPECT_EQ(up.m_pPoints, (Points{{0, 5}, {6, 2}, {-6, -2}, {100, 37}}));

    // With a negative angle the rise is counted from the second argument: x = 994 lies 6 before
    // 1000 and rises by 1.8, rounded to 2, while x = 1000 stays put and x = 0 rises by 300.
    CCurve down = MakeCurve({{994, 0}, {1000, 5}, {1006, 0}, {0, 1}});
    down.Shear(-a, 1000);
    EXPECT_EQ(down.m_pPoints, (Points{{994, 2}, {1000, 5}, {1006, -2}, {0, 301}}));

    CCurve flat = MakeCurve({{123, 456}, {-7, 8}});
    flat.Shear(0.0, 5000);
    EXPECT_EQ(flat.m_pPoints, (Points{{123, 456}, {-7, 8}}));

    // 1001 * 0.999 is 999.999 and becomes 999, where rounding would give 1000; the negative twin
    // becomes -999.
    CCurve scaled = MakeCurve({{1001, -1001}, {-1001, 1001}, {kMax, kMin}});
    scaled.m_nMaxX = 77;
    scaled.Scale(0.999, 1.0);
    EXPECT_EQ(scaled.m_pPoints, (Points{{999, -1001}, {-999, 1001}, {2145336163, kMin}}));
    EXPECT_EQ(scaled.m_nMaxX, 77) << "Scale leaves the box alone";

    CCurve huge = MakeCurve({{1000, -1000}});
    huge.Scale(1e7, 1e7);
    EXPECT_EQ(huge.m_pPoints, (Points{{kMax, kMin}}));
}

// The arguments are the new origin, so they are subtracted: y = 10 with -80 becomes 90. The box
// moves by the same amounts and needs no new measurement.
TEST(Curve, OffsetSubtractsAndMovesTheBoxWithoutOverflow)
{
    CCurve c = MakeCurve({{400, 10}, {2400, -80}});
    c.CalcBoundingBox();
    c.Offset(400, -80);
    EXPECT_EQ(c.m_pPoints, (Points{{0, 90}, {2000, 0}}));
    EXPECT_EQ((std::vector<int32_t>{c.m_nMinX, c.m_nMaxX, c.m_nMinY, c.m_nMaxY}),
              (std::vector<int32_t>{0, 2000, 0, 90}));

    // kMax - 1 plus 10 would overflow, so x stops at kMax, and y likewise at kMin.
    CCurve far = MakeCurve({{kMax - 1, kMin + 1}});
    far.Offset(-10, 10);
    EXPECT_EQ(far.m_pPoints, (Points{{kMax, kMin}}));
}

// Points, kind, selection and box follow the source. Direction and length do not: the destination
// keeps its own values, so a caller that needs them must calculate them after the copy.
TEST(Curve, CopyFromReplacesPointsAndKeepsOwnCaches)
{
    CCurve src = MakeCurve({{1, 2}, {3, 4}});
    src.m_nKind = kKindFullCut;
    src.m_bSelected = 1;
    src.CalcBoundingBox();
    src.m_nDirection = kDirUpward;
    src.m_dLength = 5.0;
    CCurve dst = MakeCurve({{9, 9}, {8, 8}, {7, 7}});
    dst.CopyFrom(src);
    EXPECT_EQ(dst.m_pPoints, src.m_pPoints);
    EXPECT_EQ(dst.m_nKind, kKindFullCut);
    EXPECT_EQ(dst.m_bSelected, 1);
    EXPECT_EQ(dst.m_nMaxY, 4);
    EXPECT_EQ(dst.m_nDirection, kDirClosed);
    EXPECT_EQ(dst.m_dLength, 0.0);
}

TEST(Curve, RemoveCollinearDropsOnlyExactlyStraightPoints)
{
    struct Case {
        Points in;
        Points out;
    };
    // (10,1) then (10,1) is straight, (10,1) then (10,2) is not. In the last case the steps are
    // 2^31 and 2^31 - 1 long, yet each has equal x and y parts, so both angles are the same.
    const Case cases[] = {
        {{{0, 0}, {10, 0}, {20, 0}, {20, 10}}, {{0, 0}, {20, 0}, {20, 10}}},
        {{{0, 0}, {10, 1}, {20, 2}}, {{0, 0}, {20, 2}}},
        {{{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}}, {{0, 0}, {40, 0}}},
        {{{0, 0}, {10, 0}, {5, 0}}, {{0, 0}, {10, 0}, {5, 0}}}, // turning back is a turn
        {{{0, 0}, {10, 1}, {20, 3}}, {{0, 0}, {10, 1}, {20, 3}}},
        {{{0, 0}, {10, 0}}, {{0, 0}, {10, 0}}},
        // A repeated point has the angle atan2(0, 0) = 0, the same as a segment to the right.
        {{{0, 0}, {0, 0}, {10, 0}}, {{0, 0}, {10, 0}}},
        {{{kMin, kMin}, {0, 0}, {kMax, kMax}}, {{kMin, kMin}, {kMax, kMax}}},
    };
    for (const Case& tc : cases) {
        CCurve c = MakeCurve(tc.in);
        c.RemoveCollinear();
        EXPECT_EQ(c.m_pPoints, tc.out);
    }
}

TEST(Curve, RemoveCollinearMatchesStepByStepRemoval)
{
    // Steps repeat often, so runs of equal directions are long; scaled copies of a step (2,1)
    // and (4,2) and zero steps probe the bit-for-bit comparison.
    const Point steps[] = {{2, 1}, {4, 2}, {-3, 7}, {0, 0}, {5, 0}, {0, -5}, {1, 3}, {-6, -2}, {3, 9}};
    // The fixed seed gives the same paths on each run, so a reported round can be reproduced.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 2000; ++round) {
        Points points{{static_cast<int32_t>(rng() % 100), static_cast<int32_t>(rng() % 100)}};
        // Lengths run from 1 to 60, which includes lists too short to have an inner point.
        const size_t n = 1 + rng() % 60;
        Point step = steps[0];
        while (points.size() < n) {
            // A new step is drawn in about one round out of four; otherwise the last one repeats
            // and forms a straight run.
            if (rng() % 4 == 0)
                step = steps[rng() % std::size(steps)];
            const Point last = points.back();
            points.push_back({last.x + step.x, last.y + step.y});
        }
        Points expected = points;
        NaiveRemoveCollinear(expected);
        CCurve c = MakeCurve(points);
        c.RemoveCollinear();
        ASSERT_EQ(c.m_pPoints, expected) << "round " << round;
    }
}

// A point is inside when a ray toward larger x crosses an odd number of edges. From (-50,50) the
// open square offers only its right edge, one crossing, so the point counts as inside; the closed
// square offers two. The direction in which the outline runs does not matter.
TEST(Curve, ContainsPointUsesOnlyTheEdgesBetweenConsecutivePoints)
{
    const Points square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    const Points open = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const Points clockwise = {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}};
    // Differences here reach 4e9 and their products 1.6e19, more than int64 holds, so edge
    // arithmetic in integers would go wrong.
    const Points huge = {{-2000000000, -2000000000}, {2000000000, -2000000000}, {2000000000, 2000000000},
                         {-2000000000, 2000000000}, {-2000000000, -2000000000}};
    struct Case {
        const Points* points;
        Point probe;
        bool inside;
    };
    const Case cases[] = {
        {&square, {50, 50}, true},
        {&square, {150, 50}, false},
        {&square, {-50, 50}, false},
        {&square, {50, 0}, true},    // the lower edge belongs to the inside
        {&square, {50, 100}, false}, // the upper one does not
        {&open, {50, 50}, true},
        // The missing closing edge would have cancelled the right edge's crossing.
        {&open, {-50, 50}, true},
        {&clockwise, {50, 50}, true},
        {&huge, {0, 0}, true},
        {&huge, {kMax, 0}, false},
    };
    for (const Case& tc : cases) {
        const CCurve c = MakeCurve(*tc.points);
        EXPECT_EQ(c.ContainsPoint(tc.probe.x, tc.probe.y), tc.inside) << tc.probe.x << "," << tc.probe.y;
    }
    // One point or none makes no edge, so nothing can be inside, not even the point itself.
    EXPECT_FALSE(MakeCurve({{50, 50}}).ContainsPoint(50, 50));
    EXPECT_FALSE(CCurve().ContainsPoint(0, 0));
}

TEST(Curve, HitTestBandIsEightPixelsWideAndReachesFourBeyondTheEnds)
{
    // World (0,0)-(100,0) is the screen segment (20,370)-(120,370); the second segment runs
    // up the screen to (120,270).
    const CCurve c = MakeCurve({{0, 0}, {100, 0}, {100, 100}});
    struct Case {
        Point screen;
        bool hit;
    };
    // Probes 3 pixels off the line or past an end hit, and those 6 or 8 pixels away miss. (70,320)
    // is 50 pixels from both segments, which shows that the area enclosed by the bend does not
    // count.
    const Case cases[] = {
        {{70, 370}, true},  {{70, 373}, true},   {{70, 367}, true},  {{70, 376}, false},
        {{70, 364}, false}, {{17, 370}, true},   {{12, 370}, false}, {{123, 320}, true},
        {{126, 320}, false}, {{120, 267}, true}, {{120, 262}, false}, {{70, 320}, false},
    };
    const ViewMap map = UnitMap();
    for (const Case& tc : cases)
        EXPECT_EQ(c.HitTest(map, tc.screen.x, tc.screen.y), tc.hit) << tc.screen.x << "," << tc.screen.y;
}

TEST(Curve, HitTestGoesThroughTheViewMapping)
{
    const CCurve diagonal = MakeCurve({{0, 0}, {1000, 1000}});
    ViewMap map = UnitMap();
    map.scale = 0.1;
    map.offsetX = 50;
    map.offsetY = -20;
    // Screen segment (-30,390)-(70,290); the probes sit 2.8 and 5.7 pixels off its line.
    EXPECT_TRUE(diagonal.HitTest(map, 20, 340));
    EXPECT_TRUE(diagonal.HitTest(map, 22, 342));
    EXPECT_FALSE(diagonal.HitTest(map, 24, 344));
    // With the plain mapping the line runs through (20,370) instead, about 21 pixels from this
    // probe, so the hits above depend on scale and offsets.
    EXPECT_FALSE(diagonal.HitTest(UnitMap(), 20, 340));

    // A single point has no segment and therefore no band.
    EXPECT_FALSE(MakeCurve({{0, 0}}).HitTest(UnitMap(), 20, 370));
    EXPECT_FALSE(CCurve().HitTest(UnitMap(), 20, 370));
    // Two equal points still make a band: the 8-pixel square around the point.
    EXPECT_TRUE(MakeCurve({{0, 0}, {0, 0}}).HitTest(UnitMap(), 22, 372));
}

TEST(Curve, IsInsideRectIsHalfOpenOnTheScreen)
{
    const CCurve c = MakeCurve({{0, 0}, {100, 100}}); // screen (20,370) and (120,270)
    const ViewMap map = UnitMap();
    // This is the smallest rectangle that holds both points: left and top are included, while
    // right and bottom must lie one pixel beyond. Each case below moves one side by a pixel and
    // loses a point.
    EXPECT_TRUE(c.IsInsideRect(map, {20, 270, 121, 371}));
    EXPECT_FALSE(c.IsInsideRect(map, {20, 270, 120, 371}));
    EXPECT_FALSE(c.IsInsideRect(map, {20, 270, 121, 370}));
    EXPECT_FALSE(c.IsInsideRect(map, {21, 270, 121, 371}));
    EXPECT_FALSE(c.IsInsideRect(map, {20, 271, 121, 371}));
    // With no points, no point lies outside, so even an empty rectangle contains the curve.
    EXPECT_TRUE(CCurve().IsInsideRect(map, {0, 0, 0, 0}));
}
