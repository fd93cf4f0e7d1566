/*
 * Turns a page into the timed points the machine will run, and finds the tool's place among them.
 * MakeKnifePath prepares and flattens the page, and KnifePathOf joins the points with their
 * timeline and speeds, which ToolAtTime searches by moment and FollowHead by head position. Move k
 * leads from point k - 1, or from the start point when k is 0, to point k. FirstPlaceNear needs
 * the points alone, and PageDigest hashes what a path is made from. Nothing is kept between calls,
 * so the points already reached come in from the caller.
 */
#include "job/KnifePath.h"

#include "job/PointList.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// The moves looked at reach past the expected moment by half the time since the move under way,
// and at least by a second: for a machine a little faster than the model, or a head read late.
constexpr double kAheadFactor = 1.5;
constexpr double kAheadSeconds = 1.0;
// Moves closer than this (plotter units) to the closest count as equally close.
constexpr double kSameDistance = 20.0;

Point From(const KnifePath& path, size_t k)
{
    return k == 0 ? Point{} : Point{path.points[k - 1].x, path.points[k - 1].y};
}

// Before the first point the tool counts as travelling, so the first move is timed by the same
// rule as the others.
char TagBefore(const KnifePath& path, size_t k)
{
    return k == 0 ? kTagMove : path.points[k - 1].tag;
}

double StartOf(const KnifePath& path, size_t k)
{
    return k == 0 ? 0.0 : path.timeline.ReachedAt(k - 1);
}

// The move into point k begins once the knife is down.
double MoveStartOf(const KnifePath& path, size_t k)
{
    return StartOf(path, k) + path.speeds.KnifeDownBefore(TagBefore(path, k), path.points[k].tag);
}

Point Along(Point a, Point b, double u)
{
    return {TruncToInt(a.x + u * (static_cast<double>(b.x) - a.x)), TruncToInt(a.y + u * (static_cast<double>(b.y) - a.y))};
}

// The fraction of a->b closest to p, and the distance there.
std::pair<double, double> Closest(Point a, Point b, Point p)
{
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const double squared = dx * dx + dy * dy;
    double u = 0.0;
    // Two equal points leave u at 0, which avoids dividing by zero and measures to a. Otherwise
    // the clamp keeps the place on the segment: for a (0,0), b (100,0) and p (130,40), 1.3 becomes
    // 1 and the distance is 50.
    if (squared > 0.0)
        u = std::clamp(((static_cast<double>(p.x) - a.x) * dx + (static_cast<double>(p.y) - a.y) * dy) / squared, 0.0, 1.0);
    const double ex = a.x + u * dx - p.x;
    const double ey = a.y + u * dy - p.y;
    return {u, std::hypot(ex, ey)};
}

constexpr uint64_t kDigestStart = 14695981039346656037ULL;
constexpr uint64_t kDigestPrime = 1099511628211ULL;

void Mix(uint64_t& h, uint64_t value)
{
    h = (h ^ value) * kDigestPrime;
}

// The casts to unsigned keep a negative b from spreading its sign over a's half: Word(1, -1) is
// 0x00000001FFFFFFFF.
uint64_t Word(int32_t a, int32_t b)
{
    return uint64_t{static_cast<uint32_t>(a)} << 32 | static_cast<uint32_t>(b);
}

} // namespace

double KnifePath::Seconds() const
{
    return timeline.Size() == 0 ? 0.0 : timeline.ReachedAt(timeline.Size() - 1);
}

KnifePath KnifePathOf(std::vector<PlotPoint> points, const MachinePara& para, HeadPosition start,
                      std::optional<HeadPosition> head)
{
    KnifePath path;
    // The timeline is built first, because the next line moves the points away.
    path.timeline = CutTimeline(points, para, start, head);
    path.points = std::move(points);
    path.speeds = SpeedsOf(para);
    return path;
}

KnifePath MakeKnifePath(const COnePage& page, const PrepareInputs& inputs, const MachinePara& para)
{
    if (page.m_Curves.empty())
        return KnifePathOf({}, para);
    COnePage work;
    const CurveOrder order = ReadyToSend(page, inputs, para, work);
    std::vector<PlotPoint> points;
    FlattenPage(work, para, points, order);
    return KnifePathOf(std::move(points), para);
}

ToolAt ToolAtTime(const KnifePath& path, double seconds)
{
    const size_t n = path.points.size();
    ToolAt at;
    if (n == 0)
        return at;
    size_t k = 0;
    size_t end = n;
    // Halving relies on the moments never decreasing. With points reached at 1, 2, 2 and 5
    // seconds, asking for 2 gives k = 3: a point reached exactly then counts.
    while (k < end) { // the first point not reached by then
        const size_t mid = k + (end - k) / 2;
        if (path.timeline.ReachedAt(mid) <= seconds)
            k = mid + 1;
        else
            end = mid;
    }
    if (k == n) {
        at.reached = n;
        at.position = {path.points[n - 1].x, path.points[n - 1].y};
        at.tag = path.points[n - 1].tag;
        return at;
    }
    const double start = MoveStartOf(path, k);
    const double span = path.timeline.ReachedAt(k) - start;
    // While the knife is still going down the fraction would be negative, and the clamp holds the
    // tool at the start of the move. With start 4.2 and arrival 5.2, second 4.1 gives 0 and 4.7
    // gives 0.5.
    const double u = span > 0.0 ? std::clamp((seconds - start) / span, 0.0, 1.0) : 0.0;
    at.reached = k;
    at.position = Along(From(path, k), {path.points[k].x, path.points[k].y}, u);
    at.tag = path.points[k].tag;
    return at;
}

PathFollow FollowHead(const KnifePath& path, Point head, size_t reached, double expectedSeconds, double tolerance)
{
    struct Candidate {
        size_t k;
        double u;
        double distance;
    };
    const size_t n = path.points.size();
    // With all points reached the loop below has no move to look at, and the result is not found
    // with reached unchanged.
    const size_t first = std::min(reached, n);
    const double from = first < n ? StartOf(path, first) : 0.0;
    // With the move under way begun at 10 s and 16 s expected, moves starting up to 19 s are
    // looked at; at 10.5 s expected the minimum applies and the limit is 11.5 s.
    const double horizon = expectedSeconds + std::max((expectedSeconds - from) * (kAheadFactor - 1.0), kAheadSeconds);
    std::vector<Candidate> candidates;
    double closest = INFINITY;
    for (size_t k = first; k < n && StartOf(path, k) <= horizon; ++k) {
        const auto [u, distance] = Closest(From(path, k), {path.points[k].x, path.points[k].y}, head);
        if (distance <= tolerance) {
            candidates.push_back({k, u, distance});
            closest = std::min(closest, distance);
        }
    }
    PathFollow best;
    best.reached = reached;
    double bestGap = INFINITY;
    for (const Candidate& c : candidates) {
        // This needs a second pass, since the closest distance is known only after all candidates
        // are collected.
        if (c.distance > closest + kSameDistance)
            continue;
        const double start = MoveStartOf(path, c.k);
        const double seconds = start + c.u * (path.timeline.ReachedAt(c.k) - start);
        if (std::abs(seconds - expectedSeconds) < bestGap) {
            bestGap = std::abs(seconds - expectedSeconds);
            const Point to{path.points[c.k].x, path.points[c.k].y};
            // A head at the very end of a move has reached its point, so the next search can begin
            // with the following move.
            best = {true, c.u >= 1.0 ? c.k + 1 : c.k, seconds, Along(From(path, c.k), to, c.u)};
        }
    }
    return best;
}

std::optional<PathPlace> FirstPlaceNear(std::span<const PlotPoint> points, Point head, const PathPlace& from,
                                        double tolerance)
{
    for (size_t k = from.move; k < points.size(); ++k) {
        const Point start = k == 0 ? Point{} : Point{points[k - 1].x, points[k - 1].y};
        const Point end{points[k].x, points[k].y};
        const auto [u, distance] = Closest(start, end, head);
        if (distance > tolerance)
            continue;
        // On the move that `from` lies on, a closest point before `from.at` would be a step back,
        // so `from` itself is returned instead.
        const Point at = Along(start, end, u);
        if (k == from.move && Distance(start, at) < Distance(start, from.at))
            return from;
        return PathPlace{static_cast<uint32_t>(k), at};
    }
    return std::nullopt;
}

uint64_t PageDigest(const COnePage& page, const PrepareInputs& inputs, const MachinePara& para)
{
    uint64_t h = kDigestStart;
    for (const CCurve& curve : page.m_Curves) {
        // The point count goes in ahead of the points, so the same points divided differently
        // among curves feed the digest different words.
        Mix(h, Word(curve.m_nKind, static_cast<int32_t>(curve.m_pPoints.size())));
        for (const Point p : curve.m_pPoints)
            Mix(h, Word(p.x, p.y));
    }
    Mix(h, Word(page.m_nMaxX, 0)); // the shear of the squareness correction reads the box's width
    Mix(h, Word(inputs.YStartPlotPos, inputs.CutUpAtSA));
    Mix(h, Word(inputs.SharpAngleCompensite, inputs.StartEndCompensite));
    Mix(h, Word(inputs.xOutputPerMetre, inputs.yOutputPerMetre));
    Mix(h, inputs.squareness);
    Mix(h, Word(inputs.plan.Order, inputs.plan.Grouping));
    Mix(h, static_cast<uint32_t>(inputs.plan.Simplify));
    for (const uint8_t byte : EncodeMachinePara(para))
        Mix(h, byte);
    return h;
}

} // namespace vantrel
