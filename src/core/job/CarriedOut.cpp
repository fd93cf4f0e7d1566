/*
 * Keeps the place up to which a plotted path is known to be carried out, and derives from such a
 * place the length per tool, the share done and the run that resumes the job. A place is a move
 * index and a point on that move; move k ends at point k, and an index equal to the point count
 * means the end. CarriedOutTracker moves its place forward from head readings confirmed by the
 * machine's answers. ResumeFrom cuts the remaining path, and WholePlace maps a place in that run
 * back to the whole path.
 */
#include "job/CarriedOut.h"

#include "job/KnifePath.h"
#include "job/Placement.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vantrel {

namespace {

constexpr uint64_t kDigestStart = 14695981039346656037ULL;
constexpr uint64_t kDigestPrime = 1099511628211ULL;
constexpr double kPerMille = 1000.0;

// Xor before the multiplication makes the result depend on the order of the values; the product
// wraps modulo 2^64.
void Mix(uint64_t& h, uint64_t value)
{
    h = (h ^ value) * kDigestPrime;
}

// Slot 3 takes travel and any unknown tag, so Total includes the travel too.
size_t ToolIndex(char tag)
{
    switch (tag) {
    case kTagPen:
        return 0;
    case kTagHalfCut:
        return 1;
    case kTagFullCut:
        return 2;
    default:
        return 3;
    }
}

Point PointOf(const PlotPoint& p)
{
    return {p.x, p.y};
}

// Where move k begins: the point before it, or the start point.
Point MoveStart(std::span<const PlotPoint> points, size_t k)
{
    return k == 0 ? Point{} : PointOf(points[k - 1]);
}

bool IsStroke(char tag)
{
    return tag == kTagPen || tag == kTagHalfCut || tag == kTagFullCut;
}

int32_t RoundToInt(double v)
{
    return TruncToInt(std::round(v));
}

double Total(const ToolLengths& lengths)
{
    return std::accumulate(lengths.begin(), lengths.end(), 0.0);
}

} // namespace

uint64_t PointsDigest(std::span<const PlotPoint> points)
{
    uint64_t h = kDigestStart;
    Mix(h, points.size());
    for (const PlotPoint& p : points) {
        // The unsigned casts avoid sign extension: -1 mixes as 4294967295, and a tag gives the
        // same value whether char is signed or not.
        Mix(h, static_cast<uint32_t>(p.x));
        Mix(h, static_cast<uint32_t>(p.y));
        Mix(h, static_cast<uint8_t>(p.tag));
    }
    return h;
}

ToolLengths LengthsUpTo(std::span<const PlotPoint> points, const PathPlace& upTo)
{
    ToolLengths lengths{};
    const size_t whole = std::min<size_t>(upTo.move, points.size());
    for (size_t k = 0; k < whole; ++k)
        lengths[ToolIndex(points[k].tag)] += Distance(MoveStart(points, k), PointOf(points[k]));
    if (whole < points.size())
        lengths[ToolIndex(points[whole].tag)] += Distance(MoveStart(points, whole), upTo.at);
    return lengths;
}

ToolLengths PathLengthsOf(std::span<const PlotPoint> points)
{
    // With the move index at the point count, no partial move is added and the empty point is not
    // read.
    return LengthsUpTo(points, {static_cast<uint32_t>(points.size()), {}});
}

bool IsBefore(std::span<const PlotPoint> points, const PathPlace& a, const PathPlace& b)
{
    if (a.move != b.move)
        return a.move < b.move;
    // Clamped because a place at the end has no move of its own; its start is then the last point.
    const Point start = MoveStart(points, std::min<size_t>(a.move, points.size()));
    return Distance(start, a.at) < Distance(start, b.at);
}

int32_t PermilleAt(std::span<const PlotPoint> points, const PathPlace& place)
{
    const double total = Total(PathLengthsOf(points));
    // Written as a negation so that a NaN total also gives 0, like an empty path.
    if (!(total > 0.0))
        return 0;
    // The cast truncates: 2 of 3 length units give 666.
    return static_cast<int32_t>(std::clamp(kPerMille * Total(LengthsUpTo(points, place)) / total, 0.0, kPerMille));
}

// Walks back from the stop along the stroke under way until the overlap is used up or the
// stroke's first point is reached.
ResumeRun ResumeFrom(std::span<const PlotPoint> whole, const PathPlace& stop, double overlap)
{
    ResumeRun run;
    const size_t n = whole.size();
    if (n == 0)
        return run;
    size_t k = std::min<size_t>(stop.move, n - 1);
    Point at = stop.move < n ? stop.at : PointOf(whole[n - 1]);
    if (!IsStroke(whole[k].tag)) { // between two curves: the next one from its start
        run.points.assign(whole.begin() + static_cast<std::ptrdiff_t>(k), whole.end());
        // Without an added travel, run move 1 is whole move k + 1; WholePlace relies on firstMove
        // being the whole index of run move 1.
        run.firstMove = static_cast<uint32_t>(k + 1);
        return run;
    }
    double left = std::max(overlap, 0.0);
    const char tool = whole[k].tag;
    while (true) {
        const Point start = MoveStart(whole, k);
        const double length = Distance(start, at);
        // With overlap 30 and a stop 10 into its move, the first pass leaves 20; a 50 long move
        // before it, of the same tool, then gives f = 0.4, measured back from its end. The test
        // for a length above 0 keeps 0 / 0 out.
        if (length >= left && length > 0.0) {
            const double f = left / length;
            at = {RoundToInt(at.x + f * Diff(start.x, at.x)), RoundToInt(at.y + f * Diff(start.y, at.y))};
            break;
        }
        left -= length;
        at = start;
        if (k == 0 || whole[k - 1].tag != tool)
            break;
        --k;
    }
    if (at == PointOf(whole[k]) && k + 1 < n)
        ++k; // the travel ends where this move does
    run.points.reserve(n - k + 1);
    run.points.push_back({at.x, at.y, kTagMove});
    run.points.insert(run.points.end(), whole.begin() + static_cast<std::ptrdiff_t>(k), whole.end());
    run.firstMove = static_cast<uint32_t>(k);
    return run;
}

std::optional<PathPlace> WholePlace(const ResumeRun* resume, const PathPlace& runPlace)
{
    if (resume == nullptr)
        return runPlace;
    // Run move 0 is the travel to the restart point and has no place in the whole path. With
    // firstMove 7, run move 3 is whole move 9.
    if (runPlace.move == 0)
        return std::nullopt;
    return PathPlace{resume->firstMove + runPlace.move - 1, runPlace.at};
}

CarriedOutTracker::CarriedOutTracker(std::span<const PlotPoint> points, HeadPosition start, PulsesPerMm scale)
    : m_points(points), m_start(start), m_scale(scale)
{
}

void CarriedOutTracker::Answered(uint8_t state)
{
    // A head position counts only between two Working answers: HeadRead keeps it after the first,
    // and the second confirms it here. Any other answer discards it.
    if (state == mstate::Working && m_pending)
        Take(*m_pending);
    m_pending.reset();
    m_lastAnswer = state;
}

void CarriedOutTracker::HeadRead(HeadPosition head)
{
    if (m_lastAnswer == mstate::Working)
        m_pending = head;
    else
        m_pending.reset();
}

void CarriedOutTracker::Finished()
{
    m_pending.reset();
    if (!m_points.empty())
        m_certain = {static_cast<uint32_t>(m_points.size()), PointOf(m_points.back())};
}

void CarriedOutTracker::Take(HeadPosition head)
{
    // The start is widened before it is negated, as the lowest 32-bit value has no 32-bit
    // negative.
    const Point at{PulsesToUnits(SaturatingAdd(head.x, -int64_t{m_start.x}), m_scale.x),
                   PulsesToUnits(SaturatingAdd(head.y, -int64_t{m_start.y}), m_scale.y)};
    // A reading that yields no place leaves m_certain as it was.
    if (const std::optional<PathPlace> place = FirstPlaceNear(m_points, at, m_certain, kOnPathTolerance))
        m_certain = *place;
}

} // namespace vantrel
