/*
 * Plans the head's path over a page and the time it takes. Records become segments in pulses,
 * segments are measured in millimetres, and each one gets a speed profile of ramp, cruise and
 * ramp. The PageMotion constructor must keep its order: speeds and limits, stop place, corner
 * array, LimitCorners, Plan, and only then the sum of seconds, because Move reads the finished
 * corners. Move i enters at m_corners[i] and leaves at m_corners[i + 1], so neighbouring moves
 * share one speed where they meet.
 */
#include "link/MachineMotion.h"

#include "model/Geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vantrel {

namespace {

constexpr double kMmPerCm = 10.0;
constexpr double kSecondsPerMs = 0.001;
// The head stop place: 1 is the head stop coordinates, anything else the page's lower right.
constexpr uint8_t kStopAtCoordinates = 1;
// Corners this close to going straight on are taken at the moves' own speed (GRBL's bound).
constexpr double kStraightOn = 0.999999;

// Zero, negative, infinite and NaN values become 1.0, so the result can be divided by.
double Usable(double v)
{
    return std::isfinite(v) && v > 0.0 ? v : 1.0;
}

// A byte of 30 gives 300 mm/s. Zero is replaced before the conversion, so it gives 10 mm/s, not 1.
double MmPerSecond(uint8_t cmPerSecond)
{
    return Usable(cmPerSecond) * kMmPerCm;
}

struct Direction {
    double x = 0.0;
    double y = 0.0;
};

// A unit vector in millimetres, since the two axes may have different pulse scales. The length
// must be above zero; the subtraction is widened so that far-apart positions cannot overflow.
Direction DirectionOf(const MotionSpeeds& speeds, HeadPosition from, HeadPosition to, double length)
{
    return {static_cast<double>(int64_t{to.x} - from.x) / speeds.pulsesPerMmX / length,
            static_cast<double>(int64_t{to.y} - from.y) / speeds.pulsesPerMmY / length};
}

// The highest speed through the corner from one direction into the next: the circle touching both
// moves that stays within the deviation of the corner, at the acceleration.
double CornerSpeed(Direction in, Direction out, const MotionLimits& limits)
{
    // The sign is turned: straight on gives -1, a full reversal +1. A right angle gives 0, so
    // halfSine is 0.707 and, at acceleration 1000 and deviation 0.01, the speed is sqrt(10 *
    // 2.414), about 4.9 mm/s. A reversal gives 0.
    const double cosine = -(in.x * out.x + in.y * out.y);
    if (cosine < -kStraightOn)
        return INFINITY;
    // Rounding can push the cosine of a reversal just above 1; the lower bound keeps the root
    // real.
    const double halfSine = std::sqrt(std::max(0.0, 0.5 * (1.0 - cosine)));
    if (!(halfSine < 1.0))
        return INFINITY;
    return std::sqrt(limits.acceleration * limits.junctionDeviation * halfSine / (1.0 - halfSine));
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

// The wait is due only where the tag changes: a run of half cuts waits once, but a half cut
// resumed after a pen stroke waits again.
double MotionSpeeds::KnifeDownBefore(char previous, char tag) const
{
    if (tag == previous)
        return 0.0;
    if (tag == kTagHalfCut)
        return halfKnifeDown;
    if (tag == kTagFullCut)
        return fullKnifeDown;
    return 0.0;
}

double MotionSpeeds::Millimetres(HeadPosition from, HeadPosition to) const
{
    const double dx = static_cast<double>(int64_t{to.x} - from.x) / pulsesPerMmX;
    const double dy = static_cast<double>(int64_t{to.y} - from.y) / pulsesPerMmY;
    return std::hypot(dx, dy);
}

MotionSpeeds SpeedsOf(const MachinePara& para)
{
    MotionSpeeds s;
    s.pulsesPerMmX = Usable(para.xPulsesPerMm);
    s.pulsesPerMmY = Usable(para.yPulsesPerMm);
    s.travel = MmPerSecond(para.travelSpeed);
    s.draw = MmPerSecond(para.drawSpeed);
    s.halfCut = MmPerSecond(para.halfCutSpeed);
    s.fullCut = MmPerSecond(para.fullCutSpeed);
    s.halfKnifeDown = para.halfKnifeDelay * kSecondsPerMs;
    s.fullKnifeDown = para.fullKnifeDelay * kSecondsPerMs;
    return s;
}

// Takes the step at constant travel speed, without ramps: 10 mm at a travelSpeed of 20 is 0.05 s.
double JogStepSeconds(const MachinePara& para, double mm)
{
    return mm / SpeedsOf(para).travel;
}

Trapezoid Trapezoid::Of(double length, double entry, double nominal, double exit, double acceleration)
{
    Trapezoid t{length, entry, nominal, exit, Usable(acceleration)};
    // The speed at which speeding up from entry and braking to exit use up the length exactly.
    // From rest to rest over 10 mm at 1000 mm/s², it is sqrt(20000 / 2) = 100 mm/s, so a nominal
    // 300 is never reached.
    const double peak = std::sqrt((2.0 * t.acceleration * length + entry * entry + exit * exit) / 2.0);
    // Cruise may not fall below either end speed, or a ramp would get a negative time and length.
    t.cruise = std::max(std::min(nominal, peak), std::max(entry, exit));
    return t;
}

double Trapezoid::Seconds() const
{
    if (!(length > 0.0) || !(cruise > 0.0))
        return 0.0;
    const double up = (cruise * cruise - entry * entry) / (2.0 * acceleration);
    const double down = (cruise * cruise - exit * exit) / (2.0 * acceleration);
    const double on = std::max(0.0, length - up - down);
    return (cruise - entry) / acceleration + on / cruise + (cruise - exit) / acceleration;
}

// Uses the same three phases as Seconds. In the 10 mm example there, t = 0.1 lies in the cruise:
// 1.25 + 50 * 0.05 = 3.75 mm.
double Trapezoid::DistanceAt(double t) const
{
    if (!(t > 0.0) || !(cruise > 0.0))
        return 0.0;
    const double upSeconds = (cruise - entry) / acceleration;
    const double up = (cruise * cruise - entry * entry) / (2.0 * acceleration);
    const double down = (cruise * cruise - exit * exit) / (2.0 * acceleration);
    const double onSeconds = std::max(0.0, length - up - down) / cruise;
    double covered;
    if (t < upSeconds) {
        covered = entry * t + acceleration * t * t / 2.0;
    } else if (t < upSeconds + onSeconds) {
        covered = up + cruise * (t - upSeconds);
    } else {
        const double d = t - upSeconds - onSeconds;
        covered = up + cruise * onSeconds + cruise * d - acceleration * d * d / 2.0;
    }
    return std::clamp(covered, 0.0, length);
}

Trapezoid StopToStop(double length, double nominal, const MotionLimits& limits)
{
    return Trapezoid::Of(length, 0.0, nominal, 0.0, limits.acceleration);
}

// A record is an offset from the page's start point, not from the record before it, so SegmentOf
// can work out any segment alone.
HeadPosition RecordTarget(HeadPosition start, const WireRecord& record)
{
    return {SaturatingAdd(start.x, record.x), SaturatingAdd(start.y, record.y)};
}

bool StopsAtCoordinates(const MachinePara& para)
{
    return para.headStopPlace == kStopAtCoordinates;
}

// With stop coordinates the head moves there even when the page has no records. Otherwise an empty
// page has no stop move, as its lowerRight holds only the search's starting extremes.
StopMove StopPlaceOf(const MachinePara& para, const MotionSpeeds& speeds, bool hasRecords, HeadPosition lowerRight)
{
    if (StopsAtCoordinates(para))
        return {true, {TruncToInt(para.headStopX * speeds.pulsesPerMmX), TruncToInt(para.headStopY * speeds.pulsesPerMmY)}};
    return {hasRecords, lowerRight};
}

PageMotion::PageMotion(std::span<const WireRecord> records, HeadPosition start, HeadPosition head,
                       const MachinePara& para, const MotionLimits& limits)
    : m_records(records), m_start(start), m_head(head), m_speeds(SpeedsOf(para)), m_limits(limits)
{
    m_limits.acceleration = Usable(limits.acceleration);
    // A deviation of 0 makes CornerSpeed return 0 at every corner that is not practically
    // straight.
    m_limits.junctionDeviation = std::isfinite(limits.junctionDeviation) ? std::max(0.0, limits.junctionDeviation) : 0.0;
    // Lower right means greatest x and least y, so the search starts from the opposite extremes.
    HeadPosition lowerRight{INT32_MIN, INT32_MAX};
    for (const WireRecord& record : records) {
        const HeadPosition to = RecordTarget(start, record);
        lowerRight = {std::max(lowerRight.x, to.x), std::min(lowerRight.y, to.y)};
    }
    m_stop = StopPlaceOf(para, m_speeds, !records.empty(), lowerRight);
    // One entry per move plus one for the end of the page. Entries that LimitCorners leaves at 0
    // are full stops, the first and last among them.
    m_corners.assign(records.size() + (m_stop.moves ? 1 : 0) + 1, 0.0);
    LimitCorners();
    Plan();
    for (size_t i = 0; i < Moves(); ++i)
        m_seconds += Move(i).Seconds();
}

// The first segment starts at the head's actual position and counts as following a plain move, so
// a page that opens with a cut includes the knife's wait. The index after the last record is the
// stop move.
PageMotion::Segment PageMotion::SegmentOf(size_t i) const
{
    const HeadPosition from = i == 0 ? m_head : RecordTarget(m_start, m_records[i - 1]);
    const char previous = i == 0 ? kTagMove : m_records[i - 1].tag;
    if (i < m_records.size())
        return {from, RecordTarget(m_start, m_records[i]), m_records[i].tag, previous};
    return {from, m_stop.to, kTagMove, previous};
}

// The highest speed at each corner that the corner itself allows: the lower of the two moves'
// speeds and the cornering speed, none where the head must stop.
void PageMotion::LimitCorners()
{
    Direction previous;
    double previousLength = 0.0;
    for (size_t i = 0; i < Moves(); ++i) {
        const Segment s = SegmentOf(i);
        const double length = m_speeds.Millimetres(s.from, s.to);
        const Direction direction = length > 0.0 ? DirectionOf(m_speeds, s.from, s.to, length) : Direction{};
        // A move of no length has no direction, so a repeated point stops the head at both its
        // corners.
        const bool flowsOn = i > 0 && s.tag == s.previousTag && previousLength > 0.0 && length > 0.0;
        if (flowsOn) {
            const double nominal = std::min(m_speeds.ForTool(s.previousTag), m_speeds.ForTool(s.tag));
            // CornerSpeed is infinite for a straight continuation, which leaves the tool's speed
            // as the limit.
            m_corners[i] = std::min(nominal, CornerSpeed(previous, direction, m_limits));
        }
        previous = direction;
        previousLength = length;
    }
}

// Backward, no corner faster than the head can stop from by the end of the page; forward, none
// faster than it can reach from the start.
void PageMotion::Plan()
{
    const double twiceAcceleration = 2.0 * m_limits.acceleration;
    // With acceleration 1000 and a last move of 2 mm ending at rest, a corner of 200 mm/s drops to
    // sqrt(4000), about 63 mm/s.
    for (size_t i = Moves(); i-- > 0;) {
        const Segment s = SegmentOf(i);
        const double length = m_speeds.Millimetres(s.from, s.to);
        const double next = m_corners[i + 1];
        m_corners[i] = std::min(m_corners[i], std::sqrt(next * next + twiceAcceleration * length));
    }
    // A corner lowered here is still no slower than the one before it, so the braking limits set
    // by the backward pass hold.
    for (size_t i = 0; i < Moves(); ++i) {
        const Segment s = SegmentOf(i);
        const double length = m_speeds.Millimetres(s.from, s.to);
        const double entry = m_corners[i];
        m_corners[i + 1] = std::min(m_corners[i + 1], std::sqrt(entry * entry + twiceAcceleration * length));
    }
}

PlannedMove PageMotion::Move(size_t i) const
{
    const Segment s = SegmentOf(i);
    PlannedMove move;
    move.from = s.from;
    move.to = s.to;
    move.tag = s.tag;
    move.wait = i < m_records.size() ? m_speeds.KnifeDownBefore(s.previousTag, s.tag) : 0.0;
    // Plan has made both end speeds reachable within the length, so the ramps fit the move.
    move.profile = Trapezoid::Of(m_speeds.Millimetres(s.from, s.to), m_corners[i], m_speeds.ForTool(s.tag),
                                 m_corners[i + 1], m_limits.acceleration);
    return move;
}

} // namespace vantrel
