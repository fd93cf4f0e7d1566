#include "doc/VantrelDoc.h"

#include "doc/FileHash.h"
#include "doc/ImportDoor.h"
#include "settings/Settings.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>

namespace vantrel {

namespace {

// Page lengths (mm) up to this one mean: do not split.
constexpr int32_t kMinSplitPageLength = 100;

// Segments shorter than this (plotter units) are not tested against the rectangle's edges.
constexpr double kMinCrossingSegment = 5.0;

// Differences of int32 coordinates need 33 bits, their products 66.
__extension__ using Wide = __int128;

int Orientation(Point a, Point b, Point c)
{
    const Wide cross = static_cast<Wide>(int64_t{b.x} - a.x) * (int64_t{c.y} - a.y) -
                       static_cast<Wide>(int64_t{b.y} - a.y) * (int64_t{c.x} - a.x);
    return cross > 0 ? 1 : cross < 0 ? -1 : 0;
}

bool OnSegment(Point a, Point b, Point p)
{
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// Closed segments: touching counts as intersecting.
bool SegmentsIntersect(Point a, Point b, Point c, Point d)
{
    const int o1 = Orientation(a, b, c), o2 = Orientation(a, b, d);
    const int o3 = Orientation(c, d, a), o4 = Orientation(c, d, b);
    if (o1 != o2 && o3 != o4)
        return true;
    return (o1 == 0 && OnSegment(a, b, c)) || (o2 == 0 && OnSegment(a, b, d)) ||
           (o3 == 0 && OnSegment(c, d, a)) || (o4 == 0 && OnSegment(c, d, b));
}

// The rectangle's corners in the page coordinates of a map.
std::array<Point, 4> WorldCorners(const ViewMap& map, const ScreenRect& rect)
{
    const Point a = map.MapToWorld({rect.left, rect.top});
    const Point b = map.MapToWorld({rect.right, rect.bottom});
    return {{{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}}};
}

bool CrossesEdges(const CCurve& curve, const std::array<Point, 4>& corners)
{
    const auto& p = curve.m_pPoints;
    for (size_t i = 1; i < p.size(); ++i) {
        if (Distance(p[i - 1], p[i]) < kMinCrossingSegment)
            continue;
        for (size_t e = 0; e < corners.size(); ++e)
            if (SegmentsIntersect(p[i - 1], p[i], corners[e], corners[(e + 1) % corners.size()]))
                return true;
    }
    return false;
}

} // namespace

ImportedPages ImportPages(const std::string& path, const CSettings& settings)
{
    ImportedPages read = ReadPlotFile(path, settings);
    if (read.result != kImportLoaded)
        return read;
    PreparePageList(read.pages, settings);
    SplitByPageLength(read.pages, settings);
    return read;
}

void PreparePageList(std::vector<COnePage>& pages, const CSettings& settings)
{
    for (COnePage& page : pages) {
        page.RemoveDegenerate();
        page.RemoveCollinearPoints();
        page.CalcBoundingBox();
        if (settings.AutoMoveToLeft == 1)
            page.MoveToLeft();
        if (settings.AutoMoveToBottom == 1)
            page.MoveToBottom();
        page.CalcToolExtents();
        if (!page.m_Curves.empty() && settings.FindOutline == 1) {
            page.JoinCuts();
            page.FindOutlines();
        }
    }
    std::erase_if(pages, [](const COnePage& page) { return page.m_Curves.empty(); });
}

void SplitByPageLength(std::vector<COnePage>& pages, const CSettings& settings)
{
    if (const int32_t pageLength = settings.PLTFilePageLen; pageLength > kMinSplitPageLength)
        SplitLastPage(pages, SaturatingAdd(0, int64_t{pageLength} * kUnitsPerMm));
}

// The last page is cut into pieces no wider than `length`: each round moves the curves lying
// wholly within the length to a new piece before the remainder, then shifts the remainder left
// by the length. A curve therefore lands in the first round t at which its right edge, shifted by
// t lengths, is within the length, and the rounds end once the whole remainder is. Computed per
// curve, the split costs one pass over the points whatever the number of rounds. A round that
// catches no curve makes no piece: a far-flung coordinate would otherwise queue thousands of
// empty pages. The pieces kept and the remainder are numbered 1, 2, ... in order. A page without
// curves has no box to split by and is left whole.
void SplitLastPage(std::vector<COnePage>& pages, int32_t length)
{
    if (pages.empty() || length <= 0)
        return;
    COnePage& last = pages.back();
    if (last.m_Curves.empty()) {
        last.m_nPageNo = 1;
        return;
    }
    last.CalcBoundingBox();
    const auto roundOf = [length](int32_t maxX) { return maxX <= length ? int64_t{0} : (int64_t{maxX} - 1) / length; };
    const int64_t rounds = roundOf(last.m_nMaxX);

    std::map<int64_t, COnePage> pieces; // by round, only the rounds that catch a curve
    std::vector<CCurve> remainder;
    remainder.reserve(last.m_Curves.size());
    for (CCurve& curve : last.m_Curves) {
        const int64_t t = roundOf(curve.m_nMaxX);
        curve.Offset(static_cast<int32_t>(t * length), 0);
        if (t == rounds) {
            remainder.push_back(std::move(curve));
            continue;
        }
        // Moved rather than copied: the same as a copy, whose direction and length start at 0.
        CCurve& moved = pieces[t].m_Curves.emplace_back(std::move(curve));
        moved.m_nDirection = kDirClosed;
        moved.m_dLength = 0.0;
    }
    int pageNo = 1;
    std::vector<COnePage> kept;
    kept.reserve(pieces.size());
    for (auto& [round, piece] : pieces) {
        piece.m_strName = last.m_strName;
        piece.m_source = last.m_source;
        piece.m_nPageNo = pageNo++;
        piece.CalcBoundingBox();
        kept.push_back(std::move(piece));
    }
    last.m_Curves = std::move(remainder);
    last.CalcBoundingBox();
    last.m_nPageNo = pageNo;
    pages.insert(pages.end() - 1, std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
}

void CVantrelDoc::ClearSelection(size_t page)
{
    if (page >= m_Pages.size())
        return;
    for (CCurve& c : m_Pages[page].m_Curves)
        c.m_bSelected = 0;
}

// Pen curves are searched first, then half-cut, then full-cut, each in page order.
void CVantrelDoc::ToggleCurveAt(size_t page, const ToolMaps& maps, Point screen)
{
    if (page >= m_Pages.size())
        return;
    for (const int kind : {kKindPen, kKindHalfCut, kKindFullCut}) {
        for (CCurve& c : m_Pages[page].m_Curves) {
            if (c.m_nKind == kind && c.HitTest(maps.For(kind), screen.x, screen.y)) {
                c.m_bSelected = !c.m_bSelected;
                return;
            }
        }
    }
}

void CVantrelDoc::SelectInRect(size_t page, const ToolMaps& maps, const ScreenRect& rect, bool crossing)
{
    if (page >= m_Pages.size())
        return;
    for (CCurve& c : m_Pages[page].m_Curves) {
        const ViewMap& map = maps.For(c.m_nKind);
        if (c.IsInsideRect(map, rect) || (crossing && CrossesEdges(c, WorldCorners(map, rect))))
            c.m_bSelected = 1;
    }
}

Result CVantrelDoc::ExportPlt(const std::string& path, size_t* bytes) const
{
    return vantrel::ExportPlt(m_Pages, m_settings, path, bytes);
}

} // namespace vantrel
