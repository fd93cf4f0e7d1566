/*
 * Builds a timeline of joined straight segments, each starting at the place and second where the
 * one before it ended, and answers where the head is at a given second by finding the segment and
 * interpolating in it.
 */
#include "Motion.h"

#include "model/Geometry.h"

#include <algorithm>

namespace vantrel::sim {

Path::Path(HeadPosition from) : m_from(from)
{
}

void Path::Add(HeadPosition to, double seconds)
{
    const double start = Duration();
    m_segments.push_back({End(), to, start, start + seconds});
}

void Path::MoveTo(HeadPosition to, char tag, const MotionSpeeds& speeds)
{
    Add(to, speeds.MoveSeconds(End(), to, tag));
}

void Path::Wait(double seconds)
{
    if (seconds > 0.0)
        Add(End(), seconds);
}

double Path::Duration() const
{
    return m_segments.empty() ? 0.0 : m_segments.back().end;
}

HeadPosition Path::End() const
{
    return m_segments.empty() ? m_from : m_segments.back().to;
}

HeadPosition Path::At(double seconds) const
{
    // Picks the first segment ending at or after the time: on a move from 0 to 400 over 2 s,
    // second 0.5 gives f = 0.25 and position 100.
    const auto it = std::lower_bound(m_segments.begin(), m_segments.end(), seconds,
                                     [](const Segment& s, double t) { return s.end < t; });
    if (it == m_segments.end())
        return End();
    const double span = it->end - it->start;
    const double f = span > 0.0 ? std::clamp((seconds - it->start) / span, 0.0, 1.0) : 1.0;
    auto along = [f](int32_t a, int32_t b) {
        return TruncToInt(static_cast<double>(a) + f * static_cast<double>(int64_t{b} - a));
    };
    return {along(it->from.x, it->to.x), along(it->from.y, it->to.y)};
}

} // namespace vantrel::sim
