#pragma once

#include "link/MachinePara.h"
#include "link/Protocol.h"

#include <vector>

// The head's motion, in machine time (seconds) and pulses.
namespace vantrel::sim {

// Speeds of the parameter block in mm per second, and its pulse factors. Values a machine could
// not run with (zero, negative or not finite) are taken as 1.
struct MotionSpeeds {
    double pulsesPerMmX = 1.0;
    double pulsesPerMmY = 1.0;
    double travel = 10.0;
    double draw = 10.0;
    double halfCut = 10.0;
    double fullCut = 10.0;

    double ForTool(char tag) const;
};

MotionSpeeds SpeedsOf(const MachinePara& para);

// Straight moves one after another, each at the speed of the tool that makes it.
class Path {
public:
    explicit Path(HeadPosition from = {});

    void MoveTo(HeadPosition to, char tag, const MotionSpeeds& speeds);
    double Duration() const;
    HeadPosition End() const;
    // Where the head is after this many seconds of the path.
    HeadPosition At(double seconds) const;

private:
    struct Segment {
        HeadPosition from;
        HeadPosition to;
        double start = 0.0;
        double end = 0.0;
    };
    HeadPosition m_from;
    std::vector<Segment> m_segments;
};

} // namespace vantrel::sim
