#pragma once

#include "link/MachineMotion.h"

#include <vector>

// The head's motion, in machine time (seconds) and pulses. The moves and their speeds are the
// core's motion model (link/MachineMotion.h), so that what the PC estimates and what the
// simulated machine does come from one set of rules.
namespace vantrel::sim {

// Moves one after another, each with the wait before it.
class Path {
public:
    explicit Path(HeadPosition from = {});

    void Add(const PlannedMove& move);
    double Duration() const;
    HeadPosition End() const;
    // Where the head is after this many seconds of the path.
    HeadPosition At(double seconds) const;

private:
    struct Segment {
        PlannedMove move;
        double start = 0.0; // the wait begins
        double end = 0.0;   // the move is over
    };

    HeadPosition m_from;
    std::vector<Segment> m_segments;
};

// The whole of a page's run as the machine plans it.
Path PathOf(const PageMotion& motion, HeadPosition head);

} // namespace vantrel::sim
