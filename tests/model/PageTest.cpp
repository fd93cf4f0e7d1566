/*
 * Runs the operations that treat a page's curves as a list: boxes, moves, tool extents, grouping,
 * deleting, cleaning up, joining and copying. Boxes and lengths are values stored beside the
 * points, so much of the checking is about which operations refresh them, which shift them along
 * and which leave them stale. Tests build pages with MakePage and compare point lists, kinds and
 * stored values. Joining is also compared on random pages with NaiveJoinCuts, which does the same
 * work by repeated search.
 */
#include "model/Page.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>

using namespace vantrel;

namespace {

using Points = std::vector<Point>;

// Leaves the box and length at their defaults, so a test can set stored values that differ from
// the points or compute them when it needs them.
CCurve MakeCurve(int kind, Points points)
{
    CCurve c;
    c.m_nKind = kind;
    c.m_pPoints = std::move(points);
    return c;
}

COnePage MakePage(std::vector<CCurve> curves)
{
    COnePage page;
    page.m_Curves = std::move(curves);
    return page;
}

// Returns references into the curve, so the curve must outlive the tuple. The stored box and
// length are included: a join that refreshed them would compare as different.
auto Fields(const CCurve& c)
{
    return std::tie(c.m_pPoints, c.m_bSelected, c.m_nKind, c.m_nMinX, c.m_nMaxX, c.m_nMinY, c.m_nMaxY,
                    c.m_nDirection, c.m_dLength);
}

std::vector<int> Kinds(const COnePage& page)
{
    std::vector<int> kinds;
    for (const CCurve& c : page.m_Curves)
        kinds.push_back(c.m_nKind);
    return kinds;
}

std::vector<Points> PointLists(const COnePage& page)
{
    std::vector<Points> lists;
    for (const CCurve& c : page.m_Curves)
        lists.push_back(c.m_pPoints);
    return lists;
}

// Joining done literally: search the later curves after every join, remove the one joined.
void NaiveJoinCuts(std::vector<CCurve>& curves)
{
    // After a join i stays put and the search starts again at i + 1, because the curve now has a
    // new end that an earlier, rejected candidate may continue. It moves on when nothing later
    // fits.
    size_t i = 0;
    while (i < curves.size()) {
        CCurve& a = curves[i];
        size_t j = i + 1;
        // Pen curves and other kinds of 1 or less are not joined, and an empty curve has no last
        // point to compare.
        if (a.m_nKind > 1 && !a.m_pPoints.empty()) {
            while (j < curves.size() && !(curves[j].m_nKind == a.m_nKind && !curves[j].m_pPoints.empty() &&
                                          curves[j].m_pPoints.front() == a.m_pPoints.back()))
                ++j;
        } else {
            j = curves.size();
        }
        if (j == curves.size()) {
            ++i;
            continue;
        }
        const Points& b = curves[j].m_pPoints;
        // The first point of b is the last of a and is left out, so a one-point curve adds nothing
        // and just disappears. The erase must come after this, since b refers into the curve being
        // removed; a lies before it and stays valid.
        a.m_pPoints.insert(a.m_pPoints.end(), b.begin() + 1, b.end());
        curves.erase(curves.begin() + static_cast<std::ptrdiff_t>(j));
    }
}

} // namespace

TEST(Page, CalcBoundingBoxRecomputesEveryCurveAndTakesTheUnion)
{
    COnePage page =
        MakePage({MakeCurve(kKindPen, {{-50, 10}, {20, 30}}), MakeCurve(kKindFullCut, {{5, -7}, {300, 0}})});
    page.m_Curves[0].m_nMaxX = 99999; // stale: recomputed first
    page.CalcBoundingBox();
    EXPECT_EQ((std::vector<int32_t>{page.m_nMinX, page.m_nMaxX, page.m_nMinY, page.m_nMaxY}),
              (std::vector<int32_t>{-50, 300, -7, 30}));
    EXPECT_EQ(page.m_Curves[0].m_nMaxX, 20);

    // Without curves there is nothing to take a union of, and the stored box keeps its former
    // values.
    COnePage empty;
    empty.m_nMinX = 3;
    empty.m_nMaxY = 4;
    empty.CalcBoundingBox();
    EXPECT_EQ(empty.m_nMinX, 3);
    EXPECT_EQ(empty.m_nMaxY, 4);
}

TEST(Page, EdgeMovesShiftPointsAndKeepTheBoxInStep)
{
    COnePage page = MakePage({MakeCurve(kKindPen, {{400, -80}, {900, 100}}), MakeCurve(kKindHalfCut, {{2400, 0}})});
    page.CalcBoundingBox();
    // The left edge is at 400, so 400 comes off each x: 900 becomes 500 and 2400 becomes 2000. The
    // boxes of the curves shift along with the box of the page.
    page.MoveToLeft();
    EXPECT_EQ(PointLists(page), (std::vector<Points>{{{0, -80}, {500, 100}}, {{2000, 0}}}));
    EXPECT_EQ(page.m_nMinX, 0);
    EXPECT_EQ(page.m_nMaxX, 2000);
    EXPECT_EQ(page.m_Curves[1].m_nMinX, 2000);

    // The lowest point is at -80, so 80 is added to each y. The same step raises a page that lies
    // below zero and would lower one that lies above it.
    page.MoveToBottom();
    EXPECT_EQ(PointLists(page), (std::vector<Points>{{{0, 0}, {500, 180}}, {{2000, 80}}}));
    EXPECT_EQ(page.m_nMinY, 0);
    EXPECT_EQ(page.m_nMaxY, 180);

    page.RaiseBy(25);
    EXPECT_EQ(PointLists(page), (std::vector<Points>{{{0, 25}, {500, 205}}, {{2000, 105}}}));
    EXPECT_EQ(page.m_nMaxY, 205);
    EXPECT_EQ(page.m_nMinY, 0) << "only the top follows a raise";
}

TEST(Page, ToolExtentsComeFromStoredBoxesAndNeverFallBelowZero)
{
    CCurve pen = MakeCurve(kKindPen, {{-500, -20}, {-100, -10}});
    pen.CalcBoundingBox();
    CCurve half = MakeCurve(kKindHalfCut, {{0, 0}, {10, 10}});
    half.m_nMaxX = 700; // stored box, not the points
    half.m_nMaxY = 30;
    CCurve full = MakeCurve(kKindFullCut, {{0, 0}});
    full.m_nMaxX = 200;
    full.m_nMaxY = 900;
    COnePage page = MakePage({pen, half, full});
    // Old extents must be replaced, not used as a starting maximum.
    page.m_nPenMaxX = page.m_nPenMaxY = 12345;
    // The pen's stored maxima are -100 and -10 and become 0. Half and full cuts share one extent,
    // each axis taken from whichever reaches further: 700 from the half cut, 900 from the full
    // cut.
    page.CalcToolExtents();
    EXPECT_EQ((std::vector<int32_t>{page.m_nPenMaxX, page.m_nPenMaxY, page.m_nCutMaxX, page.m_nCutMaxY}),
              (std::vector<int32_t>{0, 0, 700, 900}));
}

TEST(Page, GroupByKindKeepsOrderWithinEachGroup)
{
    // The x of the single point tells the curves apart, so the order of two pens can be seen.
    const auto page = [] {
        return MakePage({MakeCurve(kKindPen, {{1, 0}}), MakeCurve(kKindFullCut, {{2, 0}}),
                         MakeCurve(kKindPen, {{3, 0}}), MakeCurve(kKindHalfCut, {{4, 0}})});
    };
    COnePage cutFirst = page();
    // Cuts form one group that is not sorted by kind: the full cut stays ahead of the half cut
    // because it came first.
    cutFirst.GroupByKind(0);
    EXPECT_EQ(Kinds(cutFirst), (std::vector<int>{4, 2, 1, 1}));
    EXPECT_EQ(PointLists(cutFirst), (std::vector<Points>{{{2, 0}}, {{4, 0}}, {{1, 0}}, {{3, 0}}}));

    COnePage penFirst = page();
    penFirst.GroupByKind(1);
    EXPECT_EQ(Kinds(penFirst), (std::vector<int>{1, 1, 4, 2}));
    EXPECT_EQ(PointLists(penFirst), (std::vector<Points>{{{1, 0}}, {{3, 0}}, {{2, 0}}, {{4, 0}}}));
}

TEST(Page, DeletesRemoveTheirGroupOnly)
{
    // Deleting changes the page in place, so each check starts from a new one.
    const auto page = [] {
        COnePage p = MakePage({MakeCurve(kKindPen, {{0, 0}}), MakeCurve(kKindHalfCut, {{1, 0}}),
                               MakeCurve(kKindFullCut, {{2, 0}}), MakeCurve(kKindFullCut, {{3, 0}})});
        p.m_Curves[0].m_bSelected = 1;
        p.m_Curves[2].m_bSelected = 1;
        return p;
    };
    COnePage selected = page();
    selected.DeleteSelected();
    EXPECT_EQ(PointLists(selected), (std::vector<Points>{{{1, 0}}, {{3, 0}}}));
    COnePage pens = page();
    pens.DeletePenCurves();
    EXPECT_EQ(Kinds(pens), (std::vector<int>{2, 4, 4}));
    COnePage cuts = page();
    cuts.DeleteCutCurves();
    EXPECT_EQ(Kinds(cuts), (std::vector<int>{1}));
}

TEST(Page, RemoveDegenerateDropsRepeatsAndShortCurves)
{
    COnePage page = MakePage({
        MakeCurve(kKindPen, {{0, 0}, {0, 0}}),
        MakeCurve(kKindPen, {{0, 0}, {0, 0}, {10, 0}}),
        MakeCurve(kKindFullCut, {}),
        MakeCurve(kKindFullCut, {{5, 5}}),
        MakeCurve(kKindHalfCut, {{1, 1}, {2, 2}, {2, 2}, {2, 2}, {1, 1}, {1, 1}}),
    });
    page.RemoveDegenerate();
    // Repeats are removed before curves are counted: the first curve shrinks to one point and is
    // dropped, the second keeps two. Only neighbouring repeats go, so the last curve keeps its
    // return to (1, 1).
    EXPECT_EQ(PointLists(page), (std::vector<Points>{{{0, 0}, {10, 0}}, {{1, 1}, {2, 2}, {1, 1}}}));
    EXPECT_EQ(Kinds(page), (std::vector<int>{1, 2}));

    COnePage straight = MakePage({MakeCurve(kKindPen, {}), MakeCurve(kKindPen, {{0, 0}, {10, 0}, {20, 0}})});
    straight.RemoveCollinearPoints();
    // The middle point on the line goes, and so does the curve without points.
    EXPECT_EQ(PointLists(straight), (std::vector<Points>{{{0, 0}, {20, 0}}}));
}

TEST(Page, JoinCutsAppendsLaterCurvesEndToStart)
{
    const CCurve a = MakeCurve(kKindFullCut, {{0, 0}, {10, 0}});
    const CCurve b = MakeCurve(kKindFullCut, {{10, 0}, {10, 10}});
    const CCurve c = MakeCurve(kKindFullCut, {{10, 10}, {0, 0}});
    struct Case {
        std::vector<CCurve> curves;
        std::vector<Points> joined;
    };
    // The last two rows pin the small curves. An empty one is skipped and stays in the list,
    // behind the joined curve. A one-point curve at (10, 0) is taken in without moving the end, so
    // b still fits after it.
    const Case cases[] = {
        {{a, b, c}, {{{0, 0}, {10, 0}, {10, 10}, {0, 0}}}},
        {{c, b, a}, {{{10, 10}, {0, 0}, {10, 0}, {10, 10}}}}, // c takes a, then b
        {{b, a}, {b.m_pPoints, a.m_pPoints}},                 // a continues b only from behind
        {{a, MakeCurve(kKindHalfCut, b.m_pPoints)}, {a.m_pPoints, b.m_pPoints}},
        {{a, MakeCurve(kKindPen, b.m_pPoints)}, {a.m_pPoints, b.m_pPoints}},
        {{MakeCurve(kKindPen, a.m_pPoints), MakeCurve(kKindPen, b.m_pPoints)}, {a.m_pPoints, b.m_pPoints}},
        {{a, MakeCurve(kKindFullCut, {}), b}, {{{0, 0}, {10, 0}, {10, 10}}, {}}},
        {{a, MakeCurve(kKindFullCut, {{10, 0}}), b}, {{{0, 0}, {10, 0}, {10, 10}}}},
    };
    for (const Case& tc : cases) {
        COnePage page = MakePage(tc.curves);
        page.JoinCuts();
        EXPECT_EQ(PointLists(page), tc.joined);
    }
}

TEST(Page, JoinCutsLeavesTheCachesOfTheJoinedCurve)
{
    CCurve a = MakeCurve(kKindHalfCut, {{0, 0}, {10, 0}});
    a.CalcBoundingBox();
    a.CalcLength();
    a.m_bSelected = 1;
    COnePage page = MakePage({a, MakeCurve(kKindHalfCut, {{10, 0}, {10, 50}})});
    page.JoinCuts();
    ASSERT_EQ(page.m_Curves.size(), 1u);
    // The joined points reach y = 50 and measure 60 units, yet the stored values remain those of
    // the first curve, 0 and 10.0. Code that needs the whole has to call CalcBoundingBox and
    // CalcLength again.
    EXPECT_EQ(page.m_Curves[0].m_nMaxY, 0);
    EXPECT_EQ(page.m_Curves[0].m_dLength, 10.0);
    EXPECT_EQ(page.m_Curves[0].m_bSelected, 1);
}

TEST(Page, JoinCutsMatchesStepByStepJoining)
{
    // Few distinct end points and a mix of kinds, so that many curves could continue each other
    // and the choice of the first later match decides the result.
    const Point ends[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}};
    // Half and full cuts are listed twice to be drawn more often. 0 is never joined; 3 joins only
    // with another 3.
    const int kinds[] = {kKindPen, kKindHalfCut, kKindFullCut, kKindFullCut, kKindHalfCut, 0, 3};
    std::mt19937 rng(7);
    // Takes the remainder of the raw generator output, which the standard fixes for a given seed,
    // so the pages do not depend on the library's distributions.
    const auto pick = [&](auto& range) { return range[rng() % std::size(range)]; };
    for (int round = 0; round < 3000; ++round) {
        std::vector<CCurve> curves;
        const size_t n = rng() % 25;
        for (size_t k = 0; k < n; ++k) {
            CCurve c;
            c.m_nKind = pick(kinds);
            const size_t length = rng() % 5; // empty and one-point curves included
            for (size_t p = 0; p < length; ++p)
                c.m_pPoints.push_back(p == 0 || p + 1 == length ? pick(ends) : Point{int32_t(rng() % 50), 100});
            // Marks the curve with its place in the original list. Joining leaves the box alone,
            // so the comparison shows which curve survived.
            c.m_nMaxX = static_cast<int32_t>(k);
            c.m_bSelected = static_cast<int>(rng() % 2);
            curves.push_back(c);
        }
        std::vector<CCurve> expected = curves;
        NaiveJoinCuts(expected);
        COnePage page = MakePage(curves);
        page.JoinCuts();
        ASSERT_EQ(page.m_Curves.size(), expected.size()) << "round " << round;
        for (size_t k = 0; k < expected.size(); ++k)
            ASSERT_TRUE(Fields(page.m_Curves[k]) == Fields(expected[k])) << "round " << round << ", curve " << k;
    }
}

TEST(Page, CopyFromAppendsCopiesAndTakesNameAndBox)
{
    COnePage src = MakePage({MakeCurve(kKindFullCut, {{1, 1}, {2, 2}})});
    src.m_strName = "a.plt";
    src.m_nPageNo = 3;
    src.m_nCopies = 5;
    src.m_nCutMaxX = 9;
    src.CalcBoundingBox();
    src.m_Curves[0].m_dLength = 1.5;
    COnePage dst = MakePage({MakeCurve(kKindPen, {{7, 7}})});
    // The box is taken over, not merged: the maximum x is 2 although the page already has a point
    // at 7. Page number, copies and tool extents stay those of the target, and the appended curve
    // starts with no length.
    dst.CopyFrom(src);
    EXPECT_EQ(dst.m_strName, "a.plt");
    EXPECT_EQ(dst.m_nMaxX, 2);
    EXPECT_EQ(dst.m_nPageNo, 0);
    EXPECT_EQ(dst.m_nCopies, 1);
    EXPECT_EQ(dst.m_nCutMaxX, 0);
    EXPECT_EQ(PointLists(dst), (std::vector<Points>{{{7, 7}}, {{1, 1}, {2, 2}}}));
    EXPECT_EQ(dst.m_Curves[1].m_nKind, kKindFullCut);
    EXPECT_EQ(dst.m_Curves[1].m_dLength, 0.0);
}
