#pragma once

#include "job/TimeEstimate.h"
#include "link/MachineMotion.h"
#include "link/MachinePara.h"
#include "link/PointRecord.h"
#include "model/CutPath.h"
#include "model/Page.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// What the machine will make of a page: the prepared page flattened into its points (chamfers,
// corner loops, overcuts, pieces cut apart, lengthened ends, the margin and the knife offsets all
// in), in the order they are cut, with the moment each is reached. The plot view draws it over the
// page, and follows the head along it while the page is cut.
namespace vantrel {

struct KnifePath {
    std::vector<PlotPoint> points; // plotter units, from the machine's start point
    CutTimeline timeline;
    MotionSpeeds speeds;

    // The run to the last point, without the move to the stop place.
    double Seconds() const;
};

// A copy of the page prepared, planned and flattened as a start would do it. A page without
// curves has no path.
KnifePath MakeKnifePath(const COnePage& page, const PrepareInputs& inputs, const MachinePara& para);
KnifePath KnifePathOf(std::vector<PlotPoint> points, const MachinePara& para, HeadPosition start = {},
                      std::optional<HeadPosition> head = std::nullopt);

// Where the tool is at a moment of the run: the last point reached, the position between it and
// the next (plotter units) and the tool of the move under way ('M' when travelling).
struct ToolAt {
    size_t reached = 0; // points reached: 0 before the first
    Point position;
    char tag = kTagMove;
};
ToolAt ToolAtTime(const KnifePath& path, double seconds);

// Where on the path the head stands, given its position (plotter units from the start point), the
// points already reached and the moment of the run the machine is expected to be at. The moves
// from the one under way on, as far as the machine could have come by half as long again, are
// looked at; the closest wins, and of moves about as close (a closed outline passes its start
// twice) the one nearest the expected moment. The points reached never go back. `found` is false
// when no move comes within the tolerance: the head is not on this path.
struct PathFollow {
    bool found = false;
    size_t reached = 0;
    double seconds = 0.0;
    Point position; // the closest point of the path, plotter units
};
PathFollow FollowHead(const KnifePath& path, Point head, size_t reached, double expectedSeconds, double tolerance);

// The first place of the path at or after `from` that comes within the tolerance of the head
// (plotter units from the start point): the closest point of the first move that does; none when
// no move does. A move of the path leads into each point, the first one from the start point.
std::optional<PathPlace> FirstPlaceNear(std::span<const PlotPoint> points, Point head, const PathPlace& from,
                                        double tolerance);

// A digest of what the preparation and the plan of a page depend on: its curves (kinds and
// points), the inputs and the parameter block. Equal digests stand for the same result.
uint64_t PageDigest(const COnePage& page, const PrepareInputs& inputs, const MachinePara& para);

} // namespace vantrel
