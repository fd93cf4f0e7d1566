#pragma once

#include "link/MachinePara.h"
#include "model/Page.h"
#include "plan/Tour.h"

#include <cstdint>
#include <vector>

// The strokes of a prepared page as the plan sees them: what each is, where the head enters and
// leaves it on the table, and which closed cuts hold it.
namespace vantrel::plan {

inline constexpr int32_t kNoStroke = -1;

struct Stroke {
    uint32_t curve = 0;            // in the prepared page
    char tool = 'P';               // kTagPen, kTagHalfCut, kTagFullCut
    Point offset;                  // the tool's on the table, plotter units
    Spot entry;                    // the first point on the table, the tool's offset added
    Spot exit;                     // the last point, the same
    bool closed = false;           // a full cut that comes back to where it started: it frees a piece
    bool reversible = false;       // runs the same backwards: the pen, or a knife without a sharp corner
    double area = 0.0;             // enclosed, for a closed cut
    int32_t parent = kNoStroke;    // the smallest closed cut that holds it
    std::vector<uint32_t> holders; // every closed cut that holds it
};

// A point of a stroke where the machine takes it: the tool's offset added.
Spot OnTable(Point p, Point offset);

// Every curve the machine is sent (pen, half-cut and full-cut kinds), in page order. A curve is
// closed when its ends lie within closeGap (plotter units) of each other: the preparation
// lengthens both ends of a closed cut past each other.
std::vector<Stroke> StrokesOf(const COnePage& page, const MachinePara& para, double closeGap);

// The holders of every stroke: a closed cut holds a stroke when at least two of three of the
// stroke's points (its ends and its middle, or three spread along a closed stroke) lie inside
// it, and, for a closed stroke, when it also encloses more. So no two closed cuts hold each
// other, and the relation has no cycle.
void FindHolders(const COnePage& page, std::vector<Stroke>& strokes);

} // namespace vantrel::plan
