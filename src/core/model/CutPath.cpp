#include "model/CutPath.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

namespace vantrel {

namespace {

constexpr double kHalfTurnDeg = 180.0;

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
// The points of an arc that turns half a circle.
constexpr size_t kLoopMostPoints = static_cast<size_t>(kHalfTurnDeg / kLoopDegreesPerPoint + kLoopPointsRoundUp);

// Segments shorter than this (0.2 mm) make no corner to cut apart: curves flattened into steps of
// a few units zigzag by their rounding, and a glitch of a few units interrupts a straight cut.
constexpr double kCutCornerMinSegment = 8.0;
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
const double kTanSharpLow = TanDeg(kSharpTurnDegrees - kTurnMarginDeg);

// The turn at b from a->b to b->c from the cross and dot products of the two segments. It
// settles, without the pair of atan2 calls the rules are written with, every turn that is not
// within kTurnMarginDeg of a threshold, which is most vertices of most paths. A zero-length
// segment settles nothing, since the rules give it the angle 0.
struct QuickTurn {
    double cross = 0.0;
    double dot = 0.0;
    double squared1 = 0.0; // squared lengths of the two segments, as Distance sums them
    double squared2 = 0.0;

    // A segment's components, exact in double.
    struct Segment {
        double x;
        double y;
        Segment(Point from, Point to) : x(Diff(to.x, from.x)), y(Diff(to.y, from.y)) {}
        double Squared() const { return x * x + y * y; }
    };

    QuickTurn(Segment in, Segment out)
        : cross(in.x * out.y - in.y * out.x), dot(in.x * out.x + in.y * out.y), squared1(in.Squared()),
          squared2(out.Squared())
    {
    }
    QuickTurn(Point a, Point b, Point c) : QuickTurn(Segment(a, b), Segment(b, c)) {}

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

// Whether the quick test settles the turn at b outside the band of chamfered bends. That holds
// for every distance, so a vertex settled once cannot be chamfered while its neighbours stay.
bool OutsideChamferBand(const QuickTurn& quick)
{
    return quick.Below(kTanChamferLow) | quick.Above(kTanChamferHigh);
}

// The chamfer at b, if the rules make one; settled tells whether the quick test alone said no.
struct ChamferLook {
    std::optional<Chamfer> chamfer;
    bool settled = false;
};

// The conditions are tried from the cheapest: the quick turn and the squared lengths, then the
// distances and the exact turn.
ChamferLook LookForChamfer(Point a, Point b, Point c, double d)
{
    const double reach = kChamferReachFactor * d;
    const QuickTurn quick(a, b, c);
    if (OutsideChamferBand(quick))
        return {std::nullopt, true};
    if (quick.NotBothLonger(reach) || !(Distance(a, b) > reach) || !(Distance(b, c) > reach))
        return {};
    const double theta1 = SegmentAngle(a, b);
    const double theta2 = SegmentAngle(b, c);
    const double t = FoldTurn((theta2 - theta1) * kHalfTurnDeg / kPi, kHalfTurnDeg);
    if (!(kChamferMinTurnDeg < std::fabs(t) && std::fabs(t) < kChamferMaxTurnDeg))
        return {};
    return {Chamfer{{TruncToInt(b.x - d * std::cos(theta1)), TruncToInt(b.y - d * std::sin(theta1))},
                    {TruncToInt(b.x + d * std::cos(theta2)), TruncToInt(b.y + d * std::sin(theta2))}}};
}

// The vertices whose turn the quick test leaves open: the only ones a chamfer pass can change
// while their neighbours stay as they are.
void FindChamferCandidates(const std::vector<Point>& points, std::vector<size_t>& open)
{
    open.clear();
    if (points.size() < 3)
        return;
    QuickTurn::Segment in(points[0], points[1]);
    for (size_t j = 1; j + 1 < points.size(); ++j) {
        const QuickTurn::Segment out(points[j], points[j + 1]);
        if (!OutsideChamferBand(QuickTurn(in, out)))
            open.push_back(j);
        in = out;
    }
}

// Adds a vertex of the result to those the next pass examines, once.
void Reopen(std::vector<size_t>& open, size_t vertex)
{
    if (vertex > 0 && (open.empty() || open.back() != vertex))
        open.push_back(vertex);
}

// One chamfer pass that examines only the vertices listed in open and the vertex after each
// chamfer: any other vertex keeps the neighbours with which its turn was settled outside the band.
// The result is built into out from the first chamfer on; false, with out untouched, when
// nothing changes. nextOpen gets the vertices of the result that are left open: those the quick
// test did not settle, each new point, and each point that now leads into a chamfer.
bool ChamferOpenVertices(const std::vector<Point>& in, const std::vector<size_t>& open, double d,
                         std::vector<Point>& out, std::vector<size_t>& nextOpen)
{
    const size_t n = in.size();
    nextOpen.clear();
    bool building = false;
    bool afterChamfer = false;
    size_t done = 1; // in[1 .. done) has been dealt with, and is in out when building
    size_t k = 0;
    for (;;) {
        size_t j = done;
        if (!afterChamfer || j + 1 >= n) {
            while (k < open.size() && open[k] < done)
                ++k;
            if (k == open.size())
                break;
            j = open[k];
        }
        if (building)
            out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(done), in.begin() + static_cast<std::ptrdiff_t>(j));
        Point before = building ? out.back() : in[j - 1];
        Point vertex = in[j];
        afterChamfer = false;
        for (;;) {
            const ChamferLook look = LookForChamfer(before, vertex, in[j + 1], d);
            if (!look.chamfer) {
                if (!look.settled)
                    Reopen(nextOpen, building ? out.size() : j);
                break;
            }
            if (!building) {
                out.reserve(n + (n - j) / 4 + 2);
                out.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(j));
                building = true;
            }
            Reopen(nextOpen, out.size() - 1);
            Reopen(nextOpen, out.size());
            out.push_back(look.chamfer->before);
            before = look.chamfer->before;
            vertex = look.chamfer->after;
            afterChamfer = true;
        }
        if (building)
            out.push_back(vertex);
        done = j + 1;
    }
    if (!building)
        return false;
    out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(done), in.end());
    return true;
}

// What smoothing reuses from curve to curve: a second and a third point buffer and the lists of
// open vertices.
struct SmoothBuffers {
    std::vector<Point> first;
    std::vector<Point> second;
    std::vector<size_t> open;
    std::vector<size_t> nextOpen;
};

// The four chamfer passes, each over the result of the one before. The curve's own buffer is
// read by the first pass that changes something and receives the final result.
void ChamferPasses(CCurve& curve, SmoothBuffers& buffers)
{
    std::vector<Point>* current = &curve.m_pPoints;
    std::vector<Point>* spare = &buffers.first;
    FindChamferCandidates(*current, buffers.open);
    for (const double d : kChamferDistances) {
        if (buffers.open.empty())
            break;
        if (ChamferOpenVertices(*current, buffers.open, d, *spare, buffers.nextOpen)) {
            std::vector<Point>* const previous = current;
            current = spare;
            spare = previous == &curve.m_pPoints ? &buffers.second : previous;
        }
        std::swap(buffers.open, buffers.nextOpen);
    }
    if (current != &curve.m_pPoints)
        curve.m_pPoints.assign(current->begin(), current->end());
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
    const double v = FoldTurn(SegmentAngle(b, c) - u);
    const double w = std::fabs(v) * kHalfTurnDeg / kPi;
    if (!(w > kSharpTurnDegrees))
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

bool TurnsSharply(double in, double out)
{
    return std::fabs(FoldTurn(out - in)) * kHalfTurnDeg / kPi > kSharpTurnDegrees;
}

bool IsShortStep(const std::vector<Point>& p, size_t k)
{
    return Distance(p[k], p[k + 1]) < kCutCornerMinSegment;
}

// Whether the curve is cut apart at its point p[j], the turn there measured from `before` (the
// point before it as the piece being cut stands: after a cut, the moved start) and everything
// else judged on the curve's own points. Steps shorter than kCutCornerMinSegment are no corners:
// a turn between two of them (the zigzag of a curve flattened in steps of a few units) cuts
// nothing, and a run of them shorter than that altogether between two longer segments (a glitch)
// counts as one turn, from the segment before it to the one after, made at the run's first point.
bool CutsAt(Point before, const std::vector<Point>& p, size_t j)
{
    const bool shortIn = IsShortStep(p, j - 1);
    const bool shortOut = IsShortStep(p, j);
    if (shortIn && shortOut)
        return false;
    if (shortIn || shortOut) {
        size_t first = shortOut ? j : j - 1; // the run of short steps: p[first] .. p[last + 1]
        size_t last = first;
        double length = Distance(p[first], p[first + 1]);
        while (first > 0 && IsShortStep(p, first - 1))
            length += Distance(p[first - 1], p[first]), --first;
        while (last + 2 < p.size() && IsShortStep(p, last + 1))
            length += Distance(p[last + 1], p[last + 2]), ++last;
        if (first > 0 && last + 2 < p.size() && length < kCutCornerMinSegment)
            return shortOut && TurnsSharply(SegmentAngle(p[j - 1], p[j]), SegmentAngle(p[last + 1], p[last + 2]));
    }
    if (QuickTurn(before, p[j], p[j + 1]).Below(kTanSharpLow))
        return false;
    return TurnsSharply(SegmentAngle(before, p[j]), SegmentAngle(p[j], p[j + 1]));
}

// Appends the curve to out, cut apart at its sharp turns into pieces in order. A new piece is
// scanned from its start as it stands after its overcut, so its first turn is measured from the
// moved start point; which steps are short is judged on the curve's own points.
void AppendPieces(CCurve&& curve, double overcut, std::vector<CCurve>& out)
{
    if (IsPenTool(curve.m_nKind) || curve.m_pPoints.size() < 3) {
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
        if (!CutsAt(points[points.size() - 2], source, j)) {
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

// Whether the curve, its repeated points dropped as CalcLength drops them, is longer than the
// smoothing threshold. A pen curve keeps the length found here. Every other curve that stays on
// the page gets its length again when its ends are lengthened, so for those the sum stops once
// it passes the threshold, which it cannot fall back below.
bool LongEnoughToSmooth(CCurve& curve)
{
    if (IsPenTool(curve.m_nKind)) {
        curve.CalcLength();
        return curve.m_dLength > kSmoothMinLength;
    }
    std::vector<Point>& points = curve.m_pPoints;
    if (points.size() < 2)
        return false;
    points.erase(std::unique(points.begin(), points.end()), points.end());
    double length = 0.0;
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        length += Distance(points[k], points[k + 1]);
        if (length > kSmoothMinLength)
            return true;
    }
    return false;
}

// Margin, one-metre scaling, smoothing and squareness each change every curve on its own, so
// each curve goes through all four while it is in cache. The margin raises the top of the page
// box and nothing else updates the box, so the shear width is the maximum x as copied.
void FitAndSmooth(COnePage& page, const PrepareInputs& inputs)
{
    if (page.m_Curves.empty())
        return;
    const bool raise = inputs.YStartPlotPos > 0;
    const int32_t lift = SaturatingAdd(0, int64_t{inputs.YStartPlotPos} * kUnitsPerMm);
    const int32_t offset = SaturatingAdd(0, -int64_t{lift}); // as RaiseBy moves the curves
    const double sx = ScaleFactor(inputs.xOutputPerMetre);
    const double sy = ScaleFactor(inputs.yOutputPerMetre);
    const bool shear = inputs.squareness != kSquarenessNone;
    const double shearAngle = (kSquarenessNone - inputs.squareness) * kSquarenessStepDeg * kPi / kHalfTurnDeg;
    SmoothBuffers buffers;
    for (CCurve& curve : page.m_Curves) {
        if (raise)
            curve.Offset(0, offset);
        curve.Scale(sx, sy);
        if (LongEnoughToSmooth(curve))
            ChamferPasses(curve, buffers);
        if (shear)
            curve.Shear(shearAngle, page.m_nMaxX);
    }
    if (raise)
        page.m_nMaxY = SaturatingAdd(page.m_nMaxY, lift);
}

// The length of a curve with more than two points, none repeated, none a vertex that could get
// a corner loop, summed as CalcLength sums it; nothing otherwise. The walk that rules out the
// loops sums the length on the way.
std::optional<double> LengthWithoutLoops(const std::vector<Point>& points)
{
    if (points.size() < 3)
        return std::nullopt;
    QuickTurn::Segment in(points[0], points[1]);
    double length = 0.0;
    for (size_t j = 1; j + 1 < points.size(); ++j) {
        const QuickTurn::Segment out(points[j], points[j + 1]);
        const QuickTurn quick(in, out);
        if (!quick.Below(kTanSharpLow))
            return std::nullopt;
        length += std::sqrt(quick.squared1);
        in = out;
    }
    return length + std::sqrt(in.Squared());
}

// From the length as CalcLength left it and the points as they are before either end moves.
void MoveEndsOut(CCurve& curve, int32_t e)
{
    std::vector<Point>& points = curve.m_pPoints;
    const size_t n = points.size();
    if (curve.m_dLength < kExtendMinLength || n < 2)
        return;
    Point& first = points.front();
    Point& last = points.back();
    const double start = SegmentAngle(first, points[1]);
    const double end = SegmentAngle(points[n - 2], last);
    first = {TruncToInt(first.x - e * std::cos(start)), TruncToInt(first.y - e * std::sin(start))};
    last = {TruncToInt(last.x + e * std::cos(end)), TruncToInt(last.y + e * std::sin(end))};
}

// AddCornerLoops, then ExtendEnds. Most curves have no corner to loop and no repeated point: the
// walk that finds this also gives their length, and their points are walked once.
void LoopCornersAndExtendEnds(CCurve& curve, int32_t radius, int32_t e)
{
    if (const std::optional<double> length = LengthWithoutLoops(curve.m_pPoints)) {
        curve.m_dLength = *length;
        MoveEndsOut(curve, e);
        return;
    }
    curve.AddCornerLoops(radius);
    curve.ExtendEnds(e);
}

// Corner loops or the cut-apart split, then lengthened ends; the loops and the ends curve by
// curve while each is in cache.
void ShapeKnifePaths(COnePage& page, const PrepareInputs& inputs)
{
    if (inputs.CutUpAtSA != 0)
        CutApartAtSharpAngles(page, inputs.SharpAngleCompensite);
    for (CCurve& curve : page.m_Curves) {
        if (IsPenTool(curve.m_nKind))
            continue;
        if (inputs.CutUpAtSA != 0)
            curve.ExtendEnds(inputs.StartEndCompensite);
        else
            LoopCornersAndExtendEnds(curve, inputs.SharpAngleCompensite, inputs.StartEndCompensite);
    }
}

} // namespace

// After a chamfer the next vertex examined is the new point after the bend, against the same
// following point.
void CCurve::ChamferPass(double d)
{
    if (!(d >= kChamferMinDistance))
        return;
    std::vector<size_t> open;
    std::vector<size_t> nextOpen;
    std::vector<Point> out;
    FindChamferCandidates(m_pPoints, open);
    if (ChamferOpenVertices(m_pPoints, open, d, out, nextOpen))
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
    out.reserve(n + (n - j) / 2 + kLoopMostPoints);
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

void CCurve::ExtendEnds(int32_t e)
{
    CalcLength();
    MoveEndsOut(*this, e);
}

void COnePage::Smooth()
{
    SmoothBuffers buffers;
    for (CCurve& curve : m_Curves) {
        curve.CalcLength();
        if (curve.m_dLength > kSmoothMinLength)
            ChamferPasses(curve, buffers);
    }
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
    FitAndSmooth(workPage, inputs);
    workPage.RemoveDegenerate();
    workPage.JoinCuts();
    ShapeKnifePaths(workPage, inputs);
    workPage.CalcBoundingBox();
    workPage.CalcToolExtents();
}

} // namespace vantrel
