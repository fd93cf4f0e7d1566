/*
 * Tests the editing operations on a page: converting selected curves, turning their direction,
 * recognising cut outlines and splitting at corners. Most of the weight is on the outlines, where
 * large closed curves become kind 4 and those lying inside another are turned into kind 1. Small
 * pages show one rule at a time; random pages are then run through FindOutlines and through a
 * plain pairwise walk, which must give the same kinds in the same order. OutlineIndex is checked
 * in the same way against the point test on the curve itself.
 */
#include "model/Page.h"

#include <gtest/gtest.h>

#include <random>

using namespace vantrel;

namespace {

// Computes the box at once, so a curve is consistent when it joins a page. A test that changes the
// points afterwards leaves that box out of date.
CCurve MakeCurve(int kind, std::vector<Point> points, int selected = 0)
{
    CCurve c;
    c.m_nKind = kind;
    c.m_pPoints = std::move(points);
    c.m_bSelected = selected;
    c.CalcBoundingBox();
    return c;
}

std::vector<int> Kinds(const COnePage& page)
{
    std::vector<int> kinds;
    for (const CCurve& c : page.m_Curves)
        kinds.push_back(c.m_nKind);
    return kinds;
}

std::vector<Point> Square(int32_t x, int32_t y, int32_t size)
{
    // Five points, the last equal to the first, so the square counts as closed.
    return {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}, {x, y}};
}

} // namespace

TEST(PageEditing, ConvertSelectedRegroups)
{
    struct Case {
        std::vector<int> kinds;
        size_t selected;
        int to;
        std::vector<int> expected;
    };
    // The second case shows the reordering: converting the middle curve in place would give 1, 4,
    // 2, but 4, 2, 1 is expected. In the third, the converted curve ends up beside the other one
    // of kind 1.
    const Case cases[] = {
        {{1, 2, 1}, 0, 4, {4, 2, 1}},
        {{1, 1, 2}, 1, 4, {4, 2, 1}},
        {{4, 2, 1}, 0, 1, {1, 1, 2}},
    };
    for (const Case& c : cases) {
        COnePage page;
        for (size_t i = 0; i < c.kinds.size(); ++i)
            page.m_Curves.push_back(MakeCurve(c.kinds[i], {{0, 0}, {1, 1}}, i == c.selected));
        page.ConvertSelected(c.to);
        EXPECT_EQ(Kinds(page), c.expected);
    }
}

TEST(PageEditing, OptimiseDirectionFollowsTheFirstSelectedCurve)
{
    COnePage page;
    page.m_Curves.push_back(MakeCurve(4, {{0, 0}, {100, 0}}, 1));
    page.m_Curves.push_back(MakeCurve(4, {{0, 50}, {100, 50}}, 1));
    // Each call reverses the first selected curve, and the others are made to run the same way. A
    // second call therefore restores both.
    ASSERT_TRUE(page.OptimiseDirection());
    EXPECT_EQ(page.m_Curves[0].m_pPoints.front(), (Point{100, 0}));
    EXPECT_EQ(page.m_Curves[1].m_pPoints.front(), (Point{100, 50}));
    ASSERT_TRUE(page.OptimiseDirection());
    EXPECT_EQ(page.m_Curves[0].m_pPoints.front(), (Point{0, 0}));
    EXPECT_EQ(page.m_Curves[1].m_pPoints.front(), (Point{0, 50}));

    COnePage already;
    already.m_Curves.push_back(MakeCurve(4, {{0, 0}, {100, 0}}, 1));
    // Already runs from right to left, the way the first curve will run once reversed, so it must
    // stay as it is.
    already.m_Curves.push_back(MakeCurve(4, {{100, 60}, {0, 60}}, 1));
    ASSERT_TRUE(already.OptimiseDirection());
    EXPECT_EQ(already.m_Curves[1].m_pPoints.front(), (Point{100, 60}));
}

TEST(PageEditing, OptimiseDirectionRefusesAClosedFirstCurveOrNoSelection)
{
    COnePage page;
    page.m_Curves.push_back(MakeCurve(4, {{0, 0}, {100, 0}}));
    EXPECT_FALSE(page.OptimiseDirection());
    // This closed square is the first selected curve, as the one before it is not selected. The
    // refusal must also leave the open curve after it unturned.
    page.m_Curves.push_back(MakeCurve(4, Square(0, 0, 100), 1));
    page.m_Curves.push_back(MakeCurve(4, {{0, 50}, {100, 50}}, 1));
    EXPECT_FALSE(page.OptimiseDirection());
    EXPECT_EQ(page.m_Curves[2].m_pPoints.front(), (Point{0, 50}));
}

TEST(PageEditing, FindOutlinesMarksLargeClosedCurves)
{
    struct Case {
        std::vector<Point> points;
        int expected;
    };
    std::vector<Point> gap = Square(0, 0, 500);
    // The end now lies 13 units from the start, one more than the 12 that still count as closed.
    // The 399 square below fails on size, since the box must be larger than 399.
    gap.back() = {13, 0};
    const Case cases[] = {
        {Square(0, 0, 500), 4},
        {Square(0, 0, 399), 1},
        {gap, 1},
    };
    for (const Case& c : cases) {
        COnePage page;
        page.m_Curves.push_back(MakeCurve(1, c.points));
        page.FindOutlines();
        EXPECT_EQ(page.m_Curves[0].m_nKind, c.expected);
    }
}

TEST(PageEditing, FindOutlinesDemotesNestedCuts)
{
    COnePage page;
    page.m_Curves.push_back(MakeCurve(4, Square(0, 0, 2000)));
    page.m_Curves.push_back(MakeCurve(4, Square(500, 500, 500)));
    page.m_Curves.push_back(MakeCurve(2, {{100, 100}, {200, 100}, {200, 200}, {100, 200}}));
    page.m_Curves.push_back(MakeCurve(2, {{300, 100}, {400, 100}, {400, 200}}));
    page.FindOutlines();
    // The 500 square and the four-point curve lie inside the large one and become 1. The last
    // curve is inside too, but with three points it takes no part and keeps its 2.
    EXPECT_EQ(Kinds(page), (std::vector<int>{4, 1, 1, 2}));

    COnePage two;
    two.m_Curves.push_back(MakeCurve(1, Square(0, 0, 2000)));
    two.m_Curves.push_back(MakeCurve(1, Square(500, 500, 500)));
    two.FindOutlines();
    // With only two curves the nesting test is not run, so both are recognised as outlines and the
    // inner one is not demoted.
    EXPECT_EQ(Kinds(two), (std::vector<int>{4, 4}));
}

// An outline cut with an overcut, as Inkscape writes it: down the left side from (0, 500), round
// the square and 40 units on past its start. The tail lies on the outline's own edge, so a letter
// beside it holds no point of the square; once it counted as inside (the tail's edge turned the
// winding count) and was demoted to the pen. A square inside still is, with or without the tail.
TEST(PageEditing, FindOutlinesLeavesAnOvercutTailOut)
{
    const std::vector<Point> overcut = {{0, 500}, {0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 500}, {0, 460}};
    const std::vector<Point> beside = {{-100, 470}, {-100, 490}, {-200, 490}, {-200, 470}, {-100, 470}};
    for (const bool withTail : {true, false}) {
        COnePage page;
        std::vector<Point> outline = overcut;
        if (!withTail)
            outline.pop_back();
        page.m_Curves.push_back(MakeCurve(4, outline));
        page.m_Curves.push_back(MakeCurve(4, beside));
        page.m_Curves.push_back(MakeCurve(4, Square(300, 300, 100)));
        page.m_Curves.push_back(MakeCurve(4, Square(5000, 0, 500)));
        page.FindOutlines();
        EXPECT_EQ(Kinds(page), (std::vector<int>{4, 4, 1, 4})) << (withTail ? "with" : "without") << " the tail";
    }
    const CCurve tailed = MakeCurve(4, overcut);
    EXPECT_TRUE(tailed.ContainsPoint(-100, 470)) << "the whole curve, as the drawing rules read it";
    EXPECT_FALSE(tailed.OutlineContainsPoint(-100, 470));
    EXPECT_TRUE(tailed.OutlineContainsPoint(500, 470));
}

// A curve that passes its start on the way and ends there is one outline, tested whole: the square
// in its second lobe is inside it.
TEST(PageEditing, FindOutlinesTestsACurveEndingAtItsStartWhole)
{
    COnePage page;
    page.m_Curves.push_back(MakeCurve(4, {{0, 0}, {1000, 0}, {1000, 1000}, {5, 5}, {-1000, 5}, {-1000, -1000},
                                          {0, -1000}, {0, 0}}));
    page.m_Curves.push_back(MakeCurve(4, Square(-800, -800, 600)));
    // Brings the page to three curves, the fewest for which nesting is tested. With two points it
    // can neither hold another curve nor be held.
    page.m_Curves.push_back(MakeCurve(4, {{3000, 3000}, {3001, 3000}}));
    page.FindOutlines();
    EXPECT_EQ(Kinds(page), (std::vector<int>{4, 1, 4}));
}

TEST(PageEditing, FindOutlinesJudgesAJoinedOutlineByItsWholeBox)
{
    COnePage page;
    CCurve first = MakeCurve(4, {{0, 0}, {10, 0}});
    first.m_pPoints = Square(0, 0, 1000); // joined since its box was computed
    page.m_Curves.push_back(first);
    // The stored box is still 10 wide, so the curve is only recognised if the box is computed
    // again from the points.
    page.FindOutlines();
    EXPECT_EQ(page.m_Curves[0].m_nKind, 4);
    EXPECT_EQ(page.m_Curves[0].m_nMaxX, 1000);
}

TEST(PageEditing, SplitAtCornersCutsASquareIntoItsSides)
{
    COnePage page;
    page.m_Curves.push_back(MakeCurve(1, Square(0, 0, 100), 1));
    page.m_Curves.push_back(MakeCurve(4, Square(0, 0, 100), 1));
    page.m_Curves.push_back(MakeCurve(4, Square(0, 0, 100)));
    page.SplitSelectedAtCorners(kPi / 4);
    // The kind 1 curve stays whole although selected, the selected cut becomes four sides and the
    // unselected one is untouched: 1 + 4 + 1 = 6.
    ASSERT_EQ(page.m_Curves.size(), 6u);
    EXPECT_EQ(page.m_Curves[0].m_pPoints.size(), 5u);
    const std::vector<std::vector<Point>> sides = {
        {{0, 0}, {100, 0}}, {{100, 0}, {100, 100}}, {{100, 100}, {0, 100}}, {{0, 100}, {0, 0}}};
    for (size_t i = 0; i < sides.size(); ++i) {
        EXPECT_EQ(page.m_Curves[1 + i].m_pPoints, sides[i]);
        EXPECT_EQ(page.m_Curves[1 + i].m_nKind, 4);
        EXPECT_EQ(page.m_Curves[1 + i].m_bSelected, 1);
    }
    EXPECT_EQ(page.m_Curves[5].m_pPoints.size(), 5u);
}

TEST(PageEditing, SplitAtCornersKeepsTurnsAtTheLimit)
{
    // A right-angle turn against a limit of exactly a right angle, and a gentle bend.
    COnePage page;
    page.m_Curves.push_back(MakeCurve(2, {{0, 0}, {100, 0}, {100, 100}}, 1));
    page.m_Curves.push_back(MakeCurve(2, {{0, 0}, {100, 0}, {200, 10}}, 1));
    // The limit is built with atan2 so that it is the very double a right angle yields. A turn
    // equal to the limit must not split; only a larger one does.
    page.SplitSelectedAtCorners(std::atan2(1.0, 0.0));
    EXPECT_EQ(page.m_Curves.size(), 2u);
}

// The pairwise walk over the whole page, as the outline rules read.
void FindOutlinesPairwise(COnePage& page)
{
    for (CCurve& c : page.m_Curves) {
        c.CalcBoundingBox();
        // Calling front() or back() on an empty vector is undefined, and these lines run before
        // the size is checked.
        const Point f = c.m_pPoints.empty() ? Point{} : c.m_pPoints.front();
        const Point l = c.m_pPoints.empty() ? Point{} : c.m_pPoints.back();
        if (c.m_pPoints.size() >= 4 && c.m_nMaxX - c.m_nMinX > 399 && c.m_nMaxY - c.m_nMinY > 399 &&
            std::abs(f.x - l.x) <= 12 && std::abs(f.y - l.y) <= 12)
            c.m_nKind = 4;
    }
    if (page.m_Curves.size() <= 2)
        return;
    // Only the first three points of the inner curve are tested, not all of it. Callers must pass
    // a curve with at least three; the size checks in the walk below ensure four.
    const auto holds = [](const CCurve& outer, const CCurve& inner) {
        for (int k = 0; k < 3; ++k)
            if (!outer.OutlineContainsPoint(inner.m_pPoints[k].x, inner.m_pPoints[k].y))
                return false;
        return true;
    };
    // Kinds change during the walk, so its order is part of the result. A curve's own kind is read
    // once, on entry: if it is demoted half way through its round it still goes on demoting
    // others, but as an outer curve it is skipped if its round has yet to come.
    for (CCurve& a : page.m_Curves) {
        if (a.m_pPoints.size() < 4 || a.m_nKind <= 1)
            continue;
        for (CCurve& b : page.m_Curves) {
            if (&b == &a || b.m_nKind != 4 || b.m_pPoints.size() < 4)
                continue;
            if (holds(a, b))
                b.m_nKind = 1;
            if (holds(b, a))
                a.m_nKind = 1;
        }
    }
}

// The banded index answers as the whole walk over the outline does: tall and level edges, points
// on vertices and edges, overcut tails, and points outside the curve's band.
TEST(PageEditing, OutlineIndexAnswersAsTheWholeOutline)
{
    std::mt19937 rng(12);
    std::uniform_int_distribution<int32_t> pos(-50, 50);
    for (int round = 0; round < 200; ++round) {
        CCurve curve;
        // In every third round y is rounded to a multiple of ten, which produces level edges and
        // many vertices at the same height.
        for (int k = 0; k < 3 + round % 40; ++k)
            curve.m_pPoints.push_back({pos(rng), round % 3 == 0 ? pos(rng) / 10 * 10 : pos(rng)});
        if (round % 4 == 0)
            curve.m_pPoints.push_back(curve.m_pPoints.front());
        // A multiple of 8 is also a multiple of 4, so the curve has just been closed and this
        // point forms a tail beyond its start.
        if (round % 8 == 0)
            curve.m_pPoints.push_back({curve.m_pPoints.front().x, curve.m_pPoints.front().y - 40});
        const OutlineIndex index(curve);
        for (int32_t y = -60; y <= 60; y += 3)
            for (int32_t x = -60; x <= 60; x += 3)
                ASSERT_EQ(index.Contains(x, y), curve.OutlineContainsPoint(x, y)) << "round " << round << " at " << x << ", " << y;
    }
}

TEST(PageEditing, FindOutlinesAgreesWithThePairwiseWalk)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> pos(-2000, 6000);
    std::uniform_int_distribution<int32_t> size(50, 3000);
    std::uniform_int_distribution<int> pick(0, 5);
    for (int round = 0; round < 300; ++round) {
        COnePage page;
        for (int i = 0; i < 25; ++i) {
            const int what = pick(rng);
            const int kind = what < 2 ? 4 : what < 4 ? 2 : 1;
            if (what % 2 == 0) {
                page.m_Curves.push_back(MakeCurve(kind, Square(pos(rng), pos(rng), size(rng))));
            } else {
                std::vector<Point> open;
                // The bound is drawn again at each check, so a curve gets at least three and at
                // most eight points. Those with three fall below the four needed to take part in
                // nesting.
                for (int k = 0; k < 3 + pick(rng); ++k)
                    open.push_back({pos(rng), pos(rng)});
                page.m_Curves.push_back(MakeCurve(kind, open));
            }
        }
        // Copied before FindOutlines changes the kinds, so both walks start from the same page.
        COnePage expected = page;
        page.FindOutlines();
        FindOutlinesPairwise(expected);
        ASSERT_EQ(Kinds(page), Kinds(expected)) << "round " << round;
    }
}
