#include "plan/CutPlan.h"

#include "link/MachineMotion.h"
#include "link/PointRecord.h"
#include "plan/Simplify.h"
#include "plan/Strokes.h"
#include "plan/Tour.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vantrel::plan {

namespace {

constexpr double kUnitsPerMicrometre = 0.04;
// The ends of a closed cut lie within twice the lengthening of each other, and within the
// outline rule's gap (0.3 mm) when they were not lengthened.
constexpr double kClosedGap = 12.0;
// The improvement's budget: steps per stroke, and at least this many for a page.
constexpr int64_t kWorkPerStroke = 3000;
constexpr int64_t kLeastWork = 200000;

struct StrokeStep {
    uint32_t stroke = 0;
    bool flipped = false;
};

// A closed full cut and what lies directly inside it: strokes, and the pieces of the closed cuts
// inside it.
struct Piece {
    uint32_t outline = 0;
    std::vector<uint32_t> pen;
    std::vector<uint32_t> half;
    std::vector<uint32_t> full; // open full cuts
    std::vector<uint32_t> children;
};

// What the head does in a piece, in order: a stroke, or a whole piece inside it.
struct PieceStep {
    bool piece = false;
    uint32_t index = 0; // of the stroke or the piece
    bool flipped = false;
};

struct PieceOrder {
    std::vector<PieceStep> steps;
    Spot entry;
    Spot exit;
};

class Planner {
public:
    Planner(const COnePage& page, const PrepareInputs& inputs, const MachinePara& para)
        : m_strokes(StrokesOf(page, para, kClosedGap + 2.0 * std::max(0, inputs.StartEndCompensite))),
          m_cost(SpeedsOf(para).travel, MotionLimits{}.acceleration), m_ordered(inputs.plan.Order != 0)
    {
        FindHolders(page, m_strokes);
        m_end = StopSpot(page, para);
    }

    std::vector<StrokeStep> ByTool()
    {
        WorkBudget budget(Budget());
        BuildPieces(false, budget);
        std::vector<StrokeStep> steps;
        Spot at = m_start;
        for (const char tool : {kTagPen, kTagHalfCut}) {
            std::vector<uint32_t> strokes;
            for (uint32_t i = 0; i < m_strokes.size(); ++i)
                if (m_strokes[i].tool == tool)
                    strokes.push_back(i);
            for (const StrokeStep s : OrderStrokes(strokes, at, std::nullopt, budget))
                steps.push_back(s);
        }
        Flatten(OrderTopLevel(kTagFullCut, at, budget), steps);
        return steps;
    }

    std::vector<StrokeStep> ByPiece()
    {
        WorkBudget budget(Budget());
        BuildPieces(true, budget);
        std::vector<StrokeStep> steps;
        Spot at = m_start;
        Flatten(OrderTopLevel(0, at, budget), steps);
        return steps;
    }

    // Today's order: pen, half cut, full cut, each in page order, as the point list's passes have it.
    std::vector<StrokeStep> AsPrepared() const
    {
        std::vector<StrokeStep> steps;
        for (const char tool : {kTagPen, kTagHalfCut, kTagFullCut})
            for (uint32_t i = 0; i < m_strokes.size(); ++i)
                if (m_strokes[i].tool == tool)
                    steps.push_back({i, false});
        return steps;
    }

    // Nothing inside a closed cut after it: a cut that still holds strokes waits, in its place in
    // the order, until the last of them has gone.
    std::vector<StrokeStep> HoldersLast(const std::vector<StrokeStep>& steps) const
    {
        std::vector<uint32_t> waiting(m_strokes.size(), 0);
        for (const Stroke& s : m_strokes)
            for (const uint32_t h : s.holders)
                ++waiting[h];
        std::vector<bool> deferred(m_strokes.size(), false);
        std::vector<bool> flipped(m_strokes.size(), false);
        std::vector<StrokeStep> out;
        out.reserve(steps.size());
        std::vector<uint32_t> ready;
        for (const StrokeStep& step : steps) {
            flipped[step.stroke] = step.flipped;
            if (waiting[step.stroke] > 0) {
                deferred[step.stroke] = true;
                continue;
            }
            ready.push_back(step.stroke);
            while (!ready.empty()) {
                const uint32_t s = ready.back();
                ready.pop_back();
                out.push_back({s, flipped[s]});
                for (const uint32_t h : m_strokes[s].holders)
                    if (--waiting[h] == 0 && deferred[h])
                        ready.push_back(h);
            }
        }
        return out;
    }

    double Travel(const std::vector<StrokeStep>& steps) const
    {
        double total = 0.0;
        Spot at = m_start;
        for (const StrokeStep& s : steps) {
            total += m_cost(at, EntryOf(Item(s.stroke), s.flipped));
            at = ExitOf(Item(s.stroke), s.flipped);
        }
        return total + (m_end ? m_cost(at, *m_end) : 0.0);
    }

    uint32_t CurveOf(uint32_t stroke) const { return m_strokes[stroke].curve; }

private:
    int64_t Budget() const { return std::max(kLeastWork, kWorkPerStroke * static_cast<int64_t>(m_strokes.size())); }

    TourItem Item(uint32_t stroke) const
    {
        const Stroke& s = m_strokes[stroke];
        return {s.entry, s.exit, s.reversible};
    }

    // Where the head goes after the page: the head stop coordinates, or the lower right of the
    // points on the table, from the start point.
    std::optional<Spot> StopSpot(const COnePage& page, const MachinePara& para) const
    {
        if (StopsAtCoordinates(para))
            return Spot{para.headStopX * static_cast<double>(kUnitsPerMm),
                        para.headStopY * static_cast<double>(kUnitsPerMm)};
        if (m_strokes.empty())
            return std::nullopt;
        Spot lowerRight{-INFINITY, INFINITY};
        for (const Stroke& s : m_strokes)
            for (const Point p : page.m_Curves[s.curve].m_pPoints) {
                const Spot at = OnTable(p, s.offset);
                lowerRight = {std::max(lowerRight.x, at.x), std::min(lowerRight.y, at.y)};
            }
        return lowerRight;
    }

    // Pieces for the closed full cuts, smallest first so that a piece's children come before it;
    // with marks, the pen and half-cut strokes inside a piece belong to it.
    void BuildPieces(bool marks, WorkBudget& budget)
    {
        m_pieces.clear();
        m_pieceOf.assign(m_strokes.size(), UINT32_MAX);
        std::vector<uint32_t> closed;
        for (uint32_t i = 0; i < m_strokes.size(); ++i)
            if (m_strokes[i].closed)
                closed.push_back(i);
        std::stable_sort(closed.begin(), closed.end(),
                         [this](uint32_t a, uint32_t b) { return m_strokes[a].area < m_strokes[b].area; });
        for (const uint32_t c : closed) {
            m_pieceOf[c] = static_cast<uint32_t>(m_pieces.size());
            m_pieces.push_back({c, {}, {}, {}, {}});
        }
        m_free.clear();
        for (uint32_t i = 0; i < m_strokes.size(); ++i) {
            const Stroke& s = m_strokes[i];
            const bool belongs = s.parent != kNoStroke && (marks || s.tool == kTagFullCut);
            if (!belongs) {
                if (marks || s.tool == kTagFullCut)
                    m_free.push_back(i);
                continue;
            }
            Piece& holder = m_pieces[m_pieceOf[static_cast<size_t>(s.parent)]];
            if (s.closed)
                holder.children.push_back(m_pieceOf[i]);
            else if (s.tool == kTagPen)
                holder.pen.push_back(i);
            else if (s.tool == kTagHalfCut)
                holder.half.push_back(i);
            else
                holder.full.push_back(i);
        }
        m_orders.assign(m_pieces.size(), {});
        for (uint32_t p = 0; p < m_pieces.size(); ++p)
            m_orders[p] = OrderPiece(p, m_strokes[m_pieces[p].outline].entry, budget);
    }

    std::vector<TourStep> Tour(const std::vector<TourItem>& items, Spot start, std::optional<Spot> end,
                               WorkBudget& budget) const
    {
        if (!m_ordered)
            return ListedTour(items.size());
        return PlanTour(items, start, end, m_cost, budget);
    }

    std::vector<StrokeStep> OrderStrokes(const std::vector<uint32_t>& strokes, Spot& at, std::optional<Spot> end,
                                         WorkBudget& budget) const
    {
        std::vector<TourItem> items;
        for (const uint32_t s : strokes)
            items.push_back(Item(s));
        std::vector<StrokeStep> steps;
        for (const TourStep& t : Tour(items, at, end, budget)) {
            steps.push_back({strokes[t.item], t.flipped});
            at = ExitOf(items[t.item], t.flipped);
        }
        return steps;
    }

    // A piece from where the head comes: its pen strokes, its half cuts, the full cuts and pieces
    // inside it (towards where its outline starts), its outline.
    PieceOrder OrderPiece(uint32_t p, Spot from, WorkBudget& budget) const
    {
        const Piece& piece = m_pieces[p];
        PieceOrder order;
        Spot at = from;
        for (const auto* strokes : {&piece.pen, &piece.half})
            for (const StrokeStep s : OrderStrokes(*strokes, at, std::nullopt, budget))
                order.steps.push_back({false, s.stroke, s.flipped});
        std::vector<TourItem> items;
        std::vector<PieceStep> what;
        for (const uint32_t s : piece.full) {
            items.push_back(Item(s));
            what.push_back({false, s, false});
        }
        for (const uint32_t c : piece.children) {
            items.push_back({m_orders[c].entry, m_orders[c].exit, false});
            what.push_back({true, c, false});
        }
        SortListed(items, what);
        const Stroke& outline = m_strokes[piece.outline];
        for (const TourStep& t : Tour(items, at, outline.entry, budget))
            order.steps.push_back({what[t.item].piece, what[t.item].index, t.flipped});
        order.steps.push_back({false, piece.outline, false});
        order.entry = EntryOfStep(order.steps.front());
        order.exit = outline.exit;
        return order;
    }

    Spot EntryOfStep(const PieceStep& step) const
    {
        return step.piece ? m_orders[step.index].entry : EntryOf(Item(step.index), step.flipped);
    }

    // In page order: pieces by their outline.
    uint32_t ListedKey(const PieceStep& step) const
    {
        return step.piece ? m_strokes[m_pieces[step.index].outline].curve : m_strokes[step.index].curve;
    }

    void SortListed(std::vector<TourItem>& items, std::vector<PieceStep>& what) const
    {
        std::vector<size_t> order(items.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return ListedKey(what[a]) < ListedKey(what[b]); });
        std::vector<TourItem> sortedItems;
        std::vector<PieceStep> sortedWhat;
        for (const size_t i : order) {
            sortedItems.push_back(items[i]);
            sortedWhat.push_back(what[i]);
        }
        items = std::move(sortedItems);
        what = std::move(sortedWhat);
    }

    // The pieces no closed cut holds and the strokes outside every piece (of one tool, or of any
    // when tool is 0), in order to the stop place; then each piece ordered again from where the
    // head really comes, where that is shorter.
    std::vector<PieceStep> OrderTopLevel(char tool, Spot& at, WorkBudget& budget)
    {
        std::vector<TourItem> items;
        std::vector<PieceStep> what;
        for (uint32_t p = 0; p < m_pieces.size(); ++p)
            if (m_strokes[m_pieces[p].outline].parent == kNoStroke) {
                items.push_back({m_orders[p].entry, m_orders[p].exit, false});
                what.push_back({true, p, false});
            }
        for (const uint32_t s : m_free)
            if (!m_strokes[s].closed && (tool == 0 || m_strokes[s].tool == tool)) {
                items.push_back(Item(s));
                what.push_back({false, s, false});
            }
        SortListed(items, what);
        std::vector<PieceStep> steps;
        for (const TourStep& t : Tour(items, at, m_end, budget)) {
            PieceStep step = what[t.item];
            step.flipped = t.flipped;
            if (step.piece && m_ordered)
                Reorder(step.index, at, budget);
            steps.push_back(step);
            at = step.piece ? m_orders[step.index].exit : ExitOf(items[t.item], t.flipped);
        }
        return steps;
    }

    // The travel of a piece's own steps from where the head comes; what the pieces inside it
    // travel within themselves is the same in any order of them.
    double PieceTravel(const PieceOrder& order, Spot from) const
    {
        double total = 0.0;
        Spot at = from;
        for (const PieceStep& step : order.steps) {
            const Spot entry = EntryOfStep(step);
            total += m_cost(at, entry);
            at = step.piece ? m_orders[step.index].exit : ExitOf(Item(step.index), step.flipped);
        }
        return total;
    }

    void Reorder(uint32_t p, Spot from, WorkBudget& budget)
    {
        PieceOrder again = OrderPiece(p, from, budget);
        if (PieceTravel(again, from) < PieceTravel(m_orders[p], from))
            m_orders[p] = std::move(again);
    }

    // The strokes of the steps, the pieces opened up, without recursion however deep they nest.
    void Flatten(const std::vector<PieceStep>& top, std::vector<StrokeStep>& out) const
    {
        struct Frame {
            const std::vector<PieceStep>* steps;
            size_t next;
        };
        std::vector<Frame> stack{{&top, 0}};
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.steps->size()) {
                stack.pop_back();
                continue;
            }
            const PieceStep& step = (*frame.steps)[frame.next++];
            if (step.piece)
                stack.push_back({&m_orders[step.index].steps, 0});
            else
                out.push_back({step.index, step.flipped});
        }
    }

    std::vector<Stroke> m_strokes;
    TravelCost m_cost;
    bool m_ordered;
    Spot m_start; // the start point, where the page's coordinates begin
    std::optional<Spot> m_end;
    std::vector<Piece> m_pieces;
    std::vector<uint32_t> m_pieceOf;
    std::vector<uint32_t> m_free; // strokes no piece holds
    std::vector<PieceOrder> m_orders;
};

} // namespace

void SimplifyPage(COnePage& page, const CutPlanSettings& settings)
{
    const double tolerance = std::max(0, settings.Simplify) * kUnitsPerMicrometre;
    for (CCurve& curve : page.m_Curves) {
        curve.CalcLength();
        if (tolerance > 0.0)
            curve.m_pPoints = SimplifyStroke(curve.m_pPoints, tolerance);
    }
    page.CalcBoundingBox();
}

CutOrder MakeCutOrder(const COnePage& page, const PrepareInputs& inputs, const MachinePara& para)
{
    Planner planner(page, inputs, para);
    CutOrder order;
    order.curves = page.m_Curves.size();
    const int32_t grouping = inputs.plan.Grouping;
    std::vector<StrokeStep> steps;
    if (inputs.plan.Order == 0 && grouping == kGroupByTool) {
        steps = planner.AsPrepared();
    } else {
        std::vector<StrokeStep> byTool;
        std::vector<StrokeStep> byPiece;
        if (grouping != kGroupByPiece)
            byTool = planner.HoldersLast(planner.ByTool());
        if (grouping == kGroupByPiece || grouping == kGroupFaster)
            byPiece = planner.HoldersLast(planner.ByPiece());
        const bool piece =
            grouping == kGroupByPiece || (grouping == kGroupFaster && planner.Travel(byPiece) < planner.Travel(byTool));
        steps = piece ? std::move(byPiece) : std::move(byTool);
        order.grouping = piece ? kGroupByPiece : kGroupByTool;
    }
    order.travelSeconds = planner.Travel(steps);
    for (const StrokeStep& s : steps)
        order.steps.push_back({planner.CurveOf(s.stroke), s.flipped});
    return order;
}

void ApplyCutOrder(COnePage& page, const CutOrder& order)
{
    std::vector<CCurve> curves;
    curves.reserve(order.steps.size());
    for (const CurveStep& step : order.steps) {
        curves.push_back(std::move(page.m_Curves[step.curve]));
        if (step.reversed)
            std::reverse(curves.back().m_pPoints.begin(), curves.back().m_pPoints.end());
    }
    page.m_Curves = std::move(curves);
}

CutOrderCache& CutOrderCache::Shared()
{
    static CutOrderCache cache;
    return cache;
}

std::shared_ptr<const CutOrder> CutOrderCache::Find(uint64_t digest) const
{
    const std::lock_guard lock(m_mutex);
    const auto known = m_orders.find(digest);
    return known == m_orders.end() ? nullptr : known->second;
}

void CutOrderCache::Keep(uint64_t digest, std::shared_ptr<const CutOrder> order)
{
    const std::lock_guard lock(m_mutex);
    if (m_orders.size() >= kMostEntries)
        m_orders.clear();
    m_orders[digest] = std::move(order);
}

} // namespace vantrel::plan

namespace vantrel {

void PlanWorkPage(COnePage& workPage, const PrepareInputs& inputs, const MachinePara& para, uint64_t digest)
{
    plan::CutOrderCache& cache = plan::CutOrderCache::Shared();
    std::shared_ptr<const plan::CutOrder> order = cache.Find(digest);
    if (order && order->curves != workPage.m_Curves.size())
        order = nullptr;
    plan::SimplifyPage(workPage, inputs.plan);
    if (!order) {
        order = std::make_shared<const plan::CutOrder>(plan::MakeCutOrder(workPage, inputs, para));
        cache.Keep(digest, order);
    }
    plan::ApplyCutOrder(workPage, *order);
}

} // namespace vantrel
