/*
 * Turns the curves of a prepared page into strokes for the planner and works out which closed cuts
 * contain which strokes. StrokesOf runs first: it sets the tool, offset, closed flag and area, and
 * FindHolders reads the flag and area to fill in holders and parent. A stroke names its curve by
 * index into the page, and holders are indexes into the stroke list, so neither may be reordered
 * between the two calls. Containment relies on each curve's stored box matching its points.
 */
#include "plan/Strokes.h"

#include "link/PointRecord.h"
#include "model/CutPath.h"
#include "model/Geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vantrel::plan {

namespace {

// A closed cut needs at least this many points, as the outline rule has it.
constexpr size_t kClosedMinPoints = 4;
constexpr int kSamples = 3;
constexpr int kSamplesInside = 2;
// The holders' index: at most this many cells along each side of the page.
constexpr int kHolderCells = 128;

// StrokesOf asks this after IsSentKind has let the kind through, so what is neither sort of cut
// counts as pen.
char ToolOf(int kind)
{
    if (IsHalfCutTool(kind))
        return kTagHalfCut;
    if (IsFullCutTool(kind))
        return kTagFullCut;
    return kTagPen;
}

Point OffsetOf(char tool, const MachinePara& para)
{
    if (tool == kTagHalfCut)
        return {para.halfKnifeOffsetX * kOffsetUnitsPerTenthMm, para.halfKnifeOffsetY * kOffsetUnitsPerTenthMm};
    if (tool == kTagFullCut)
        return {para.fullKnifeOffsetX * kOffsetUnitsPerTenthMm, para.fullKnifeOffsetY * kOffsetUnitsPerTenthMm};
    return {};
}

bool HasSharpTurn(const std::vector<Point>& points)
{
    for (size_t i = 2; i < points.size(); ++i) {
        // The difference of the two headings is folded before it is measured: going from 170 to
        // -170 degrees is a turn of 20, not of 340.
        const double turn =
            FoldTurn(SegmentAngle(points[i - 1], points[i]) - SegmentAngle(points[i - 2], points[i - 1]));
        if (std::fabs(turn) * 180.0 / kPi > kSharpTurnDegrees)
            return true;
    }
    return false;
}

// Shoelace sum: the modulo joins the last point back to the first, and the sign is dropped because
// either direction encloses the same area. A square of side 10 sums to 200 and gives 100. The
// products are taken in double, since 32-bit ones could overflow.
double EnclosedArea(const std::vector<Point>& points)
{
    double twice = 0.0;
    for (size_t i = 0; i < points.size(); ++i) {
        const Point a = points[i];
        const Point b = points[(i + 1) % points.size()];
        twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return std::fabs(twice) / 2.0;
}

// Needs at least one point. The ends of a closed stroke nearly coincide and would count one place
// twice, so it is sampled at thirds of its point count: of 9 points, those at 0, 3 and 6.
std::array<Point, kSamples> SamplesOf(const CCurve& curve, bool closed)
{
    const std::vector<Point>& p = curve.m_pPoints;
    const size_t n = p.size();
    if (closed)
        return {p[0], p[n / 3], p[2 * n / 3]};
    return {p.front(), p[n / 2], p.back()};
}

// The closed cuts by the cells of a grid over the page that their boxes cover.
class HolderIndex {
public:
    HolderIndex(const COnePage& page, const std::vector<Stroke>& strokes)
    {
        bool any = false;
        for (const Stroke& s : strokes) {
            if (!s.closed)
                continue;
            const CCurve& c = page.m_Curves[s.curve];
            m_minX = any ? std::min(m_minX, c.m_nMinX) : c.m_nMinX;
            m_minY = any ? std::min(m_minY, c.m_nMinY) : c.m_nMinY;
            m_maxX = any ? std::max(m_maxX, c.m_nMaxX) : c.m_nMaxX;
            m_maxY = any ? std::max(m_maxY, c.m_nMaxY) : c.m_nMaxY;
            any = true;
        }
        // The longer side sets the cell size, and the floor of 1 avoids a division by zero when
        // the boxes have no extent. A span of 12800 gives cells of 100, and its far edge lands in
        // cell 128, hence the extra row and column.
        m_size = std::max({1.0, Diff(m_maxX, m_minX) / kHolderCells, Diff(m_maxY, m_minY) / kHolderCells});
        m_cells.resize(static_cast<size_t>(kHolderCells + 1) * (kHolderCells + 1));
        for (uint32_t i = 0; i < strokes.size(); ++i) {
            if (!strokes[i].closed)
                continue;
            const CCurve& c = page.m_Curves[strokes[i].curve];
            // Entered in each cell its box touches, so Near needs to read just the one cell a
            // point falls in.
            for (int y = CellAlong(c.m_nMinY, m_minY); y <= CellAlong(c.m_nMaxY, m_minY); ++y)
                for (int x = CellAlong(c.m_nMinX, m_minX); x <= CellAlong(c.m_nMaxX, m_minX); ++x)
                    m_cells[Index(x, y)].push_back(i);
        }
    }

    // The closed cuts whose boxes may hold p.
    const std::vector<uint32_t>& Near(Point p) const
    {
        static const std::vector<uint32_t> kNone;
        if (m_cells.empty() || p.x < m_minX || p.x > m_maxX || p.y < m_minY || p.y > m_maxY)
            return kNone;
        return m_cells[Index(CellAlong(p.x, m_minX), CellAlong(p.y, m_minY))];
    }

private:
    int CellAlong(int32_t v, int32_t min) const
    {
        return std::clamp(static_cast<int>(Diff(v, min) / m_size), 0, kHolderCells);
    }
    size_t Index(int x, int y) const { return static_cast<size_t>(y) * (kHolderCells + 1) + static_cast<size_t>(x); }

    int32_t m_minX = 0;
    int32_t m_minY = 0;
    int32_t m_maxX = 0;
    int32_t m_maxY = 0;
    double m_size = 1.0;
    std::vector<std::vector<uint32_t>> m_cells;
};

bool InBox(const CCurve& c, Point p)
{
    return p.x >= c.m_nMinX && p.x <= c.m_nMaxX && p.y >= c.m_nMinY && p.y <= c.m_nMaxY;
}

} // namespace

Spot OnTable(Point p, Point offset)
{
    // The sum stops at the integer limits instead of wrapping round to the opposite side.
    return {static_cast<double>(SaturatingAdd(p.x, offset.x)), static_cast<double>(SaturatingAdd(p.y, offset.y))};
}

std::vector<Stroke> StrokesOf(const COnePage& page, const MachinePara& para, double closeGap)
{
    std::vector<Stroke> strokes;
    for (uint32_t i = 0; i < page.m_Curves.size(); ++i) {
        const CCurve& curve = page.m_Curves[i];
        if (!IsSentKind(curve.m_nKind) || curve.m_pPoints.empty())
            continue;
        Stroke s;
        s.curve = i;
        s.tool = ToolOf(curve.m_nKind);
        s.offset = OffsetOf(s.tool, para);
        s.entry = OnTable(curve.m_pPoints.front(), s.offset);
        s.exit = OnTable(curve.m_pPoints.back(), s.offset);
        s.closed = s.tool == kTagFullCut && curve.m_pPoints.size() >= kClosedMinPoints &&
            Distance(curve.m_pPoints.front(), curve.m_pPoints.back()) <= closeGap;
        // Ends also meet in a tiny or flat stroke that encloses next to nothing: with a closeGap
        // of 10, the area must exceed 100.
        if (s.closed) {
            s.area = EnclosedArea(curve.m_pPoints);
            s.closed = s.area > closeGap * closeGap;
        }
        s.reversible = s.tool == kTagPen || !HasSharpTurn(curve.m_pPoints);
        strokes.push_back(std::move(s));
    }
    return strokes;
}

void FindHolders(const COnePage& page, std::vector<Stroke>& strokes)
{
    const HolderIndex index(page, strokes);
    for (uint32_t i = 0; i < strokes.size(); ++i) {
        Stroke& s = strokes[i];
        const CCurve& curve = page.m_Curves[s.curve];
        const std::array<Point, kSamples> samples = SamplesOf(curve, s.closed);
        std::vector<uint32_t> near;
        for (const Point p : samples)
            for (const uint32_t h : index.Near(p))
                if (std::find(near.begin(), near.end(), h) == near.end())
                    near.push_back(h);
        // Sorted so that holders are listed in page order and, among equal areas, the earlier cut
        // becomes the parent, whichever sample found it first.
        std::sort(near.begin(), near.end());
        for (const uint32_t h : near) {
            const Stroke& holder = strokes[h];
            // Exact copies of one outline have equal areas, so neither holds the other.
            if (h == i || (s.closed && !(s.area < holder.area)))
                continue;
            const CCurve& outline = page.m_Curves[holder.curve];
            int inside = 0;
            for (const Point p : samples)
                inside += InBox(outline, p) && outline.OutlineContainsPoint(p.x, p.y) ? 1 : 0;
            if (inside < kSamplesInside)
                continue;
            s.holders.push_back(h);
            if (s.parent == kNoStroke || holder.area < strokes[static_cast<size_t>(s.parent)].area)
                s.parent = static_cast<int32_t>(h);
        }
    }
}

} // namespace vantrel::plan
