#pragma once

#include "link/MachinePara.h"
#include "link/PointRecord.h"
#include "link/Protocol.h"

#include <algorithm>
#include <climits>
#include <span>

// How the machine carries out a page, as far as time goes. It runs the page's records in order,
// each a straight move from where the head is to the record's point (the start point added) at
// the speed of the record's tool: travel speed for a move, drawing speed for the pen, the knife's
// own speed for a cut. Before a knife's first stroke after a move it lowers the knife and waits
// its knife-down delay. After the last record it travels to its stop place: the lower right of
// the page's points (largest x, smallest y), or the head stop coordinates of the parameter block.
//
// Every move starts and ends at full speed. A real machine accelerates and slows down, which
// this leaves out: on a page of many short moves a real machine takes longer.
namespace vantrel {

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
    // A straight move between two positions in pulses at the tool's speed.
    double MoveSeconds(HeadPosition from, HeadPosition to, char tag) const;
};

MotionSpeeds SpeedsOf(const MachinePara& para);

// How long the head jogs to go `mm`: the machine jogs at its travel speed, and moves from the jog
// command until the stop command arrives, so a step of that length is the time between the two.
double JogStepSeconds(const MachinePara& para, double mm);

// Where a record takes the head: its pulses from the start point.
HeadPosition RecordTarget(HeadPosition start, const WireRecord& record);

// Where the head goes when the page is done, given the records' targets' largest x and smallest
// y; none for an empty page that stops at the lower right.
struct StopMove {
    bool moves = false;
    HeadPosition to;
};
StopMove StopPlaceOf(const MachinePara& para, const MotionSpeeds& speeds, bool hasRecords, HeadPosition lowerRight);

// Calls step(from, to, tag, waitSeconds, moveSeconds) for every move of the page in order, the
// move to the stop place last (with tag 'M'), and returns the machine seconds of the whole run.
template <class Step>
double RunPage(std::span<const WireRecord> records, HeadPosition start, HeadPosition head, const MachinePara& para,
               Step&& step)
{
    const MotionSpeeds speeds = SpeedsOf(para);
    double seconds = 0.0;
    char previous = kTagMove;
    HeadPosition lowerRight{INT32_MIN, INT32_MAX};
    for (const WireRecord& record : records) {
        const HeadPosition to = RecordTarget(start, record);
        const double wait = speeds.KnifeDownBefore(previous, record.tag);
        const double move = speeds.MoveSeconds(head, to, record.tag);
        step(head, to, record.tag, wait, move);
        seconds += wait + move;
        lowerRight = {std::max(lowerRight.x, to.x), std::min(lowerRight.y, to.y)};
        head = to;
        previous = record.tag;
    }
    const StopMove stop = StopPlaceOf(para, speeds, !records.empty(), lowerRight);
    if (stop.moves) {
        const double move = speeds.MoveSeconds(head, stop.to, kTagMove);
        step(head, stop.to, kTagMove, 0.0, move);
        seconds += move;
    }
    return seconds;
}

} // namespace vantrel
