#include "link/MachineMotion.h"

#include "model/Geometry.h"

#include <cmath>

namespace vantrel {

namespace {

constexpr double kMmPerCm = 10.0;
constexpr double kSecondsPerMs = 0.001;
// The head stop place: 1 is the head stop coordinates, anything else the page's lower right.
constexpr uint8_t kStopAtCoordinates = 1;

double Usable(double v)
{
    return std::isfinite(v) && v > 0.0 ? v : 1.0;
}

double MmPerSecond(uint8_t cmPerSecond)
{
    return Usable(cmPerSecond) * kMmPerCm;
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

double MotionSpeeds::MoveSeconds(HeadPosition from, HeadPosition to, char tag) const
{
    const double dx = static_cast<double>(int64_t{to.x} - from.x) / pulsesPerMmX;
    const double dy = static_cast<double>(int64_t{to.y} - from.y) / pulsesPerMmY;
    return std::hypot(dx, dy) / ForTool(tag);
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

double JogStepSeconds(const MachinePara& para, double mm)
{
    return mm / SpeedsOf(para).travel;
}

HeadPosition RecordTarget(HeadPosition start, const WireRecord& record)
{
    return {SaturatingAdd(start.x, record.x), SaturatingAdd(start.y, record.y)};
}

StopMove StopPlaceOf(const MachinePara& para, const MotionSpeeds& speeds, bool hasRecords, HeadPosition lowerRight)
{
    if (para.headStopPlace == kStopAtCoordinates)
        return {true, {TruncToInt(para.headStopX * speeds.pulsesPerMmX), TruncToInt(para.headStopY * speeds.pulsesPerMmY)}};
    return {hasRecords, lowerRight};
}

} // namespace vantrel
