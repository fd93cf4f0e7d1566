#include "model/Page.h"

#include <algorithm>
#include <unordered_map>

namespace vantrel {

void COnePage::CopyFrom(const COnePage& src)
{
    m_strName = src.m_strName;
    m_nMaxX = src.m_nMaxX;
    m_nMinX = src.m_nMinX;
    m_nMaxY = src.m_nMaxY;
    m_nMinY = src.m_nMinY;
    m_Curves.reserve(m_Curves.size() + src.m_Curves.size());
    for (const CCurve& curve : src.m_Curves)
        m_Curves.emplace_back().CopyFrom(curve);
}

COnePage COnePage::CopyOfSelected() const
{
    COnePage page;
    page.m_strName = m_strName;
    page.m_nPageNo = m_nPageNo;
    page.m_nMinX = m_nMinX;
    page.m_nMaxX = m_nMaxX;
    page.m_nMinY = m_nMinY;
    page.m_nMaxY = m_nMaxY;
    page.m_source = m_source;
    for (const CCurve& curve : m_Curves)
        if (curve.m_bSelected != 0) {
            CCurve& copy = page.m_Curves.emplace_back();
            copy.CopyFrom(curve);
            copy.m_bSelected = 0;
        }
    page.CalcToolExtents();
    return page;
}

// The union of the curves' boxes, each recomputed first. A page without curves keeps its box.
void COnePage::CalcBoundingBox()
{
    if (m_Curves.empty())
        return;
    bool first = true;
    for (CCurve& curve : m_Curves) {
        curve.CalcBoundingBox();
        if (first) {
            m_nMinX = curve.m_nMinX;
            m_nMaxX = curve.m_nMaxX;
            m_nMinY = curve.m_nMinY;
            m_nMaxY = curve.m_nMaxY;
            first = false;
            continue;
        }
        m_nMinX = std::min(m_nMinX, curve.m_nMinX);
        m_nMaxX = std::max(m_nMaxX, curve.m_nMaxX);
        m_nMinY = std::min(m_nMinY, curve.m_nMinY);
        m_nMaxY = std::max(m_nMaxY, curve.m_nMaxY);
    }
}

// From the curves' stored boxes; the extents never fall below 0.
void COnePage::CalcToolExtents()
{
    if (m_Curves.empty())
        return;
    m_nPenMaxX = m_nPenMaxY = m_nCutMaxX = m_nCutMaxY = 0;
    for (const CCurve& curve : m_Curves) {
        int32_t& maxX = IsPenGroup(curve.m_nKind) ? m_nPenMaxX : m_nCutMaxX;
        int32_t& maxY = IsPenGroup(curve.m_nKind) ? m_nPenMaxY : m_nCutMaxY;
        maxX = std::max(maxX, curve.m_nMaxX);
        maxY = std::max(maxY, curve.m_nMaxY);
    }
}

void COnePage::MoveToLeft()
{
    if (m_Curves.empty())
        return;
    for (CCurve& curve : m_Curves)
        curve.Offset(m_nMinX, 0);
    m_nMaxX = SaturatingAdd(m_nMaxX, -int64_t{m_nMinX});
    m_nMinX = 0;
}

void COnePage::MoveToBottom()
{
    if (m_Curves.empty())
        return;
    for (CCurve& curve : m_Curves)
        curve.Offset(0, m_nMinY);
    m_nMaxY = SaturatingAdd(m_nMaxY, -int64_t{m_nMinY});
    m_nMinY = 0;
}

// Only the top of the page box follows; callers recompute the rest.
void COnePage::RaiseBy(int32_t d)
{
    if (m_Curves.empty())
        return;
    for (CCurve& curve : m_Curves)
        curve.Offset(0, SaturatingAdd(0, -int64_t{d}));
    m_nMaxY = SaturatingAdd(m_nMaxY, d);
}

void COnePage::GroupByKind(int penFirst)
{
    const auto firstGroup = [penFirst](const CCurve& c) { return penFirst ? IsPenGroup(c.m_nKind) : IsCutGroup(c.m_nKind); };
    std::stable_partition(m_Curves.begin(), m_Curves.end(), firstGroup);
}

void COnePage::DeleteSelected()
{
    std::erase_if(m_Curves, [](const CCurve& c) { return c.m_bSelected != 0; });
}

void COnePage::DeletePenCurves()
{
    std::erase_if(m_Curves, [](const CCurve& c) { return IsPenGroup(c.m_nKind); });
}

void COnePage::DeleteCutCurves()
{
    std::erase_if(m_Curves, [](const CCurve& c) { return IsCutGroup(c.m_nKind); });
}

void COnePage::RemoveDegenerate()
{
    for (CCurve& curve : m_Curves) {
        auto& points = curve.m_pPoints;
        if (points.size() >= 2)
            points.erase(std::unique(points.begin(), points.end()), points.end());
    }
    std::erase_if(m_Curves, [](const CCurve& c) { return c.m_pPoints.size() < 2; });
}

void COnePage::RemoveCollinearPoints()
{
    for (CCurve& curve : m_Curves)
        curve.RemoveCollinear();
    std::erase_if(m_Curves, [](const CCurve& c) { return c.m_pPoints.empty(); });
}

namespace {

struct JoinKey {
    int kind;
    Point start;
    friend bool operator==(const JoinKey&, const JoinKey&) = default;
};

struct JoinKeyHash {
    size_t operator()(const JoinKey& k) const
    {
        const uint64_t xy = (uint64_t{static_cast<uint32_t>(k.start.x)} << 32) | static_cast<uint32_t>(k.start.y);
        return std::hash<uint64_t>{}(xy ^ (uint64_t(static_cast<uint32_t>(k.kind)) * 0x9E3779B97F4A7C15ull));
    }
};

// For each (kind, first point), the indexes of the cut curves that start there, ascending, with
// a cursor past those already joined or no longer later than the curve being continued. The
// curve being continued only moves forward, so each cursor only moves forward too.
struct StartIndex {
    std::vector<size_t> indexes;
    size_t cursor = 0;
};

} // namespace

// Appends to each cut curve the first later cut curve of the same kind that begins where it
// ends, again and again, then closes the gaps the joined curves left. Equivalent to searching
// the list after every join, without the quadratic search.
void COnePage::JoinCuts()
{
    std::unordered_map<JoinKey, StartIndex, JoinKeyHash> starts;
    for (size_t i = 0; i < m_Curves.size(); ++i) {
        const CCurve& c = m_Curves[i];
        if (IsCutGroup(c.m_nKind) && !c.m_pPoints.empty())
            starts[{c.m_nKind, c.m_pPoints.front()}].indexes.push_back(i);
    }
    std::vector<bool> joined(m_Curves.size(), false);
    for (size_t i = 0; i < m_Curves.size(); ++i) {
        CCurve& a = m_Curves[i];
        if (joined[i] || IsPenGroup(a.m_nKind) || a.m_pPoints.empty())
            continue;
        for (;;) {
            const auto it = starts.find({a.m_nKind, a.m_pPoints.back()});
            if (it == starts.end())
                break;
            StartIndex& s = it->second;
            while (s.cursor < s.indexes.size() && (s.indexes[s.cursor] <= i || joined[s.indexes[s.cursor]]))
                ++s.cursor;
            if (s.cursor == s.indexes.size())
                break;
            const size_t j = s.indexes[s.cursor++];
            auto& bPoints = m_Curves[j].m_pPoints;
            a.m_pPoints.insert(a.m_pPoints.end(), bPoints.begin() + 1, bPoints.end());
            bPoints.clear();
            bPoints.shrink_to_fit();
            joined[j] = true;
        }
    }
    size_t kept = 0;
    for (size_t k = 0; k < m_Curves.size(); ++k) {
        if (joined[k])
            continue;
        if (kept != k)
            m_Curves[kept] = std::move(m_Curves[k]);
        ++kept;
    }
    m_Curves.resize(kept);
}

} // namespace vantrel
