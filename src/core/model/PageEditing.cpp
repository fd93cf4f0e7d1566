#include "model/Page.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>

namespace vantrel {

namespace {

// A closed curve at least this large (plotter units, both ways) is taken for an outline.
constexpr int32_t kOutlineMinSize = 399;
// First and last points this close (0.3 mm) count as closed.
constexpr int64_t kOutlineCloseGap = 12;
constexpr size_t kOutlineMinPoints = 4;

bool IsClosedOutline(const CCurve& c)
{
    if (c.m_pPoints.size() < kOutlineMinPoints)
        return false;
    if (int64_t{c.m_nMaxX} - c.m_nMinX <= kOutlineMinSize || int64_t{c.m_nMaxY} - c.m_nMinY <= kOutlineMinSize)
        return false;
    const Point f = c.m_pPoints.front();
    const Point l = c.m_pPoints.back();
    return std::llabs(int64_t{f.x} - l.x) <= kOutlineCloseGap && std::llabs(int64_t{f.y} - l.y) <= kOutlineCloseGap;
}

// The curves as outlines, each indexed the first time it is tested as the outer one, so that a
// test costs the few edges of one band instead of the curve's every point.
class Outlines {
public:
    explicit Outlines(const std::vector<CCurve>& curves) : m_curves(curves), m_indexes(curves.size()) {}

    // The outer curve as an outline: an overcut tail past its start holds nothing.
    bool ContainsFirstThree(size_t outer, const CCurve& inner)
    {
        std::unique_ptr<OutlineIndex>& index = m_indexes[outer];
        if (!index)
            index = std::make_unique<OutlineIndex>(m_curves[outer]);
        for (size_t k = 0; k < 3; ++k)
            if (!index->Contains(inner.m_pPoints[k].x, inner.m_pPoints[k].y))
                return false;
        return true;
    }

private:
    const std::vector<CCurve>& m_curves;
    std::vector<std::unique_ptr<OutlineIndex>> m_indexes;
};

double Angle(Point from, Point to)
{
    return std::atan2(static_cast<double>(int64_t{to.y} - from.y), static_cast<double>(int64_t{to.x} - from.x));
}

// The turn at P[k], folded into (-pi, pi].
double TurnAt(const std::vector<Point>& p, size_t k)
{
    return FoldTurn(Angle(p[k], p[k + 1]) - Angle(p[k - 1], p[k]));
}

// Which outlines can take part in a nesting test with a curve A, found without looking at every
// pair. A holds B's first points only when B's first point lies in A's strip: y within
// [minY, maxY) of A's box and x at most its maxX (the winding count of a point outside that
// strip is exactly 0, also in the rounded arithmetic of ContainsPoint). Likewise B holds A's
// first points only when A's first point lies in B's strip. The curves are sorted into bands of
// y, by their first point and by the span of their box, so that each query visits the bands
// it touches and nothing else.
class NestingIndex {
public:
    explicit NestingIndex(const std::vector<CCurve>& curves) : m_curves(curves), m_seen(curves.size(), 0)
    {
        int64_t lo = std::numeric_limits<int64_t>::max(), hi = std::numeric_limits<int64_t>::min();
        for (size_t i = 0; i < curves.size(); ++i) {
            if (curves[i].m_pPoints.size() < kOutlineMinPoints)
                continue;
            m_members.push_back(i);
            lo = std::min<int64_t>(lo, curves[i].m_nMinY);
            hi = std::max<int64_t>(hi, curves[i].m_nMaxY);
        }
        if (m_members.empty())
            return;
        m_bottom = lo;
        // Bands about as tall as a typical curve keep each curve in a few bands, however
        // crowded the page.
        std::vector<int64_t> heights;
        heights.reserve(m_members.size());
        for (const size_t i : m_members)
            heights.push_back(int64_t{curves[i].m_nMaxY} - curves[i].m_nMinY);
        const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
        std::nth_element(heights.begin(), middle, heights.end());
        m_bandHeight = std::max<int64_t>({1, *middle, (hi - lo) / static_cast<int64_t>(m_members.size()) + 1});
        const size_t bands = static_cast<size_t>((hi - lo) / m_bandHeight + 1);
        m_byStart.resize(bands);
        m_bySpan.resize(bands);
        for (const size_t i : m_members) {
            const CCurve& c = curves[i];
            m_byStart[Band(c.m_pPoints.front().y)].push_back(i);
            for (size_t b = Band(c.m_nMinY); b <= Band(c.m_nMaxY); ++b)
                m_bySpan[b].push_back(i);
        }
    }

    // Every curve that could hold A's first points or lie with its first points in A.
    const std::vector<size_t>& Candidates(size_t a)
    {
        ++m_stamp;
        m_found.clear();
        const CCurve& c = m_curves[a];
        if (c.m_pPoints.size() < kOutlineMinPoints || m_byStart.empty())
            return m_found;
        for (size_t b = Band(c.m_nMinY); b <= Band(c.m_nMaxY); ++b)
            for (const size_t j : m_byStart[b])
                if (InStrip(m_curves[j].m_pPoints.front(), c))
                    Add(j);
        const Point first = c.m_pPoints.front();
        if (first.y >= m_bottom && Band(first.y) < m_bySpan.size())
            for (const size_t j : m_bySpan[Band(first.y)])
                if (InStrip(first, m_curves[j]))
                    Add(j);
        return m_found;
    }

private:
    static bool InStrip(Point p, const CCurve& c) { return c.m_nMinY <= p.y && p.y < c.m_nMaxY && p.x <= c.m_nMaxX; }

    size_t Band(int32_t y) const { return static_cast<size_t>(std::max<int64_t>(0, y - m_bottom) / m_bandHeight); }

    void Add(size_t j)
    {
        if (m_seen[j] == m_stamp)
            return;
        m_seen[j] = m_stamp;
        m_found.push_back(j);
    }

    const std::vector<CCurve>& m_curves;
    std::vector<size_t> m_members;
    std::vector<std::vector<size_t>> m_byStart;
    std::vector<std::vector<size_t>> m_bySpan;
    int64_t m_bottom = 0;
    int64_t m_bandHeight = 1;
    std::vector<uint32_t> m_seen;
    uint32_t m_stamp = 0;
    std::vector<size_t> m_found;
};

} // namespace

void COnePage::ConvertSelected(int kind)
{
    for (CCurve& c : m_Curves)
        if (c.m_bSelected)
            c.m_nKind = kind;
    GroupByKind(IsPenTool(kind) ? 1 : 0);
}

void COnePage::ReverseSelected()
{
    for (CCurve& c : m_Curves)
        if (c.m_bSelected)
            c.Reverse();
}

// The first selected curve is reversed and sets the reference class; every later selected
// curve of another class is reversed too, whatever its class (closed ones flip their sense).
bool COnePage::OptimiseDirection()
{
    auto it = m_Curves.begin();
    while (it != m_Curves.end() && !it->m_bSelected)
        ++it;
    if (it == m_Curves.end())
        return false;
    it->CalcDirection();
    if (it->m_nDirection == kDirClosed)
        return false;
    it->Reverse();
    it->CalcDirection();
    const int reference = it->m_nDirection;
    for (++it; it != m_Curves.end(); ++it) {
        if (!it->m_bSelected)
            continue;
        it->CalcDirection();
        if (it->m_nDirection != reference)
            it->Reverse();
    }
    return true;
}

// Boxes are computed afresh, so an outline joined from several pieces is judged by its whole
// box. Within one curve A's turn, each outline B is tested on its own (B's kind changes only
// B, A's only A), so visiting only the candidates the index gives, in any order, leaves every
// kind as the pairwise walk over the whole page would; once A is a pen curve, no further B can
// change it, and B is no longer tested for holding it.
void COnePage::FindOutlines()
{
    if (m_Curves.empty())
        return;
    for (CCurve& c : m_Curves) {
        c.CalcBoundingBox();
        if (IsClosedOutline(c))
            c.m_nKind = kKindFullCut;
    }
    if (m_Curves.size() <= 2)
        return;
    NestingIndex index(m_Curves);
    Outlines outlines(m_Curves);
    for (size_t i = 0; i < m_Curves.size(); ++i) {
        CCurve& a = m_Curves[i];
        if (a.m_pPoints.size() < kOutlineMinPoints || !IsCutGroup(a.m_nKind))
            continue;
        for (const size_t j : index.Candidates(i)) {
            CCurve& b = m_Curves[j];
            if (j == i || !IsFullCutTool(b.m_nKind))
                continue;
            if (outlines.ContainsFirstThree(i, b))
                b.m_nKind = kKindPen;
            if (!IsPenTool(a.m_nKind) && outlines.ContainsFirstThree(j, a))
                a.m_nKind = kKindPen;
        }
    }
}

// Each split puts the rest of the curve right after it as a new selected cut curve, which the
// walk reaches next and scans from its start. Built into a second list in one pass: the piece
// still to scan is carried along instead of being inserted into the page. As with the inserted
// copies, only the first piece keeps the curve's cached direction and length.
void COnePage::SplitSelectedAtCorners(double limit)
{
    std::vector<CCurve> result;
    result.reserve(m_Curves.size());
    for (CCurve& curve : m_Curves) {
        if (!IsCutGroup(curve.m_nKind) || !curve.m_bSelected) {
            result.push_back(std::move(curve));
            continue;
        }
        const std::vector<Point>& p = curve.m_pPoints;
        const size_t firstPiece = result.size();
        size_t start = 0; // the piece being scanned is p[start ..]
        for (size_t k = 1; k + 1 < p.size(); ++k) {
            if (std::fabs(TurnAt(p, k)) <= limit)
                continue;
            CCurve& piece = result.emplace_back();
            piece.CopyFrom(curve);
            piece.m_pPoints.assign(p.begin() + static_cast<std::ptrdiff_t>(start), p.begin() + static_cast<std::ptrdiff_t>(k) + 1);
            start = k;
        }
        if (start > 0) {
            result[firstPiece].m_nDirection = curve.m_nDirection;
            result[firstPiece].m_dLength = curve.m_dLength;
            curve.m_nDirection = kDirClosed;
            curve.m_dLength = 0.0;
            curve.m_pPoints.erase(curve.m_pPoints.begin(), curve.m_pPoints.begin() + static_cast<std::ptrdiff_t>(start));
        }
        result.push_back(std::move(curve));
    }
    m_Curves = std::move(result);
}

} // namespace vantrel
