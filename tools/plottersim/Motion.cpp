#include "Motion.h"

#include "link/PointRecord.h"
#include "model/Geometry.h"

#include <algorithm>
#include <cmath>

namespace vantrel::sim {

namespace {

constexpr double kMmPerCm = 10.0;

double Usable(double v)
{
    return std::isfinite(v) && v > 0.0 ? v : 1.0;
}

double CmPerSecond(uint8_t speed)
{
    return Usable(speed) * kMmPerCm;
}

} // namespace

double MotionSpeeds::ForTool(char tag) const
{
    switch (tag) {
    case kTagPen:
        return draw;
    case kTagHalfCut:
        return halfCut;
    case kTagFullCut:
        return fullCut;
    default:
        return travel;
    }
}

MotionSpeeds SpeedsOf(const MachinePara& para)
{
    MotionSpeeds s;
    s.pulsesPerMmX = Usable(para.xPulsesPerMm);
    s.pulsesPerMmY = Usable(para.yPulsesPerMm);
    s.travel = CmPerSecond(para.travelSpeed);
    s.draw = CmPerSecond(para.drawSpeed);
    s.halfCut = CmPerSecond(para.halfCutSpeed);
    s.fullCut = CmPerSecond(para.fullCutSpeed);
    return s;
}

Path::Path(HeadPosition from) : m_from(from)
{
}

void Path::MoveTo(HeadPosition to, char tag, const MotionSpeeds& speeds)
{
    const HeadPosition from = End();
    const double dx = static_cast<double>(int64_t{to.x} - from.x) / speeds.pulsesPerMmX;
    const double dy = static_cast<double>(int64_t{to.y} - from.y) / speeds.pulsesPerMmY;
    const double start = Duration();
    m_segments.push_back({from, to, start, start + std::hypot(dx, dy) / speeds.ForTool(tag)});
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
