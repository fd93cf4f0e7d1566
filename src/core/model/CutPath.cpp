#include "model/CutPath.h"

#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

namespace vantrel {

namespace {

constexpr double kHalfTurnDeg = 180.0;
constexpr double kFullTurnDeg = 360.0;

constexpr uint16_t kOutputPerMetreUnscaled = 10000;
constexpr uint8_t kSquarenessNone = 100;
constexpr double kSquarenessStepDeg = 0.01;

constexpr double kSmoothMinLength = 800.0;
constexpr double kChamferDistances[] = {250.0, 100.0, 40.0, 16.0};
constexpr double kChamferMinTurnDeg = 3.2;
constexpr double kChamferMaxTurnDeg = 12.0;
constexpr double kChamferReachFactor = 2.5;
// Below this distance a new point can truncate back onto its vertex, and the same bend would be
// chamfered without end; the smoothing passes use 16 and more.
constexpr double kChamferMinDistance = std::numbers::sqrt2;

constexpr int32_t kLoopMinRadius = 5;
constexpr double kLoopMinSegment = 60.0;
constexpr double kLoopLongSegment = 160.0;
constexpr double kLoopDegreesPerPoint = 10.0;
constexpr double kLoopPointsRoundUp = 0.9;

constexpr double kSharpTurnDeg = 45.0;
constexpr double kExtendMinLength = 400.0;

// The quick turn test settles only turns at least this far, in degrees, from a threshold: far
// more than the rules' own angle can differ from the true turn (atan2 rounding, and degrees
// taken with kPi instead of pi, together below 1e-9 degree).
constexpr double kTurnMarginDeg = 1e-6;

double TanDeg(double deg)
{
    return std::tan(deg * std::numbers::pi / kHalfTurnDeg);
}

constexpr double kSquaredSlack = 1.0 - 1e-9;

const double kTanChamferLow = TanDeg(kChamferMinTurnDeg - kTurnMarginDeg);
const double kTanChamferHigh = TanDeg(kChamferMaxTurnDeg + kTurnMarginDeg);
const double kTanSharpLow = TanDeg(kSharpTurnDeg - kTurnMarginDeg);

double Diff(int32_t a, int32_t b)
{
    return static_cast<double>(int64_t{a} - b);
}

double SegmentAngle(Point from, Point to)
{
    return std::atan2(Diff(to.y, from.y), Diff(to.x, from.x));
}

// The turn at b from a->b to b->c from the cross and dot products of the two segments. It
// settles, without the pair of atan2 calls the rules are written with, every turn that is not
// within kTurnMarginDeg of a threshold, which is most vertices of most paths. A zero-length
// segment settles nothing, since the rules give it the angle 0.
struct QuickTurn {
    double cross = 0.0;
    double dot = 0.0;
    double squared1 = 0.0; // squared lengths of the two segments, as Distance sums them
    double squared2 = 0.0;

    QuickTurn(Point a, Point b, Point c)
    {
        const double x1 = Diff(b.x, a.x);
        const double y1 = Diff(b.y, a.y);
        const double x2 = Diff(c.x, b.x);
        const double y2 = Diff(c.y, b.y);
        cross = x1 * y2 - y1 * x2;
        dot = x1 * x2 + y1 * y2;
        squared1 = x1 * x1 + y1 * y1;
        squared2 = x2 * x2 + y2 * y2;
    }

    // Certainly below the angle whose tangent is given. Written without short circuits: the
    // outcome is hard to predict vertex by vertex, and a missed branch costs more than the test.
    bool Below(double tanLimit) const
    {
        return (squared1 > 0) & (squared2 > 0) & (dot > 0) & (std::fabs(cross) < tanLimit * dot);
    }
    // Certainly above it.
    bool Above(double tanLimit) const
    {
        return (squared1 > 0) & (squared2 > 0) & ((dot <= 0) | (std::fabs(cross) > tanLimit * dot));
    }
    // Certainly not both segments longer than reach: sqrt rounds correctly, so a squared length
    // this far below reach squared cannot give a distance above reach.
    bool NotBothLonger(double reach) const
    {
        const double least = reach * reach * kSquaredSlack;
        return (squared1 <= least) | (squared2 <= least);
    }
};

struct Chamfer {
    Point before;
    Point after;
};

// The conditions of a chamfer are tried from the cheapest: the quick turn and the squared
// lengths, in one test for most vertices, then the distances and the exact turn.
std::optional<Chamfer> ChamferAt(Point a, Point b, Point c, double d)
{
    const double reach = kChamferReachFactor * d;
    const QuickTurn quick(a, b, c);
    if (quick.Below(kTanChamferLow) | quick.Above(kTanChamferHigh) | quick.NotBothLonger(reach))
        return std::nullopt;
    if (!(Distance(a, b) > reach) || !(Distance(b, c) > reach))
        return std::nullopt;
    const double theta1 = SegmentAngle(a, b);
    const double theta2 = SegmentAngle(b, c);
    double t = (theta2 - theta1) * kHalfTurnDeg / kPi;
    if (t > kHalfTurnDeg)
        t -= kFullTurnDeg;
    if (t < -kHalfTurnDeg)
        t += kFullTurnDeg;
    if (!(kChamferMinTurnDeg < std::fabs(t) && std::fabs(t) < kChamferMaxTurnDeg))
        return std::nullopt;
    return Chamfer{{TruncToInt(b.x - d * std::cos(theta1)), TruncToInt(b.y - d * std::sin(theta1))},
                   {TruncToInt(b.x + d * std::cos(theta2)), TruncToInt(b.y + d * std::sin(theta2))}};
}

struct CornerTurn {
    double incoming; // angle of the segment into the corner
    double turn;     // signed, within (-pi, pi]
    int points;      // points on the arc
};

std::optional<CornerTurn> LoopCorner(Point a, Point b, Point c)
{
    if (QuickTurn(a, b, c).Below(kTanSharpLow))
        return std::nullopt;
    const double d1 = Distance(a, b);
    const double d2 = Distance(b, c);
    if (d1 < kLoopMinSegment || d2 < kLoopMinSegment || (d1 < kLoopLongSegment && d2 < kLoopLongSegment))
        return std::nullopt;
    const double u = SegmentAngle(a, b);
    double v = SegmentAngle(b, c) - u;
    if (v > kPi)
        v -= kTwoPi;
    else if (v <= -kPi)
        v += kTwoPi;
    const double w = std::fabs(v) * kHalfTurnDeg / kPi;
    if (!(w > kSharpTurnDeg))
        return std::nullopt;
    return CornerTurn{u, v, static_cast<int>(w / kLoopDegreesPerPoint + kLoopPointsRoundUp)};
}

void AppendArc(Point corner, const CornerTurn& c, int32_t radius, std::vector<Point>& out)
{
    for (int k = 1; k <= c.points; ++k) {
        const double angle = c.incoming + k * c.turn / c.points;
        out.push_back({TruncToInt(corner.x + radius * std::cos(angle)),
                       TruncToInt(corner.y + radius * std::sin(angle))});
    }
}

bool IsSharpTurn(Point a, Point b, Point c)
{
    if (QuickTurn(a, b, c).Below(kTanSharpLow))
        return false;
    double g = SegmentAngle(b, c) - SegmentAngle(a, b);
    if (g > kPi)
        g -= kTwoPi;
    else if (g < -kPi)
        g += kTwoPi;
    return std::fabs(g) * kHalfTurnDeg / kPi > kSharpTurnDeg;
}

// Appends the curve to out, cut apart at its sharp turns into pieces in order. A new piece is
// scanned from its start as it stands after its overcut, so its first turn is measured from the
// moved start point.
void AppendPieces(CCurve&& curve, double overcut, std::vector<CCurve>& out)
{
    if (curve.m_nKind == kKindPen || curve.m_pPoints.size() < 3) {
        out.push_back(std::move(curve));
        return;
    }
    const std::vector<Point> source = std::move(curve.m_pPoints);
    const int kind = curve.m_nKind;
    size_t piece = out.size();
    out.push_back(std::move(curve));
    out[piece].m_pPoints.assign(source.begin(), source.begin() + 2);
    for (size_t j = 1; j + 1 < source.size(); ++j) {
        std::vector<Point>& points = out[piece].m_pPoints;
        const Point corner = points.back();
        const Point next = source[j + 1];
        if (!IsSharpTurn(points[points.size() - 2], corner, next)) {
            points.push_back(next);
            continue;
        }
        out[piece].ExtendEnd(overcut);
        CCurve rest;
        rest.m_nKind = kind;
        rest.m_pPoints = {corner, next};
        rest.ExtendStart(overcut);
        out.push_back(std::move(rest));
        piece = out.size() - 1;
    }
}

double ScaleFactor(uint16_t outputPerMetre)
{
    const uint16_t output = outputPerMetre == 0 ? kOutputPerMetreUnscaled : outputPerMetre;
    return static_cast<double>(kOutputPerMetreUnscaled) / output;
}

void ScaleAll(COnePage& page, double sx, double sy)
{
    for (CCurve& curve : page.m_Curves)
        curve.Scale(sx, sy);
}

void Smooth(COnePage& page)
{
    for (CCurve& curve : page.m_Curves) {
        curve.CalcLength();
        if (curve.m_dLength > kSmoothMinLength) {
            for (const double d : kChamferDistances)
                curve.ChamferPass(d);
        }
    }
}

// The shear width is the page's maximum x as copied from the source page: neither the margin
// nor the scaling updates it.
void Squareness(COnePage& page, uint8_t correction)
{
    if (page.m_Curves.empty() || correction == kSquarenessNone)
        return;
    const double angle = (kSquarenessNone - correction) * kSquarenessStepDeg * kPi / kHalfTurnDeg;
    for (CCurve& curve : page.m_Curves)
        curve.Shear(angle, page.m_nMaxX);
}

void SharpAngles(COnePage& page, int32_t cutUpAtSA, int32_t radius)
{
    if (cutUpAtSA != 0) {
        CutApartAtSharpAngles(page, radius);
        return;
    }
    for (CCurve& curve : page.m_Curves) {
        if (curve.m_nKind != kKindPen)
            curve.AddCornerLoops(radius);
    }
}

void ExtendAllEnds(COnePage& page, int32_t e)
{
    for (CCurve& curve : page.m_Curves) {
        if (curve.m_nKind != kKindPen)
            curve.ExtendEnds(e);
    }
}

} // namespace

// After a chamfer the next vertex examined is the new point after the bend, against the same
// following point; the result is built in a second buffer from the first chamfered vertex on.
void CCurve::ChamferPass(double d)
{
    if (!(d >= kChamferMinDistance))
        return;
    const std::vector<Point>& in = m_pPoints;
    const size_t n = in.size();
    size_t j = 1;
    while (j + 1 < n && !ChamferAt(in[j - 1], in[j], in[j + 1], d))
        ++j;
    if (j + 1 >= n)
        return;
    std::vector<Point> out;
    out.reserve(n + (n - j) / 4 + 2);
    out.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(j));
    for (; j + 1 < n; ++j) {
        Point vertex = in[j];
        while (const std::optional<Chamfer> c = ChamferAt(out.back(), vertex, in[j + 1], d)) {
            out.push_back(c->before);
            vertex = c->after;
        }
        out.push_back(vertex);
    }
    out.push_back(in[n - 1]);
    m_pPoints = std::move(out);
}

// After an arc the next vertex examined is the point that followed the corner, entered from the
// arc's last point; the arcs themselves are never examined.
void CCurve::AddCornerLoops(int32_t radius)
{
    const std::vector<Point>& in = m_pPoints;
    const size_t n = in.size();
    if (n <= 2 || radius < kLoopMinRadius)
        return;
    size_t j = 1;
    std::optional<CornerTurn> corner;
    while (j + 1 < n && !(corner = LoopCorner(in[j - 1], in[j], in[j + 1])))
        ++j;
    if (!corner)
        return;
    std::vector<Point> out;
    out.reserve(n + (n - j) / 2 + 2);
    out.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(j + 1));
    AppendArc(in[j], *corner, radius, out);
    for (++j; j + 1 < n; ++j) {
        const Point a = out.back();
        out.push_back(in[j]);
        if (const std::optional<CornerTurn> c = LoopCorner(a, in[j], in[j + 1]))
            AppendArc(in[j], *c, radius, out);
    }
    out.push_back(in[n - 1]);
    m_pPoints = std::move(out);
}

// From the first and last segments as they are before either end moves.
void CCurve::ExtendEnds(int32_t e)
{
    CalcLength();
    const size_t n = m_pPoints.size();
    if (m_dLength < kExtendMinLength || n < 2)
        return;
    Point& first = m_pPoints.front();
    Point& last = m_pPoints.back();
    const double start = SegmentAngle(first, m_pPoints[1]);
    const double end = SegmentAngle(m_pPoints[n - 2], last);
    first = {TruncToInt(first.x - e * std::cos(start)), TruncToInt(first.y - e * std::sin(start))};
    last = {TruncToInt(last.x + e * std::cos(end)), TruncToInt(last.y + e * std::sin(end))};
}

void CutApartAtSharpAngles(COnePage& page, double overcut)
{
    std::vector<CCurve> curves;
    curves.reserve(page.m_Curves.size());
    for (CCurve& curve : page.m_Curves)
        AppendPieces(std::move(curve), overcut, curves);
    page.m_Curves = std::move(curves);
}

void PrepareWorkPage(COnePage& workPage, const PrepareInputs& inputs)
{
    if (inputs.YStartPlotPos > 0)
        workPage.RaiseBy(SaturatingAdd(0, int64_t{inputs.YStartPlotPos} * kUnitsPerMm));
    ScaleAll(workPage, ScaleFactor(inputs.xOutputPerMetre), ScaleFactor(inputs.yOutputPerMetre));
    Smooth(workPage);
    Squareness(workPage, inputs.squareness);
    workPage.RemoveDegenerate();
    workPage.JoinCuts();
    SharpAngles(workPage, inputs.CutUpAtSA, inputs.SharpAngleCompensite);
    ExtendAllEnds(workPage, inputs.StartEndCompensite);
    workPage.CalcBoundingBox();
    workPage.CalcToolExtents();
}

} // namespace vantrel
