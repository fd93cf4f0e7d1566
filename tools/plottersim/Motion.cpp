/*
 * Lays a page's planned moves end to end on one time line and looks up the head's position at any
 * moment of it.
 */
#include "Motion.h"

#include "model/Geometry.h"

#include <algorithm>

namespace vantrel::sim {

Path::Path(HeadPosition from) : m_from(from) {}

void Path::Add(const PlannedMove& move)
{
    const double start = Duration();
    m_segments.push_back({move, start, start + move.Seconds()});
}

double Path::Duration() const
{
    return m_segments.empty() ? 0.0 : m_segments.back().end;
}

HeadPosition Path::End() const
{
    return m_segments.empty() ? m_from : m_segments.back().move.to;
}

HeadPosition Path::At(double seconds) const
{
    // The search needs the ends in rising order, which Add gives by starting each move where the
    // last one ended.
    const auto it = std::lower_bound(m_segments.begin(), m_segments.end(), seconds,
                                     [](const Segment& s, double t) { return s.end < t; });
    if (it == m_segments.end())
        return End();
    const PlannedMove& move = it->move;
    const double length = move.profile.length;
    const double covered = move.profile.DistanceAt(seconds - it->start - move.wait);
    // A move of no length counts as complete, which avoids dividing by zero.
    const double f = length > 0.0 ? std::clamp(covered / length, 0.0, 1.0) : 1.0;
    auto along = [f](int32_t a, int32_t b) {
        // The difference is taken in 64 bits, since b - a can overflow an int32_t.
        return TruncToInt(static_cast<double>(a) + f * static_cast<double>(int64_t{b} - a));
    };
    return {along(move.from.x, move.to.x), along(move.from.y, move.to.y)};
}

Path PathOf(const PageMotion& motion, HeadPosition head)
{
    Path path(head);
    for (size_t i = 0; i < motion.Moves(); ++i)
        path.Add(motion.Move(i));
    return path;
}

} // namespace vantrel::sim
