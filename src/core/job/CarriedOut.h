#pragma once

#include "link/PointRecord.h"
#include "link/Protocol.h"
#include "model/Page.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// What of a page the machine has certainly carried out, and how a resume continues from there.
//
// Certain is only what the head was seen to have passed. A block the machine took is not carried
// out, and neither is the time the estimate gives. A head read counts once the state queries on
// both sides of it found the machine working: the page then ran from one to the other, so the
// head stood on the page's path when it was read, and neither a restart (which sends the head to
// the origin) nor a jog in a pause can have put it elsewhere. The read is taken to the path at the
// first place within half a millimetre of it at or after the place already certain: if the path
// passes that spot more than once, the head stands at one of them, and the first is behind it or
// at it. So the place certain never runs ahead of the machine; it lags it by at most one cycle of
// the job thread's queries, or more where the path comes back to where the head is.
namespace vantrel {

// A head further than this from the path (plotter units) is not on it.
inline constexpr double kOnPathTolerance = 0.5 * kUnitsPerMm;

// FNV-1a over every point's coordinates and tool letter, and the count.
uint64_t PointsDigest(std::span<const PlotPoint> points);

// The lengths of the moves up to `upTo` by tool: the move into each point counts for the point's
// tool letter ('M' as travel); the move under way counts up to the place. A place past the last
// point takes the whole list.
ToolLengths LengthsUpTo(std::span<const PlotPoint> points, const PathPlace& upTo);
ToolLengths PathLengthsOf(std::span<const PlotPoint> points);

// Whether a lies before b on the path.
bool IsBefore(std::span<const PlotPoint> points, const PathPlace& a, const PathPlace& b);

// The share of the path's whole length (every move) up to the place, in per mille.
int32_t PermilleAt(std::span<const PlotPoint> points, const PathPlace& place);

// What a resume sends: a travel move to a place `overlap` plotter units of path before the stop,
// within the stroke under way (never back past the move that starts it), then the rest of the
// list from the point after that place. The first stroke after the travel is drawn with the tool
// of the stroke it continues, so the machine lowers the tool that was down. A stop on a travel
// move resumes at the next curve's start, since the one before it was carried out whole.
struct ResumeRun {
    std::vector<PlotPoint> points;
    uint32_t firstMove = 0; // the move of the whole list the travel leads into
};
ResumeRun ResumeFrom(std::span<const PlotPoint> whole, const PathPlace& stop, double overlap);

// A place on a run's own list as a place on the whole list: the same for a run from the start;
// for a resume, the travel to the resume place stands for nothing carried out (none).
std::optional<PathPlace> WholePlace(const ResumeRun* resume, const PathPlace& runPlace);

// Follows one run of a page on the job thread: the state answers and head reads in the order they
// are made, the head in pulses on the table.
class CarriedOutTracker {
public:
    CarriedOutTracker() = default;
    CarriedOutTracker(std::span<const PlotPoint> points, HeadPosition start, PulsesPerMm scale);

    // A state query was answered.
    void Answered(uint8_t state);
    // The head was read after an answer.
    void HeadRead(HeadPosition head);
    // The machine reports the run finished: all of it was carried out.
    void Finished();

    // The place of the run's own list carried out for certain; move 0 at the start point before
    // anything.
    const PathPlace& Certain() const { return m_certain; }
    // Something past the first point was carried out.
    bool Started() const { return m_certain.move > 0; }

private:
    void Take(HeadPosition head);

    std::span<const PlotPoint> m_points;
    HeadPosition m_start;
    PulsesPerMm m_scale;
    uint8_t m_lastAnswer = mstate::NotConnected;
    std::optional<HeadPosition> m_pending;
    PathPlace m_certain;
};

} // namespace vantrel
