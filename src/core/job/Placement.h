#pragma once

#include "link/MachinePara.h"
#include "link/Protocol.h"
#include "model/Geometry.h"

#include <cstdint>

// Where a page lands on the machine's table. The machine cuts a page from its start point; the
// preparation raises it by the margin first, and the point list moves every knife curve by its
// knife's offset. The placement view draws the page there, on the table.
namespace vantrel {

struct Placement {
    int32_t tableWidthMm = 0;
    int32_t tableHeightMm = 0;
    Point start;       // the start point, plotter units
    int32_t margin = 0; // how far the preparation raises the page, plotter units
    Point halfCutOffset;
    Point fullCutOffset;

    // Where a page's curve of this kind lies on the table: the start point, the margin and,
    // for a knife, the knife's offset added.
    Point ShiftFor(int kind) const;
    // Where the prepared page's points lie: they carry the margin and the offsets already.
    Point PreparedShift() const { return start; }
};

// Pulses on the table to plotter units: divided by the pulses per mm and times 40, truncated; 0
// for a factor the machine could not have.
int32_t PulsesToUnits(int32_t pulses, double pulsesPerMm);

// The table and offsets of the parameter block once read (paraLoaded), else the display area with
// no offsets; the start point as the machine reported it, in pulses; the margin from the
// YStartPlotPos setting (mm), none when it is 0 or below.
Placement PlacementOf(const MachinePara& para, bool paraLoaded, HeadPosition startPulses, int32_t yStartPlotPos,
                      int32_t displayWidthMm, int32_t displayHeightMm);

} // namespace vantrel
