/*
 * Checks how a page's curves are turned into cutting paths by running one input through the
 * model's operations and through slow, literal versions kept in the anonymous namespace, then
 * asking for exact equality. RandomPath and RandomPage feed both sides from seeded generators, and
 * SCOPED_TRACE names the round, so a failing case can be run again. NaivePrepare strings the
 * literal steps together in the order PrepareWorkPage has to follow, since each step reads the
 * points the previous one left. The remaining tests pin single thresholds with small hand-worked
 * paths whose results are written out as integers.
 */
#include "model/CutPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <tuple>

using namespace vantrel;

namespace {

using Points = std::vector<Point>;

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Sets only the kind and the points. The box and length stay as CCurve constructs them, so an
// operation that needs them has to compute them itself.
CCurve MakeCurve(int kind, Points points)
{
    CCurve c;
    c.m_nKind = kind;
    c.m_pPoints = std::move(points);
    return c;
}

// maxX goes straight into the page's right edge without being measured from the curves. The
// squareness cases depend on this, because the shear reads that stored value as the page width.
COnePage MakePage(std::vector<CCurve> curves, int32_t maxX = 0)
{
    COnePage page;
    page.m_Curves = std::move(curves);
    page.m_nMaxX = maxX;
    return page;
}

// Copies every curve's points in page order, so a single comparison checks the number of curves,
// their order and their points together.
std::vector<Points> PointLists(const COnePage& page)
{
    std::vector<Points> lists;
    for (const CCurve& c : page.m_Curves)
        lists.push_back(c.m_pPoints);
    return lists;
}

// std::tie holds references, so the curve must outlive the comparison. Box, direction and length
// are included along with the points, so a cached value left stale by one side also fails the
// test.
auto Fields(const CCurve& c)
{
    return std::tie(c.m_pPoints, c.m_bSelected, c.m_nKind, c.m_nMinX, c.m_nMaxX, c.m_nMinY, c.m_nMaxY,
                    c.m_nDirection, c.m_dLength);
}

auto Fields(const COnePage& p)
{
    return std::tie(p.m_nMaxX, p.m_nMinX, p.m_nMaxY, p.m_nMinY, p.m_nPenMaxX, p.m_nPenMaxY, p.m_nCutMaxX,
                    p.m_nCutMaxY);
}

// No margin, no scaling, square machine, loops and lengthened ends of 20.
PrepareInputs Neutral()
{
    // Only the margin is overridden. Everything else comes from the defaults of PrepareInputs, so
    // changing a default there shifts the numbers expected by each test that starts from here.
    PrepareInputs in;
    in.YStartPlotPos = 0;
    return in;
}

// Converts to double before subtracting, because the difference of two int32 coordinates may not
// fit: 2000000000 - (-2000000000) is 4000000000. Two equal points give atan2(0, 0) = 0, so a
// repeated point counts as heading right.
double Angle(Point from, Point to)
{
    return std::atan2(double(to.y) - from.y, double(to.x) - from.x);
}

// The rules done literally, inserting and removing in place, for comparison with the real
// operations on many curves.

void NaiveChamferPass(Points& p, double d)
{
    // The last vertex with a neighbour on both sides. It is signed so that an empty or one-point
    // path gives a negative bound and returns, where an unsigned size would wrap round.
    long bound = long(p.size()) - 2;
    if (bound <= 0)
        return;
    for (long i = 1; i <= bound; ++i) {
        // Copies, not references: p[i] is overwritten below and the insertion may move the
        // storage, yet both new points must be measured from the old corner.
        const Point a = p[i - 1], b = p[i], c = p[i + 1];
        const double t1 = Angle(a, b), t2 = Angle(b, c);
        double t = (t2 - t1) * 180 / kPi;
        if (t > 180)
            t -= 360;
        if (t < -180)
            t += 360;
        // Both limits on the turn are strict, and each segment must be longer than 2.5 d, which is
        // 625 for d = 250. The two new points lie at most about 2 d apart, so the vertex visited
        // next, the second of them, cannot be chamfered again in the same pass.
        if (3.2 < std::fabs(t) && std::fabs(t) < 12 && Distance(a, b) > 2.5 * d && Distance(b, c) > 2.5 * d) {
            p[i] = {TruncToInt(b.x - d * std::cos(t1)), TruncToInt(b.y - d * std::sin(t1))};
            p.insert(p.begin() + i + 1, {TruncToInt(b.x + d * std::cos(t2)), TruncToInt(b.y + d * std::sin(t2))});
            // The path has grown by one point, so the bound moves with it; otherwise the last
            // vertex would go unexamined.
            ++bound;
        }
    }
}

void NaiveAddCornerLoops(Points& p, int32_t r)
{
    if (p.size() <= 2 || r < 5)
        return;
    for (size_t a = 0; a + 2 < p.size(); ++a) {
        const Point pa = p[a], b = p[a + 1], c = p[a + 2];
        const double d1 = Distance(pa, b), d2 = Distance(b, c);
        // Each segment needs at least 60 units and one of them at least 160. Lengths 100 and 100
        // get no loop, nor do 1000 and 59, while 1000 and 60 pass.
        if (d1 < 60 || d2 < 60 || (d1 < 160 && d2 < 160))
            continue;
        const double u = Angle(pa, b);
        double v = Angle(b, c) - u;
        if (v > kPi)
            v -= kTwoPi;
        else if (v <= -kPi)
            v += kTwoPi;
        const double w = std::fabs(v) * 180 / kPi;
        if (!(w > 45))
            continue;
        // One point for roughly every 10 degrees of turn. For 90 degrees, 9 + 0.9 truncates to 9
        // steps of 10 degrees; just above 45 degrees, 4.5 + 0.9 gives 5 steps of 9.
        const int m = int(w / 10 + 0.9);
        for (int k = 1; k <= m; ++k) {
            // The swing starts from the incoming direction u and ends at k = m with u + v, the
            // outgoing direction. The last point therefore lies on the next segment, r past the
            // corner.
            const Point q = {TruncToInt(b.x + r * std::cos(u + k * v / m)), TruncToInt(b.y + r * std::sin(u + k * v / m))};
            p.insert(p.begin() + static_cast<std::ptrdiff_t>(a + 1 + k), q);
        }
        // Together with the loop's own increment this makes the last loop point the start of the
        // next triple. The loop's small turns are skipped, and the next segment is measured from
        // that point instead of from the corner.
        a += m;
    }
}

// Whether the literal rule's turn at q[k] is exempt as a short step, judged on the points q as the
// page gave them (a piece's first point may have moved since).
bool NaiveShortStepExempt(const Points& q, size_t k, double& acrossTurn)
{
    const auto isShort = [&](size_t s) { return Distance(q[s], q[s + 1]) < 8; };
    const bool in = isShort(k - 1), out = isShort(k);
    if (in && out)
        return true; // both segments under 0.2 mm: no corner
    if (!in && !out)
        return false;
    // Exactly one of the two segments is short here. The run grows outward from it in both
    // directions until a long segment or an end of the curve stops it.
    size_t first = out ? k : k - 1, last = first;
    double length = Distance(q[first], q[first + 1]);
    while (first > 0 && isShort(first - 1)) {
        --first;
        length += Distance(q[first], q[first + 1]);
    }
    while (last + 2 < q.size() && isShort(last + 1)) {
        ++last;
        length += Distance(q[last], q[last + 1]);
    }
    // The exemption needs a long segment on each side and a run shorter than 8 in total. In (0,0),
    // (1000,0), (1000,2) the run reaches the curve's end, so its right angle is judged as an
    // ordinary corner.
    if (first == 0 || last + 2 >= q.size() || !(length < 8))
        return false;
    // A glitch between two long segments: one turn across it, at its first point.
    acrossTurn = out ? Angle(q[last + 1], q[last + 2]) - Angle(q[k - 1], q[k]) : 0;
    return true;
}

void NaiveCutApart(std::vector<CCurve>& curves, double r)
{
    // Each curve's points as the page gave them, and where in them the curve (or piece) begins.
    std::vector<std::pair<Points, size_t>> own;
    for (const CCurve& c : curves)
        own.push_back({c.m_pPoints, 0});
    // The size is read again on each round, so a piece inserted at i + 1 is visited next and may
    // itself be cut further.
    for (size_t i = 0; i < curves.size(); ++i) {
        if (curves[i].m_nKind == 1 || curves[i].m_pPoints.size() < 3)
            continue;
        const size_t n = curves[i].m_pPoints.size();
        for (size_t a = 0; a + 3 <= n; ++a) {
            const Points& p = curves[i].m_pPoints;
            double g = Angle(p[a + 1], p[a + 2]) - Angle(p[a], p[a + 1]);
            // Zero stands for no turn. The helper leaves it alone when both segments are short, so
            // assigning it to g below makes such a vertex cut nothing.
            double across = 0;
            if (NaiveShortStepExempt(own[i].first, own[i].second + a + 1, across))
                g = across;
            // Exactly minus a half turn stays negative here, unlike in the corner loops. Only the
            // size of g is compared, so the sign makes no difference.
            if (g > kPi)
                g -= kTwoPi;
            else if (g < -kPi)
                g += kTwoPi;
            if (!(std::fabs(g) * 180 / kPi > 45))
                continue;
            CCurve piece;
            piece.m_nKind = curves[i].m_nKind;
            // The tail is copied before the curve is shortened. Both parts keep the corner point,
            // as the piece's first point and the curve's last, and each is then lengthened past it
            // by r.
            piece.m_pPoints.assign(p.begin() + static_cast<std::ptrdiff_t>(a + 1), p.end());
            own.insert(own.begin() + static_cast<std::ptrdiff_t>(i + 1), {own[i].first, own[i].second + a + 1});
            curves[i].m_pPoints.resize(a + 2);
            curves.insert(curves.begin() + static_cast<std::ptrdiff_t>(i + 1), std::move(piece));
            curves[i].ExtendEnd(r);
            curves[i + 1].ExtendStart(r);
            // The insertion may have moved the curves, so p must not be used again. Leaving the
            // loop ends its life, and the rest of the path is handled as curve i + 1.
            break;
        }
    }
}

void NaiveExtendEnds(CCurve& c, int32_t e)
{
    // The length is measured afresh because earlier steps may have moved points. It is also the
    // value compared afterwards, so the stored length is the one from before the ends move.
    c.CalcLength();
    Points& p = c.m_pPoints;
    if (c.m_dLength < 400 || p.size() < 2)
        return;
    // Both directions are taken before either end moves. In a two-point curve the ends share one
    // segment, and a truncated front point could tilt the direction used for the back.
    const double s = Angle(p[0], p[1]), t = Angle(p[p.size() - 2], p.back());
    p.front() = {TruncToInt(p.front().x - e * std::cos(s)), TruncToInt(p.front().y - e * std::sin(s))};
    p.back() = {TruncToInt(p.back().x + e * std::cos(t)), TruncToInt(p.back().y + e * std::sin(t))};
}

void NaivePrepare(COnePage& page, const PrepareInputs& in)
{
    // The margin is in millimetres at 40 units each, so 40 raises the page by 1600. Zero and
    // negative values leave it where it is.
    if (in.YStartPlotPos > 0)
        page.RaiseBy(in.YStartPlotPos * 40);
    // Zero is replaced by 10000, which keeps the division defined and leaves that axis unscaled.
    // With 10010 the factor is about 0.999, and x = 10000 becomes 9990.
    const double xOut = in.xOutputPerMetre ? in.xOutputPerMetre : 10000;
    const double yOut = in.yOutputPerMetre ? in.yOutputPerMetre : 10000;
    for (CCurve& c : page.m_Curves)
        c.Scale(10000 / xOut, 10000 / yOut);
    for (CCurve& c : page.m_Curves) {
        // Measured after scaling, so the limit of 800 applies to output lengths. The passes run
        // from coarse to fine, and points made by one pass can be chamfered again by a smaller
        // one.
        c.CalcLength();
        if (c.m_dLength > 800) {
            for (const double d : {250.0, 100.0, 40.0, 16.0})
                NaiveChamferPass(c.m_pPoints, d);
        }
    }
    if (!page.m_Curves.empty() && in.squareness != 100) {
        // Each step away from 100 is a hundredth of a degree, here in radians: 101 gives -0.01
        // degree and 97 gives 0.03. The page width passed along is the stored one, not remeasured
        // after scaling.
        const double a = (100 - in.squareness) * 0.01 * kPi / 180;
        for (CCurve& c : page.m_Curves)
            c.Shear(a, page.m_nMaxX);
    }
    page.RemoveDegenerate();
    // Joining comes before any corner work, so that a sharp joint between two cuts becomes an
    // inner vertex and gets its loop or its split.
    page.JoinCuts();
    if (in.CutUpAtSA != 0) {
        NaiveCutApart(page.m_Curves, in.SharpAngleCompensite);
    } else {
        for (CCurve& c : page.m_Curves) {
            if (c.m_nKind != 1)
                NaiveAddCornerLoops(c.m_pPoints, in.SharpAngleCompensite);
        }
    }
    // Runs after the corners are done, so pieces made by cutting apart are lengthened here too, on
    // top of their overcut.
    for (CCurve& c : page.m_Curves) {
        if (c.m_nKind != 1)
            NaiveExtendEnds(c, in.StartEndCompensite);
    }
    // The boxes come last because loops, overcuts and lengthened ends can all reach beyond the
    // original drawing.
    page.CalcBoundingBox();
    page.CalcToolExtents();
}

// A path of gentle bends, straight runs and sharp corners, with turns that sit right at the
// thresholds (on long segments, so that integer points carry them finely), repeated points,
// short steps, and now and then a closing point. Far out, the coordinates run into the int32
// limits and saturate.
Points RandomPath(std::mt19937& rng, bool farOut)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto pick = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    // 2.2e9 lies a little beyond the int32 range of about 2.147e9, so some paths already start on
    // the limit.
    const double limit = farOut ? 2.2e9 : 2e4;
    Point at = {TruncToInt(pick(-limit, limit)), TruncToInt(pick(-limit, limit))};
    Points p = {at};
    double heading = pick(0, 2 * kPi);
    const int count = int(pick(2, 40));
    for (int i = 1; i < count; ++i) {
        const double kind = unit(rng);
        const double sign = unit(rng) < 0.5 ? -1 : 1;
        double length = unit(rng) < 0.3 ? pick(1, 80) : pick(80, 4000);
        if (kind < 0.45) {
            heading += sign * pick(2, 14) * kPi / 180;
        } else if (kind < 0.6) {
            heading += sign * pick(0, 3.3) * kPi / 180;
        } else if (kind < 0.75) {
            heading += sign * pick(40, 180) * kPi / 180;
        } else if (kind < 0.85) {
            const double thresholds[] = {3.2, 12, 45};
            heading += sign * (thresholds[int(pick(0, 3))] + pick(-1e-3, 1e-3)) * kPi / 180;
            // At a million units or more, moving an end by one unit turns a segment by less than
            // 0.0001 degree, well under the 0.001 degree spread around the threshold.
            length = pick(1e6, 1e8);
        } else if (kind < 0.92) {
            // Repeats the current point and keeps the heading, so the operations meet segments of
            // zero length.
            p.push_back(at);
            continue;
        }
        if (farOut)
            length *= 1e5;
        at = {TruncToInt(at.x + length * std::cos(heading)), TruncToInt(at.y + length * std::sin(heading))};
        p.push_back(at);
    }
    if (unit(rng) < 0.25)
        p.push_back(p.front());
    return p;
}

COnePage RandomPage(std::mt19937& rng, bool farOut)
{
    COnePage page;
    const int kinds[] = {kKindPen, kKindHalfCut, kKindFullCut};
    // Counts down from 0 to 5 inclusive, so a page holds one to six curves.
    for (int i = int(rng() % 6); i >= 0; --i) {
        CCurve c = MakeCurve(kinds[rng() % 3], RandomPath(rng, farOut));
        // Now and then a curve that continues the one before it, to be joined.
        if (!page.m_Curves.empty() && rng() % 4 == 0) {
            // Joining needs more than touching ends, so the kind is copied as well as the last
            // point.
            c.m_nKind = page.m_Curves.back().m_nKind;
            c.m_pPoints.front() = page.m_Curves.back().m_pPoints.back();
        }
        page.m_Curves.push_back(std::move(c));
    }
    // Gives the page a real right edge, which the squareness variants read as the width.
    page.CalcBoundingBox();
    return page;
}

constexpr int kRandomRounds = 3000;

} // namespace

TEST(CutPath, ChamferPassMatchesTheLiteralRule)
{
    std::mt19937 rng(11);
    for (int round = 0; round < kRandomRounds; ++round) {
        SCOPED_TRACE(round);
        Points naive = RandomPath(rng, round % 10 == 0);
        CCurve real = MakeCurve(kKindFullCut, naive);
        // The path is carried from one pass to the next on both sides and compared after each, so
        // a failure names the first d at which they part.
        for (const double d : {250.0, 100.0, 40.0, 16.0}) {
            NaiveChamferPass(naive, d);
            real.ChamferPass(d);
            ASSERT_EQ(real.m_pPoints, naive) << "d = " << d;
        }
    }
}

TEST(CutPath, AddCornerLoopsMatchesTheLiteralRule)
{
    std::mt19937 rng(12);
    // 4 is just below the smallest radius that makes a loop and 5 is that radius. kMax drives the
    // loop points towards the int32 limits.
    const int32_t radii[] = {4, 5, 20, 300, kMax};
    for (int round = 0; round < kRandomRounds; ++round) {
        SCOPED_TRACE(round);
        Points naive = RandomPath(rng, round % 10 == 0);
        const int32_t r = radii[round % 5];
        CCurve real = MakeCurve(kKindFullCut, naive);
        NaiveAddCornerLoops(naive, r);
        real.AddCornerLoops(r);
        ASSERT_EQ(real.m_pPoints, naive) << "r = " << r;
    }
}

TEST(CutPath, CutApartMatchesTheLiteralRule)
{
    std::mt19937 rng(13);
    // Zero leaves the pieces meeting at the corner, and 3e9 is larger than int32 can hold, so the
    // lengthened ends must saturate.
    const double overcuts[] = {0, 20, 500, 3e9};
    for (int round = 0; round < kRandomRounds / 4; ++round) {
        SCOPED_TRACE(round);
        const COnePage source = RandomPage(rng, round % 10 == 0);
        const double r = overcuts[round % 4];
        COnePage real = source;
        std::vector<CCurve> naive = source.m_Curves;
        NaiveCutApart(naive, r);
        CutApartAtSharpAngles(real, r);
        // Asserted before the loop, since the index runs over the naive list and would leave the
        // other one if that were shorter.
        ASSERT_EQ(real.m_Curves.size(), naive.size());
        for (size_t i = 0; i < naive.size(); ++i)
            ASSERT_EQ(Fields(real.m_Curves[i]), Fields(naive[i])) << "curve " << i;
    }
}

TEST(CutPath, PrepareWorkPageRunsTheStepsInOrder)
{
    std::mt19937 rng(14);
    // Fields not named keep their defaults. The variants cover both corner treatments, a negative
    // margin, an output value of 0 and squareness on both sides of 100; 255 shears by 1.55
    // degrees.
    const PrepareInputs variants[] = {
        {},
        {.YStartPlotPos = 0, .CutUpAtSA = 1, .xOutputPerMetre = 10010, .yOutputPerMetre = 9990, .squareness = 101},
        {.YStartPlotPos = -3, .SharpAngleCompensite = 300, .StartEndCompensite = 0, .squareness = 97},
        {.CutUpAtSA = 1, .SharpAngleCompensite = 0, .xOutputPerMetre = 0, .yOutputPerMetre = 20000, .squareness = 255},
    };
    for (int round = 0; round < kRandomRounds / 4; ++round) {
        SCOPED_TRACE(round);
        const COnePage source = RandomPage(rng, false);
        const PrepareInputs& in = variants[round % 4];
        COnePage real = source;
        COnePage naive = source;
        PrepareWorkPage(real, in);
        NaivePrepare(naive, in);
        ASSERT_EQ(real.m_Curves.size(), naive.m_Curves.size());
        for (size_t i = 0; i < naive.m_Curves.size(); ++i)
            ASSERT_EQ(Fields(real.m_Curves[i]), Fields(naive.m_Curves[i])) << "curve " << i;
        ASSERT_EQ(Fields(real), Fields(naive));
    }
}

// The smoothing passes carry from one to the next the vertices left to examine, so a chamfer
// must reopen its neighbours for the later passes; corner loops and lengthened ends share one
// walk for curves without a corner to loop. One curve per page, many pages.
TEST(CutPath, CurveByCurveStepsMatchTheLiteralRules)
{
    std::mt19937 rng(15);
    const int kinds[] = {kKindPen, kKindHalfCut, kKindFullCut};
    for (int round = 0; round < kRandomRounds; ++round) {
        SCOPED_TRACE(round);
        const COnePage source = MakePage({MakeCurve(kinds[round % 3], RandomPath(rng, round % 10 == 0))});
        COnePage real = source;
        COnePage naive = source;
        PrepareWorkPage(real, Neutral());
        NaivePrepare(naive, Neutral());
        ASSERT_EQ(real.m_Curves.size(), naive.m_Curves.size());
        // A path made only of repeated points is dropped as degenerate, which leaves nothing to
        // compare.
        if (!naive.m_Curves.empty()) {
            ASSERT_EQ(Fields(real.m_Curves[0]), Fields(naive.m_Curves[0]));
        }
    }
}

TEST(CutPath, MarginScalingAndSquareness)
{
    struct Case {
        const char* what;
        PrepareInputs in;
        Points out; // of the pen line (0,5)-(10000,5) on a page whose copied box ends at x = 10000
    };
    const Case cases[] = {
        {"nothing", Neutral(), {{0, 5}, {10000, 5}}},
        {"margin 40 mm", {.YStartPlotPos = 40}, {{0, 1605}, {10000, 1605}}},
        {"no margin below 0", {.YStartPlotPos = -1}, {{0, 5}, {10000, 5}}},
        {"x truncated", {.YStartPlotPos = 0, .xOutputPerMetre = 10010}, {{0, 5}, {9990, 5}}},
        {"0 counts as 10000", {.YStartPlotPos = 0, .xOutputPerMetre = 0, .yOutputPerMetre = 0}, {{0, 5}, {10000, 5}}},
        {"y halved", {.YStartPlotPos = 0, .yOutputPerMetre = 20000}, {{0, 2}, {10000, 2}}},
        // tan(0.01 degree) * 10000 = 1.75: the left edge rises by 2, the point at the width stays.
        {"squareness 101", {.YStartPlotPos = 0, .squareness = 101}, {{0, 7}, {10000, 5}}},
        {"squareness 99", {.YStartPlotPos = 0, .squareness = 99}, {{0, 5}, {10000, 7}}},
        // The width is the copied 10000, not the scaled 5000: the point now at 5000 rises by 1.
        {"width before scaling", {.YStartPlotPos = 0, .xOutputPerMetre = 20000, .squareness = 101}, {{0, 7}, {5000, 6}}},
    };
    for (const Case& c : cases) {
        // A two-point pen line has no vertex to smooth, and the pen kind gets neither loops nor
        // longer ends. Only margin, scaling and shear can therefore move these points.
        COnePage page = MakePage({MakeCurve(kKindPen, {{0, 5}, {10000, 5}})}, 10000);
        PrepareWorkPage(page, c.in);
        EXPECT_EQ(PointLists(page), std::vector<Points>{c.out}) << c.what;
    }
}

TEST(CutPath, SmoothingChamfersGentleBendsOfLongCurvesOnly)
{
    // A 5 degree bend: (1397, 61) lies 700 from (700, 0) at 5 degrees.
    CCurve bend = MakeCurve(kKindPen, {{0, 0}, {700, 0}, {1397, 61}});
    // The corner (700, 0) gives way to a point 250 before it, (450, 0), and one 250 after it at 5
    // degrees: 700 + 249.04 and 21.8, truncated to (949, 21).
    bend.ChamferPass(250);
    EXPECT_EQ(bend.m_pPoints, (Points{{0, 0}, {450, 0}, {949, 21}, {1397, 61}}));
    CCurve shorter = MakeCurve(kKindPen, {{0, 0}, {600, 0}, {1198, 52}});
    shorter.ChamferPass(250);
    EXPECT_EQ(shorter.m_pPoints.size(), 3u) << "segments of 600 are not above 625";
    // atan(146 / 685) is about 12.03 degrees, just past the upper limit, so the corner stays
    // although its segments are long enough.
    CCurve sharp = MakeCurve(kKindPen, {{0, 0}, {700, 0}, {1385, 146}}); // 12 degrees
    sharp.ChamferPass(250);
    EXPECT_EQ(sharp.m_pPoints.size(), 3u);

    // Segments of 399 (length 798) are left alone; of 401 the 100 pass takes them. An 11.4
    // degree bend between 699 and 101 (20, 99, 101) makes exactly 800: left alone, pen or knife.
    const struct {
        int kind;
        Points in;
        size_t points;
    } smooth[] = {
        {kKindPen, {{0, 0}, {399, 0}, {796, 35}}, 3},
        {kKindPen, {{0, 0}, {401, 0}, {800, 35}}, 4},
        {kKindPen, {{0, 0}, {699, 0}, {798, 20}}, 3},
        {kKindFullCut, {{0, 0}, {699, 0}, {798, 20}}, 3},
        {kKindFullCut, {{0, 0}, {700, 0}, {799, 20}}, 6},
    };
    // The last case passes 800 by about one unit. Its segment of 101 is too short for d = 100 but
    // not for 40, which adds a point; the pass at 16 then chamfers both new bends, giving 3 + 1 +
    // 2 = 6.
    for (const auto& s : smooth) {
        COnePage page = MakePage({MakeCurve(s.kind, s.in)});
        PrepareWorkPage(page, Neutral());
        EXPECT_EQ(page.m_Curves[0].m_pPoints.size(), s.points);
    }
}

TEST(CutPath, CornerLoopsSwingRoundSharpCorners)
{
    const Points square = {{0, 0}, {1000, 0}, {1000, 1000}};
    CCurve loop = MakeCurve(kKindFullCut, square);
    loop.AddCornerLoops(20);
    // Nine points at 10 degree steps on a radius of 20. The first is 1000 + 19.7 and 3.47,
    // truncated to (1019, 3). The third has y = 9 because 20 * sin(30 degrees) comes out just
    // under 10 in doubles.
    EXPECT_EQ(loop.m_pPoints, (Points{{0, 0}, {1000, 0}, {1019, 3}, {1018, 6}, {1017, 9}, {1015, 12}, {1012, 15},
                                      {1010, 17}, {1006, 18}, {1003, 19}, {1000, 20}, {1000, 1000}}));

    const struct {
        const char* what;
        Points in;
        int32_t r;
    } unchanged[] = {
        {"radius below 5", square, 4},
        {"segments of 100", {{0, 0}, {100, 0}, {100, 100}}, 20},
        {"one segment below 60", {{0, 0}, {1000, 0}, {1000, 59}}, 20},
        {"a turn of exactly 45 degrees", {{0, 0}, {1000, 0}, {2000, 1000}}, 20},
    };
    for (const auto& c : unchanged) {
        CCurve curve = MakeCurve(kKindFullCut, c.in);
        curve.AddCornerLoops(c.r);
        EXPECT_EQ(curve.m_pPoints, c.in) << c.what;
    }
}

// Every turn is folded by one rule, into (-half turn, half turn]. Exactly -kPi becomes +kPi, so a
// corner loop there turns counterclockwise; a reversal measures the library's pi, which lies just
// inside kPi, and keeps its sign: going right and back, the loop swings counterclockwise; going
// left and back, clockwise. Both bulge upward, on the side atan2's pi points to.
TEST(CutPath, TurnsFoldIntoOneHalfOpenRange)
{
    const struct {
        double turn, halfTurn, folded;
    } cases[] = {
        {-kPi, kPi, kPi},           {kPi, kPi, kPi},       {-M_PI, kPi, -M_PI}, {M_PI, kPi, M_PI},
        {kPi + 1, kPi, 1 - kPi},    {-kPi - 1, kPi, kPi - 1}, {0.5, kPi, 0.5},
        {-180, 180, 180},           {190, 180, -170},      {-190, 180, 170},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FoldTurn(c.turn, c.halfTurn), c.folded) << c.turn << " of half turn " << c.halfTurn;

    CCurve right = MakeCurve(kKindFullCut, {{0, 0}, {1000, 0}, {0, 0}});
    right.AddCornerLoops(20);
    CCurve left = MakeCurve(kKindFullCut, {{1000, 0}, {0, 0}, {1000, 0}});
    left.AddCornerLoops(20);
    ASSERT_GT(right.m_pPoints.size(), 5u);
    ASSERT_EQ(left.m_pPoints.size(), right.m_pPoints.size());
    // A reversal adds 18 loop points to the three given. Index 10 of 21 is the ninth of them, half
    // way round at 90 degrees, which puts it straight above the corner in both cases.
    const Point rightMiddle = right.m_pPoints[right.m_pPoints.size() / 2];
    const Point leftMiddle = left.m_pPoints[left.m_pPoints.size() / 2];
    EXPECT_GT(rightMiddle.y, 0);
    EXPECT_GT(leftMiddle.y, 0);
    EXPECT_GT(right.m_pPoints[2].x, 1000) << "right and back: first past the corner, then up";
    EXPECT_LT(left.m_pPoints[2].x, 0) << "left and back: first past the corner, then up";
}

TEST(CutPath, CutApartSquareCrossesAtEveryCorner)
{
    const Points square = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    COnePage split = MakePage({MakeCurve(kKindFullCut, square)});
    CutApartAtSharpAngles(split, 20);
    EXPECT_EQ(PointLists(split), (std::vector<Points>{{{0, 0}, {1020, 0}}, {{1000, -20}, {1000, 1020}}, {{1020, 1000}, {0, 1000}}}));

    COnePage page = MakePage({MakeCurve(kKindFullCut, square)});
    // Here the ends are lengthened by 20 after an overcut of 20. The inner corners therefore cross
    // by 40, while the two outer ends of the path move out by only 20.
    PrepareWorkPage(page, {.YStartPlotPos = 0, .CutUpAtSA = 1});
    EXPECT_EQ(PointLists(page),
              (std::vector<Points>{{{-20, 0}, {1040, 0}}, {{1000, -40}, {1000, 1040}}, {{1040, 1000}, {-20, 1000}}}));
    EXPECT_EQ(page.m_nMinX, -20);
    EXPECT_EQ(page.m_nCutMaxY, 1040);

    COnePage straight = MakePage({MakeCurve(kKindFullCut, {{0, 0}, {1000, 0}, {2000, 1000}})});
    CutApartAtSharpAngles(straight, 20);
    EXPECT_EQ(straight.m_Curves.size(), 1u) << "a turn of exactly 45 degrees";
}

// A curve flattened into steps of 1 to 3 units zigzags by its rounding: turns between such
// steps cut nothing. A real corner between segments of 0.2 mm and more still cuts, and so does
// one between a long segment and a short one.
TEST(CutPath, CutApartLeavesMicroZigzagsWhole)
{
    Points arc; // half a circle of radius 10 mm in steps of about one unit, repeats left out
    for (int i = 0; i <= 1200; ++i) {
        const double a = kPi * i / 1200;
        const Point p{static_cast<int32_t>(std::lround(400 * std::cos(a))), static_cast<int32_t>(std::lround(400 * std::sin(a)))};
        // A repeated point would make a step of zero length, whose direction atan2 reports as 0,
        // and the count below would then see turns the arc does not have.
        if (arc.empty() || arc.back() != p)
            arc.push_back(p);
    }
    size_t zigzags = 0;
    for (size_t i = 1; i + 1 < arc.size(); ++i) {
        // std::remainder folds the difference into plus or minus half a turn, so a step across the
        // jump of atan2 is not taken for a large turn.
        const double turn = std::remainder(std::atan2(arc[i + 1].y - arc[i].y, arc[i + 1].x - arc[i].x)
                                               - std::atan2(arc[i].y - arc[i - 1].y, arc[i].x - arc[i - 1].x),
                                           2 * kPi);
        zigzags += std::fabs(turn) > kPi / 4;
    }
    ASSERT_GT(zigzags, 10u) << "the fixture must zigzag as flattened curves do";
    COnePage flattened = MakePage({MakeCurve(kKindFullCut, arc)});
    CutApartAtSharpAngles(flattened, 20);
    EXPECT_EQ(flattened.m_Curves.size(), 1u);

    // Sides of exactly 8 are not short, so the first curve is cut twice. In the second the 7 unit
    // step starts the curve, so its corner counts. In the third both steps are short and it stays
    // whole. With an overcut of 0 the pieces simply share their corners.
    COnePage corners = MakePage({MakeCurve(kKindFullCut, {{0, 0}, {8, 0}, {8, 8}, {0, 8}}),
                                 MakeCurve(kKindFullCut, {{100, 0}, {107, 0}, {107, 1000}}),
                                 MakeCurve(kKindFullCut, {{200, 0}, {207, 0}, {207, 7}})});
    CutApartAtSharpAngles(corners, 0);
    EXPECT_EQ(PointLists(corners), (std::vector<Points>{{{0, 0}, {8, 0}}, {{8, 0}, {8, 8}}, {{8, 8}, {0, 8}},
                                                        {{100, 0}, {107, 0}}, {{107, 0}, {107, 1000}},
                                                        {{200, 0}, {207, 0}, {207, 7}}}));
}

// Which steps are short is judged on the curve's own points: after a genuine corner the next piece
// begins with its overcut, which once made its first short step long and cut every small turn
// after it. A run of short steps between two long segments (a glitch) counts as one turn.
TEST(CutPath, ShortStepsAreJudgedOnTheCurvesOwnPoints)
{
    const auto zigzag = [](Point from, Points& out) { // 40 turns of 2-unit steps, then a long diagonal
        for (int i = 0; i < 40; ++i) {
            // Steps go up first, then right. After a cut arriving from the left, the first step is
            // thus a true right angle, and the final diagonal leaves the last step at exactly 45
            // degrees, which does not cut.
            from = i % 2 == 0 ? Point{from.x, from.y + 2} : Point{from.x + 2, from.y};
            out.push_back(from);
        }
        out.push_back({from.x + 1000, from.y + 1000});
    };
    Points afterCorner = {{0, 0}, {1000, 0}};
    zigzag({1000, 0}, afterCorner);
    Points atStart = {{1000, 0}};
    zigzag({1000, 0}, atStart);
    const struct {
        const char* what;
        Points points;
        size_t pieces;
    } cases[] = {
        {"a corner, then a zigzag", afterCorner, 2},
        {"the zigzag alone", atStart, 1},
        {"a glitch in a straight cut", {{0, 0}, {1000, 0}, {1001, 2}, {1002, 0}, {2000, 0}}, 1},
        {"a glitch at a corner", {{0, 0}, {1000, 0}, {1000, 2}, {1000, 1000}}, 2},
        {"a short step at the end", {{0, 0}, {1000, 0}, {1000, 2}}, 2},
    };
    for (const auto& c : cases) {
        COnePage page = MakePage({MakeCurve(kKindFullCut, c.points)});
        CutApartAtSharpAngles(page, 20);
        EXPECT_EQ(page.m_Curves.size(), c.pieces) << c.what;
    }
    COnePage corner = MakePage({MakeCurve(kKindFullCut, {{0, 0}, {1000, 0}, {1000, 2}, {1000, 1000}})});
    CutApartAtSharpAngles(corner, 20);
    // The split falls on the glitch's first point. Only that point moves back by 20; the short
    // step to (1000, 2) remains in the second piece and causes no second cut.
    EXPECT_EQ(PointLists(corner), (std::vector<Points>{{{0, 0}, {1020, 0}}, {{1000, -20}, {1000, 2}, {1000, 1000}}}));
}

TEST(CutPath, CornersOfJoinedCurvesAreTreatedAndEndsLengthened)
{
    COnePage page = MakePage({MakeCurve(kKindFullCut, {{0, 0}, {1000, 0}}), MakeCurve(kKindFullCut, {{1000, 0}, {1000, 1000}}),
                              MakeCurve(kKindPen, {{0, 0}, {1000, 0}, {1000, 1000}})});
    PrepareWorkPage(page, Neutral());
    ASSERT_EQ(page.m_Curves.size(), 2u);
    const Points& cut = page.m_Curves[0].m_pPoints;
    // Joining gives three points and the loop adds nine. They sit at indexes 2 to 10, between the
    // corner and the lengthened end.
    ASSERT_EQ(cut.size(), 12u);
    EXPECT_EQ(cut.front(), (Point{-20, 0}));
    EXPECT_EQ(cut[2], (Point{1019, 3}));
    EXPECT_EQ(cut[10], (Point{1000, 20}));
    EXPECT_EQ(cut.back(), (Point{1000, 1020}));
    EXPECT_EQ(page.m_Curves[1].m_pPoints, (Points{{0, 0}, {1000, 0}, {1000, 1000}})) << "pen curves keep their corners and ends";
}

TEST(CutPath, EndsMoveOutOnlyFrom400Units)
{
    // The length is summed along the curve: 200 + 200 in the last case just reaches 400. That case
    // also comes back without its repeated first point, three points from four.
    const struct {
        Points in;
        Points out;
    } cases[] = {
        {{{0, 0}, {399, 0}}, {{0, 0}, {399, 0}}},
        {{{0, 0}, {400, 0}}, {{-20, 0}, {420, 0}}},
        {{{0, 0}, {0, 0}, {200, 0}, {200, 200}}, {{-20, 0}, {200, 0}, {200, 220}}},
    };
    for (const auto& c : cases) {
        CCurve curve = MakeCurve(kKindFullCut, c.in);
        curve.ExtendEnds(20);
        EXPECT_EQ(curve.m_pPoints, c.out);
    }
}

TEST(CutPath, DegenerateCurvesLeaveAnEmptyPage)
{
    // One curve has two equal points and the other a single point, so neither has any length to
    // draw.
    COnePage page = MakePage({MakeCurve(kKindFullCut, {{5, 5}, {5, 5}}), MakeCurve(kKindPen, {{3, 3}})});
    PrepareWorkPage(page, PrepareInputs{});
    EXPECT_TRUE(page.m_Curves.empty());
}

TEST(CutPath, ExtremeValuesSaturateInsteadOfOverflowing)
{
    COnePage page = MakePage({MakeCurve(kKindFullCut, {{-2000000000, 0}, {0, 1000000000}, {2000000000, -1000000000}}),
                              MakeCurve(kKindPen, {{1000000000, -1000000000}, {-1000000000, 1000000000}})},
                             kMax);
    // An x output of 1 scales by 10000, which takes 1000000000 far outside int32, and the margin,
    // the loop radius and the end length are at their largest. The two kinds differ, so the curves
    // are not joined and two remain.
    const PrepareInputs in = {.YStartPlotPos = kMax, .SharpAngleCompensite = kMax, .StartEndCompensite = kMax,
                              .xOutputPerMetre = 1, .yOutputPerMetre = 65535, .squareness = 0};
    PrepareWorkPage(page, in);
    ASSERT_EQ(page.m_Curves.size(), 2u);
    EXPECT_EQ(page.m_Curves[1].m_pPoints.front().x, kMax);
    EXPECT_LE(page.m_nMinX, page.m_nMaxX);
}
