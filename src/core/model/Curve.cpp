#include "model/Curve.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace vantrel {

namespace {

// Even-odd crossing test with half-open edges, so that a pixel on the shared edge of two bands
// belongs to exactly one of them.
bool PolygonContains(const std::array<Point, 4>& poly, Point p)
{
    bool inside = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Point a = poly[i];
        const Point b = poly[j];
        if ((a.y > p.y) == (b.y > p.y))
            continue;
        const double xCross = a.x + Diff(b.x, a.x) * Diff(p.y, a.y) / Diff(b.y, a.y);
        if (p.x < xCross)
            inside = !inside;
    }
    return inside;
}

// Below this length (plotter units, per component) two segments of different integer direction
// differ in angle by more than 2^-41 radians, far beyond atan2's rounding (under 2^-50), so
// their double angles differ too and the integer test settles it.
constexpr int64_t kShortSegment = int64_t{1} << 20;

// Whether the segments A->B and B->C have bit-for-bit the same atan2 angle.
bool SameAngle(Point a, Point b, Point c)
{
    const int64_t ux = int64_t{b.x} - a.x, uy = int64_t{b.y} - a.y;
    const int64_t vx = int64_t{c.x} - b.x, vy = int64_t{c.y} - b.y;
    const auto isShort = [](int64_t d) { return -kShortSegment < d && d < kShortSegment; };
    if (isShort(ux) && isShort(uy) && isShort(vx) && isShort(vy)) {
        if (ux * vy - uy * vx != 0 || ux * vx + uy * vy < 0)
            return false;
    }
    return SegmentAngle(b, c) == SegmentAngle(a, b);
}

} // namespace

void CCurve::CopyFrom(const CCurve& src)
{
    m_bSelected = src.m_bSelected;
    m_nKind = src.m_nKind;
    m_nMinX = src.m_nMinX;
    m_nMaxX = src.m_nMaxX;
    m_nMinY = src.m_nMinY;
    m_nMaxY = src.m_nMaxY;
    m_pPoints = src.m_pPoints;
}

void CCurve::CalcBoundingBox()
{
    if (m_pPoints.empty())
        return;
    int32_t minX = m_pPoints[0].x, maxX = minX, minY = m_pPoints[0].y, maxY = minY;
    for (const Point p : m_pPoints) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    m_nMinX = minX;
    m_nMaxX = maxX;
    m_nMinY = minY;
    m_nMaxY = maxY;
}

void CCurve::CalcLength()
{
    m_dLength = 0.0;
    if (m_pPoints.size() < 2)
        return;
    m_pPoints.erase(std::unique(m_pPoints.begin(), m_pPoints.end()), m_pPoints.end());
    double length = 0.0; // summed apart from the member, which the compiler would store point by point
    for (size_t k = 0; k + 1 < m_pPoints.size(); ++k)
        length += Distance(m_pPoints[k], m_pPoints[k + 1]);
    m_dLength = length;
}

void CCurve::CalcDirection()
{
    if (m_pPoints.empty())
        return;
    const Point first = m_pPoints.front();
    const Point last = m_pPoints.back();
    const int64_t dx = int64_t{first.x} - last.x;
    const int64_t dy = int64_t{first.y} - last.y;
    if (dx == 0 && dy == 0)
        m_nDirection = kDirClosed;
    else if (std::llabs(dy) <= std::llabs(dx))
        m_nDirection = dx >= 1 ? kDirRightToLeft : kDirLeftToRight;
    else
        m_nDirection = dy >= 1 ? kDirDownward : kDirUpward;
}

void CCurve::Reverse()
{
    std::reverse(m_pPoints.begin(), m_pPoints.end());
}

void CCurve::Offset(int32_t dx, int32_t dy)
{
    for (Point& p : m_pPoints) {
        p.x = SaturatingAdd(p.x, -int64_t{dx});
        p.y = SaturatingAdd(p.y, -int64_t{dy});
    }
    m_nMinX = SaturatingAdd(m_nMinX, -int64_t{dx});
    m_nMaxX = SaturatingAdd(m_nMaxX, -int64_t{dx});
    m_nMinY = SaturatingAdd(m_nMinY, -int64_t{dy});
    m_nMaxY = SaturatingAdd(m_nMaxY, -int64_t{dy});
}

void CCurve::Scale(double sx, double sy)
{
    for (Point& p : m_pPoints)
        p = {TruncToInt(p.x * sx), TruncToInt(p.y * sy)};
}

void CCurve::Shear(double angle, int32_t width)
{
    const double t = std::tan(angle);
    for (Point& p : m_pPoints) {
        const double rise = angle >= 0 ? HpglRound(t * p.x) : HpglRound(std::fabs(t) * Diff(width, p.x));
        p.y = TruncToInt(p.y + rise);
    }
}

void CCurve::ExtendStart(double d)
{
    if (m_pPoints.size() < 2)
        return;
    Point& p0 = m_pPoints[0];
    const double theta = SegmentAngle(p0, m_pPoints[1]);
    p0 = {TruncToInt(p0.x - d * std::cos(theta)), TruncToInt(p0.y - d * std::sin(theta))};
}

void CCurve::ExtendEnd(double d)
{
    const size_t n = m_pPoints.size();
    if (n < 2)
        return;
    Point& last = m_pPoints[n - 1];
    const double theta = SegmentAngle(m_pPoints[n - 2], last);
    last = {TruncToInt(last.x + d * std::cos(theta)), TruncToInt(last.y + d * std::sin(theta))};
}

// An interior point B goes when the segment into it from the last kept point A and the segment
// out of it to C have bit-for-bit the same angle; A stays the last kept point, as when B is
// removed and the same index is examined again.
void CCurve::RemoveCollinear()
{
    const size_t n = m_pPoints.size();
    if (n <= 2)
        return;
    size_t kept = 1; // m_pPoints[0 .. kept) is the result so far
    for (size_t k = 1; k + 1 < n; ++k) {
        const Point b = m_pPoints[k];
        if (!SameAngle(m_pPoints[kept - 1], b, m_pPoints[k + 1]))
            m_pPoints[kept++] = b;
    }
    m_pPoints[kept++] = m_pPoints[n - 1];
    m_pPoints.resize(kept);
}

namespace {

// What the edge a-b adds to the winding number of (px, py): only an edge that crosses the
// point's line, y in [min, max) of its ends, adds anything.
int WindingStep(Point a, Point b, int32_t px, int32_t py)
{
    const double c = Diff(b.x, a.x) * 0.025 * Diff(py, a.y) - Diff(px, a.x) * 0.025 * Diff(b.y, a.y);
    if (a.y <= py)
        return py < b.y && c > 0 ? 1 : 0;
    return b.y <= py && c < 0 ? -1 : 0;
}

// Winding number over the consecutive edges only: no edge closes the last point to the first.
bool WindingContains(std::span<const Point> points, int32_t px, int32_t py)
{
    if (points.size() < 2)
        return false;
    int w = 0;
    for (size_t i = 0; i + 1 < points.size(); ++i)
        w += WindingStep(points[i], points[i + 1], px, py);
    return w != 0;
}

// Within this of its start (both ways, 0.3 mm) a curve counts as back at its start, as the
// outline rule counts a curve closed.
constexpr int64_t kReturnGap = 12;

bool NearStart(Point p, Point start)
{
    return std::llabs(int64_t{p.x} - start.x) <= kReturnGap && std::llabs(int64_t{p.y} - start.y) <= kReturnGap;
}

int64_t SquaredGap(Point p, Point start)
{
    const int64_t dx = int64_t{p.x} - start.x;
    const int64_t dy = int64_t{p.y} - start.y;
    return dx * dx + dy * dy;
}

// The curve up to where it first comes back near its start (the point of that return nearest
// the start), when it leaves the start's neighbourhood again afterwards and does not end there;
// else the whole curve. A curve that ends where it began is one outline however often it passes
// its start on the way.
std::span<const Point> UpToReturn(const std::vector<Point>& p)
{
    if (p.empty() || NearStart(p.back(), p.front()))
        return p;
    const Point start = p.front();
    size_t i = 1;
    while (i < p.size() && NearStart(p[i], start))
        ++i;
    while (i < p.size() && !NearStart(p[i], start))
        ++i;
    size_t nearest = i;
    for (; i < p.size() && NearStart(p[i], start); ++i)
        if (SquaredGap(p[i], start) < SquaredGap(p[nearest], start))
            nearest = i;
    if (i >= p.size())
        return p;
    return std::span<const Point>(p).first(nearest + 1);
}

} // namespace

bool CCurve::ContainsPoint(int32_t px, int32_t py) const
{
    return WindingContains(m_pPoints, px, py);
}

bool CCurve::OutlineContainsPoint(int32_t px, int32_t py) const
{
    return WindingContains(UpToReturn(m_pPoints), px, py);
}

// Bands at least as tall as an average band would be for one edge each, and tall enough that the
// edges' spans put each edge in a few bands on average: memory and time stay linear in the
// points, however tall or crowded the edges.
OutlineIndex::OutlineIndex(const CCurve& curve) : m_points(UpToReturn(curve.m_pPoints))
{
    constexpr int64_t kBandsPerEdge = 4;
    if (m_points.size() < 2)
        return;
    int64_t lo = INT64_MAX, hi = INT64_MIN, spans = 0;
    for (const Point p : m_points) {
        lo = std::min<int64_t>(lo, p.y);
        hi = std::max<int64_t>(hi, p.y);
    }
    const auto edges = static_cast<int64_t>(m_points.size() - 1);
    for (size_t i = 0; i + 1 < m_points.size(); ++i)
        spans += std::llabs(int64_t{m_points[i + 1].y} - m_points[i].y);
    m_bottom = lo;
    m_bandHeight = std::max<int64_t>({1, (hi - lo) / edges + 1, spans / (kBandsPerEdge * edges) + 1});
    const auto bands = static_cast<size_t>((hi - lo) / m_bandHeight + 1);
    const auto band = [&](int64_t y) { return static_cast<size_t>((y - m_bottom) / m_bandHeight); };
    // Counted first, then placed: each edge in the bands of the lines y = lower .. upper - 1.
    m_bandStart.assign(bands + 1, 0);
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<uint32_t> fill;
        if (pass == 1) {
            for (size_t b = 0; b < bands; ++b)
                m_bandStart[b + 1] += m_bandStart[b];
            m_edges.resize(m_bandStart[bands]);
            fill.assign(m_bandStart.begin(), m_bandStart.end() - 1);
        }
        for (size_t i = 0; i + 1 < m_points.size(); ++i) {
            const int64_t y0 = std::min(m_points[i].y, m_points[i + 1].y);
            const int64_t y1 = std::max(m_points[i].y, m_points[i + 1].y);
            if (y0 == y1)
                continue; // a level edge crosses no line
            for (size_t b = band(y0); b <= band(y1 - 1); ++b) {
                if (pass == 0)
                    ++m_bandStart[b + 1];
                else
                    m_edges[fill[b]++] = static_cast<uint32_t>(i);
            }
        }
    }
}

bool OutlineIndex::Contains(int32_t px, int32_t py) const
{
    if (m_bandStart.empty() || py < m_bottom)
        return false;
    const auto b = static_cast<size_t>((int64_t{py} - m_bottom) / m_bandHeight);
    if (b + 1 >= m_bandStart.size())
        return false;
    int w = 0;
    for (uint32_t k = m_bandStart[b]; k < m_bandStart[b + 1]; ++k)
        w += WindingStep(m_points[m_edges[k]], m_points[m_edges[k] + 1], px, py);
    return w != 0;
}

bool CCurve::IsInsideRect(const ViewMap& map, const ScreenRect& rect) const
{
    return std::all_of(m_pPoints.begin(), m_pPoints.end(),
                       [&](Point p) { return rect.Contains(map.MapToScreen(p)); });
}

// The band around each screen segment is 8 pixels wide and reaches 4 pixels beyond both ends,
// so the tolerance stays the same on the screen whatever the zoom.
bool CCurve::HitTest(const ViewMap& map, int32_t sx, int32_t sy) const
{
    for (size_t i = 1; i < m_pPoints.size(); ++i) {
        const Point s = map.MapToScreen(m_pPoints[i - 1]);
        const Point e = map.MapToScreen(m_pPoints[i]);
        const double theta = SegmentAngle(s, e);
        const double c = 4 * std::cos(theta);
        const double n = 4 * std::sin(theta);
        const std::array<Point, 4> band = {{
            {TruncToInt(s.x - c - n), TruncToInt(s.y - n + c)},
            {TruncToInt(s.x - c + n), TruncToInt(s.y - n - c)},
            {TruncToInt(e.x + c + n), TruncToInt(e.y + n - c)},
            {TruncToInt(e.x + c - n), TruncToInt(e.y + n + c)},
        }};
        if (PolygonContains(band, {sx, sy}))
            return true;
    }
    return false;
}

const ViewMap& ToolMaps::For(int kind) const
{
    if (IsHalfCutTool(kind))
        return halfCut;
    return IsFullCutTool(kind) ? fullCut : pen;
}

} // namespace vantrel
