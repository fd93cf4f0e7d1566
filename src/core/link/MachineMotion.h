#pragma once

#include "link/MachinePara.h"
#include "link/PointRecord.h"
#include "link/Protocol.h"

#include <cstddef>
#include <span>
#include <vector>

// How the machine carries out a page, as far as time goes. It runs the page's records in order,
// each a straight move from where the head is to the record's point (the start point added) at
// the speed of the record's tool: travel speed for a move, drawing speed for the pen, the knife's
// own speed for a cut. Before a knife's first stroke after a move it lowers the knife and waits
// its knife-down delay. After the last record it travels to its stop place: the lower right of
// the page's points (largest x, smallest y), or the head stop coordinates of the parameter block.
//
// The head accelerates and slows down at one acceleration, and takes corners as GRBL's planner
// does: each move is a trapezoid (up from its entry speed at the acceleration, on at its tool's
// speed if there is room, down to its exit speed), and the speed through the corner between two
// moves is the highest at which a circle touching both, deviating from the corner by the junction
// deviation, is taken at the acceleration. The head stops where the tool changes, where a knife is
// lowered, where a move has no length, where it reverses, and at both ends of the page. The whole
// page is planned at once: the machine holds all of it before it starts.
//
// The simulated machine moves by this model and the time estimate runs it, so the two agree by
// construction.
namespace vantrel {

// What the parameter block does not hold. A realistic flatbed plotter-cutter's head.
inline constexpr double kDefaultAcceleration = 3000.0;     // mm/s², about 0.3 g
inline constexpr double kDefaultJunctionDeviation = 0.05;  // mm

struct MotionLimits {
    double acceleration = kDefaultAcceleration;
    double junctionDeviation = kDefaultJunctionDeviation;
};

// The parameter block's speeds in mm per second and its waits in seconds. A speed or factor the
// machine could not run with (zero, negative, not finite) counts as 1 cm/s or 1 pulse per mm.
struct MotionSpeeds {
    double pulsesPerMmX = 1.0;
    double pulsesPerMmY = 1.0;
    double travel = 10.0;
    double draw = 10.0;
    double halfCut = 10.0;
    double fullCut = 10.0;
    double halfKnifeDown = 0.0;
    double fullKnifeDown = 0.0;

    double ForTool(char tag) const;
    // The wait before a record of tag that follows one of previous: a knife lowered for a cut
    // that does not continue the same knife's stroke.
    double KnifeDownBefore(char previous, char tag) const;
    // The length of a straight move between two positions in pulses, mm.
    double Millimetres(HeadPosition from, HeadPosition to) const;
};

MotionSpeeds SpeedsOf(const MachinePara& para);

// How long the head jogs to go `mm`: the machine jogs at its travel speed, and moves from the jog
// command until the stop command arrives, so a step of that length is the time between the two.
double JogStepSeconds(const MachinePara& para, double mm);

// One move's speed over its length, mm and seconds: from the entry speed up at the acceleration
// to the cruise speed, on at it, and down to the exit speed. A move too short to reach its tool's
// speed peaks below it.
struct Trapezoid {
    double length = 0.0;
    double entry = 0.0;
    double cruise = 0.0;
    double exit = 0.0;
    double acceleration = 0.0;

    // A move of this length between the two speeds that the acceleration can join over it.
    static Trapezoid Of(double length, double entry, double nominal, double exit, double acceleration);
    double Seconds() const;
    // The distance covered after t seconds of the move, 0 before it and the length after it.
    double DistanceAt(double t) const;
};

// A move from stop to stop.
Trapezoid StopToStop(double length, double nominal, const MotionLimits& limits);

// Where a record takes the head: its pulses from the start point.
HeadPosition RecordTarget(HeadPosition start, const WireRecord& record);

// Where the head goes when the page is done, given the records' targets' largest x and smallest
// y; none for an empty page that stops at the lower right.
struct StopMove {
    bool moves = false;
    HeadPosition to;
};
StopMove StopPlaceOf(const MachinePara& para, const MotionSpeeds& speeds, bool hasRecords, HeadPosition lowerRight);
// The head stops at the head stop coordinates rather than at the page's lower right.
bool StopsAtCoordinates(const MachinePara& para);

// One move of a page as the machine runs it.
struct PlannedMove {
    HeadPosition from;
    HeadPosition to;
    char tag = kTagMove;
    double wait = 0.0; // the knife lowered before the move starts
    Trapezoid profile;

    double Seconds() const { return wait + profile.Seconds(); }
};

// The moves of a page, planned as a whole: its records from the head, then the move to the stop
// place (tag 'M'). Keeps a view of the records, which must outlive it, and one speed per corner.
class PageMotion {
public:
    PageMotion(std::span<const WireRecord> records, HeadPosition start, HeadPosition head, const MachinePara& para,
               const MotionLimits& limits = {});

    size_t Moves() const { return m_corners.size() - 1; }
    PlannedMove Move(size_t i) const;
    // The whole run, the move to the stop place included.
    double Seconds() const { return m_seconds; }

private:
    struct Segment {
        HeadPosition from;
        HeadPosition to;
        char tag;
        char previousTag;
    };
    Segment SegmentOf(size_t i) const;
    void LimitCorners();
    void Plan();

    std::span<const WireRecord> m_records;
    HeadPosition m_start;
    HeadPosition m_head;
    MotionSpeeds m_speeds;
    MotionLimits m_limits;
    StopMove m_stop;
    std::vector<double> m_corners; // the speed at the start of move i, and after the last move
    double m_seconds = 0.0;
};

} // namespace vantrel
