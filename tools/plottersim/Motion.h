#pragma once

#include "link/MachineMotion.h"

#include <vector>

// The head's motion, in machine time (seconds) and pulses. The machine's speeds and waits are
// the core's motion model (link/MachineMotion.h), so that what the PC estimates and what the
// simulated machine does come from one set of rules.
namespace vantrel::sim {

// Straight moves and waits one after another.
class Path {
public:
    explicit Path(HeadPosition from = {});

    void MoveTo(HeadPosition to, char tag, const MotionSpeeds& speeds);
    // The head stays where it is this long (a knife being lowered).
    void Wait(double seconds);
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
    void Add(HeadPosition to, double seconds);

    HeadPosition m_from;
    std::vector<Segment> m_segments;
};

} // namespace vantrel::sim
