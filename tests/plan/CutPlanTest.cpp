// The cut plan through the point list, as a start sends a page: the same strokes as prepared, in
// an order that never cuts a piece free before what lies inside it, the same every time.
#include "plan/CutPlan.h"
#include "job/PointList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace vantrel;

namespace {

constexpr int32_t kMm = 40;

MachinePara Machine()
{
    MachinePara para;
    para.xPulsesPerMm = para.yPulsesPerMm = 40.0;
    para.xOutputPerMetre = para.yOutputPerMetre = 10000;
    para.tableLengthX = 3000;
    para.tableLengthY = 2000;
    para.squareness = 100;
    para.drawSpeed = para.fullCutSpeed = para.halfCutSpeed = para.travelSpeed = 50;
    para.fullKnifeDelay = para.halfKnifeDelay = 20;
    para.fullKnifeOffsetX = 5; // the knives' offsets move their strokes on the table
    para.halfKnifeOffsetY = -3;
    return para;
}

CCurve Curve(int kind, std::vector<Point> points)
{
    CCurve c;
    c.m_nKind = kind;
    c.m_pPoints = std::move(points);
    return c;
}

CCurve Rectangle(int32_t x, int32_t y, int32_t w, int32_t h)
{
    return Curve(kKindFullCut, {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}});
}

CCurve Circle(int kind, int32_t cx, int32_t cy, int32_t r)
{
    std::vector<Point> p;
    for (int k = 0; k <= 180; ++k)
        p.push_back({TruncToInt(cx + r * std::cos(k * kTwoPi / 180)), TruncToInt(cy + r * std::sin(k * kTwoPi / 180))});
    return Curve(kind, p);
}

// Two pieces and what a marker puts in and around them, outlines first as a careless file has
// them: a piece with a drill hole, a notch across its edge, a label and a half cut, and inside it
// a window holding a hole of its own and a mark; a second piece with a hole; a pen stroke and a
// half cut outside every piece.
COnePage NestedPage()
{
    COnePage page;
    page.m_Curves = {
        Rectangle(0, 0, 400 * kMm, 200 * kMm),
        Rectangle(1000 * kMm, 0, 100 * kMm, 100 * kMm),
        Rectangle(100 * kMm, 50 * kMm, 150 * kMm, 100 * kMm), // the window
        Circle(kKindFullCut, 50 * kMm, 50 * kMm, 5 * kMm),
        Circle(kKindFullCut, 175 * kMm, 100 * kMm, 10 * kMm),               // inside the window
        Curve(kKindFullCut, {{200 * kMm, -3 * kMm}, {200 * kMm, 4 * kMm}}), // the notch
        Curve(kKindPen, {{300 * kMm, 20 * kMm}, {310 * kMm, 30 * kMm}, {320 * kMm, 20 * kMm}}),
        Curve(kKindPen, {{120 * kMm, 60 * kMm}, {130 * kMm, 60 * kMm}}), // marks the window
        Curve(kKindHalfCut, {{20 * kMm, 180 * kMm}, {380 * kMm, 180 * kMm}}),
        Circle(kKindFullCut, 1050 * kMm, 50 * kMm, 8 * kMm),
        Curve(kKindPen, {{600 * kMm, 500 * kMm}, {650 * kMm, 520 * kMm}}),
        Curve(kKindHalfCut, {{700 * kMm, 300 * kMm}, {800 * kMm, 300 * kMm}, {800 * kMm, 400 * kMm}}),
    };
    page.CalcBoundingBox();
    return page;
}

PrepareInputs Inputs(CutPlanSettings plan)
{
    PrepareInputs inputs;
    inputs.plan = plan;
    return inputs;
}

std::vector<PlotPoint> PointList(const COnePage& page, const PrepareInputs& inputs)
{
    COnePage work;
    const CurveOrder order = ReadyToSend(page, inputs, Machine(), work);
    std::vector<PlotPoint> points;
    FlattenPage(work, Machine(), points, order);
    return points;
}

struct Stroke {
    char tool = 'M';
    std::vector<Point> points;
};

// The strokes of a point list: each move with the points after it.
std::vector<Stroke> StrokesOf(const std::vector<PlotPoint>& points)
{
    std::vector<Stroke> strokes;
    for (const PlotPoint& p : points) {
        if (p.tag == 'M')
            strokes.emplace_back();
        else
            strokes.back().tool = p.tag;
        strokes.back().points.push_back({p.x, p.y});
    }
    return strokes;
}

double ToPath(Point p, const std::vector<Point>& path)
{
    double best = INFINITY;
    for (size_t i = 1; i < path.size(); ++i) {
        const double dx = Diff(path[i].x, path[i - 1].x);
        const double dy = Diff(path[i].y, path[i - 1].y);
        const double squared = dx * dx + dy * dy;
        const double u = squared > 0
            ? std::clamp((Diff(p.x, path[i - 1].x) * dx + Diff(p.y, path[i - 1].y) * dy) / squared, 0.0, 1.0)
            : 0.0;
        best = std::min(best, std::hypot(path[i - 1].x + u * dx - p.x, path[i - 1].y + u * dy - p.y));
    }
    return best;
}

bool HasSharpTurn(const std::vector<Point>& p)
{
    for (size_t i = 2; i < p.size(); ++i)
        if (std::fabs(FoldTurn(SegmentAngle(p[i - 1], p[i]) - SegmentAngle(p[i - 2], p[i - 1]))) > 45.0 * kPi / 180.0)
            return true;
    return false;
}

// The planned stroke is the prepared one, or the prepared one backwards where its direction does
// not matter, with points left out only within the tolerance, its ends kept.
bool SameStroke(const Stroke& prepared, const Stroke& planned, double tolerance)
{
    if (prepared.tool != planned.tool)
        return false;
    for (const bool backwards : {false, true}) {
        std::vector<Point> p = prepared.points;
        if (backwards) {
            if (prepared.tool != 'P' && HasSharpTurn(p))
                continue;
            std::reverse(p.begin(), p.end());
        }
        if (!(p.front() == planned.points.front()) || !(p.back() == planned.points.back()))
            continue;
        if (tolerance == 0.0) {
            if (p == planned.points)
                return true;
            continue;
        }
        const bool within =
            std::all_of(p.begin(), p.end(), [&](Point q) { return ToPath(q, planned.points) <= tolerance + 1e-9; });
        // Only the stroke's own points, in its order.
        size_t at = 0;
        for (const Point q : planned.points)
            while (at < p.size() && !(p[at++] == q)) {
            }
        if (within && at <= p.size() && p[at - 1] == planned.points.back())
            return true;
    }
    return false;
}

// A point inside a closed stroke, by the even-odd rule.
bool Inside(Point p, const std::vector<Point>& polygon)
{
    bool in = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point a = polygon[i];
        const Point b = polygon[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < Diff(b.x, a.x) * Diff(p.y, a.y) / Diff(b.y, a.y) + a.x)
            in = !in;
    }
    return in;
}

double Area(const std::vector<Point>& p)
{
    double twice = 0.0;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        twice += Diff(p[j].x, 0) * p[i].y - Diff(p[i].x, 0) * p[j].y;
    return std::fabs(twice) / 2;
}

bool Closed(const Stroke& s)
{
    return s.tool == 'F' && s.points.size() >= 4 && Distance(s.points.front(), s.points.back()) <= 60;
}

const CutPlanSettings kPlans[] = {
    {1, kGroupByTool, 0}, {1, kGroupByPiece, 0}, {1, kGroupFaster, 0},  {0, kGroupByPiece, 0},
    {0, kGroupFaster, 0}, {1, kGroupFaster, 25}, {0, kGroupByTool, 50},
};

} // namespace

// Every prepared stroke goes out once, in any order, as prepared or, where its direction does not
// matter, backwards; with a tolerance, within it.
TEST(CutPlan, PlannedListCutsTheSameStrokes)
{
    const COnePage page = NestedPage();
    const std::vector<Stroke> prepared = StrokesOf(PointList(page, {}));
    ASSERT_EQ(prepared.size(), page.m_Curves.size());
    for (const CutPlanSettings& plan : kPlans) {
        SCOPED_TRACE(testing::Message() << "Order " << plan.Order << " Grouping " << plan.Grouping << " Simplify "
                                        << plan.Simplify);
        const std::vector<Stroke> planned = StrokesOf(PointList(page, Inputs(plan)));
        ASSERT_EQ(planned.size(), prepared.size());
        std::vector<bool> matched(prepared.size(), false);
        for (const Stroke& s : planned) {
            size_t k = 0;
            while (k < prepared.size() && (matched[k] || !SameStroke(prepared[k], s, plan.Simplify * 0.04)))
                ++k;
            ASSERT_LT(k, prepared.size()) << "a planned stroke the preparation did not make";
            matched[k] = true;
        }
    }
}

// Nothing is cut free before what lies inside it, whatever the file's order; the order of today
// stays today's when only the points are simplified.
TEST(CutPlan, InnerStrokesComeBeforeTheirOutline)
{
    const COnePage page = NestedPage();
    for (const CutPlanSettings& plan : kPlans) {
        if (plan.Order == 0 && plan.Grouping == kGroupByTool)
            continue;
        SCOPED_TRACE(testing::Message() << "Order " << plan.Order << " Grouping " << plan.Grouping);
        const std::vector<Stroke> strokes = StrokesOf(PointList(page, Inputs(plan)));
        for (size_t c = 0; c < strokes.size(); ++c) {
            if (!Closed(strokes[c]))
                continue;
            for (size_t s = 0; s < strokes.size(); ++s) {
                const std::vector<Point>& p = strokes[s].points;
                const int inside = Inside(p.front(), strokes[c].points) + Inside(p[p.size() / 2], strokes[c].points) +
                    Inside(p.back(), strokes[c].points);
                if (s != c && inside >= 2 &&
                    (!Closed(strokes[s]) || Area(strokes[s].points) < Area(strokes[c].points))) {
                    EXPECT_LT(s, c) << "stroke " << s << " inside closed cut " << c;
                }
            }
        }
    }
    const std::vector<PlotPoint> today = PointList(page, {});
    const std::vector<Stroke> simplified = StrokesOf(PointList(page, Inputs({0, kGroupByTool, 50})));
    const std::vector<Stroke> prepared = StrokesOf(today);
    for (size_t k = 0; k < prepared.size(); ++k)
        EXPECT_TRUE(SameStroke(prepared[k], simplified[k], 2.0)) << k;
}

// The same page planned twice, from scratch, gives the same plan; the head travels less than in
// the file's order, and "whichever is faster" is the faster of the two groupings.
TEST(CutPlan, SamePlanEveryTimeAndLessTravel)
{
    COnePage work;
    PrepareWorkPage(work = NestedPage(), {});
    plan::SimplifyPage(work, {});
    const plan::CutOrder today = plan::MakeCutOrder(work, Inputs({}), Machine());
    double byTool = 0.0;
    double byPiece = 0.0;
    for (const int32_t grouping : {kGroupByTool, kGroupByPiece, kGroupFaster}) {
        const plan::CutOrder first = plan::MakeCutOrder(work, Inputs({1, grouping, 0}), Machine());
        const plan::CutOrder second = plan::MakeCutOrder(work, Inputs({1, grouping, 0}), Machine());
        ASSERT_EQ(first.steps.size(), second.steps.size());
        for (size_t k = 0; k < first.steps.size(); ++k) {
            EXPECT_EQ(first.steps[k].curve, second.steps[k].curve);
            EXPECT_EQ(first.steps[k].reversed, second.steps[k].reversed);
        }
        EXPECT_LT(first.travelSeconds, today.travelSeconds);
        if (grouping == kGroupByTool) {
            byTool = first.travelSeconds;
        } else if (grouping == kGroupByPiece) {
            byPiece = first.travelSeconds;
        } else {
            EXPECT_EQ(first.travelSeconds, std::min(byTool, byPiece));
        }
    }
}

// An empty page sends nothing however it is planned; a page of one stroke sends it as prepared.
TEST(CutPlan, EmptyPageAndPageOfOneStroke)
{
    for (const CutPlanSettings& plan : kPlans) {
        EXPECT_TRUE(PointList(COnePage{}, Inputs(plan)).empty());
        COnePage one;
        one.m_Curves = {Rectangle(10 * kMm, 10 * kMm, 50 * kMm, 20 * kMm)};
        one.CalcBoundingBox();
        const std::vector<PlotPoint> planned = PointList(one, Inputs({plan.Order, plan.Grouping, 0}));
        const std::vector<PlotPoint> prepared = PointList(one, {});
        ASSERT_EQ(planned.size(), prepared.size());
        for (size_t k = 0; k < planned.size(); ++k)
            EXPECT_TRUE(planned[k].x == prepared[k].x && planned[k].y == prepared[k].y &&
                        planned[k].tag == prepared[k].tag);
    }
}
