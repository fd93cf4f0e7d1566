#pragma once

#include "model/Page.h"

#include <cstdint>

namespace vantrel {

// A turn of more than this is a sharp corner: the preparation loops a knife round it or cuts the
// curve apart there, each made for the direction the knife runs in.
inline constexpr double kSharpTurnDegrees = 45.0;

// How the cut plan (plan/CutPlan.h) orders and simplifies a prepared page before it goes to the
// machine: the settings of the section "CutPlan". All 0 is the page as prepared, pen curves first,
// then half cuts, then full cuts, each group in page order.
struct CutPlanSettings {
    int32_t Order = 0;    // 0: page order; 1: planned, the head's travel as short as it can find
    int32_t Grouping = 0; // 0: by tool; 1: piece by piece; 2: whichever is faster for the page
    int32_t Simplify = 0; // tolerance in micrometres; 0: every point as prepared

    // The plan changes anything at all.
    bool Active() const { return Order != 0 || Grouping != 0 || Simplify != 0; }
    bool operator==(const CutPlanSettings&) const = default;
};

// What the preparation reads from the software settings and from the machine's parameters,
// taken when a job starts, and what the cut plan after it reads.
struct PrepareInputs {
    int32_t YStartPlotPos = 40;        // mm; the page is raised by this much when it is above 0
    int32_t CutUpAtSA = 0;             // sharp corners: 0 gets corner loops, otherwise cut apart
    int32_t SharpAngleCompensite = 20; // plotter units: loop radius, overcut at a cut-apart corner
    int32_t StartEndCompensite = 20;   // plotter units: how far both ends of a cut curve move out
    uint16_t xOutputPerMetre = 10000;  // 0.1 mm the machine travels for one metre; 0 counts as 10000
    uint16_t yOutputPerMetre = 10000;
    uint8_t squareness = 100;          // 0.01 degree around 100; 100 is square
    CutPlanSettings plan = {};         // read by the plan only

    bool operator==(const PrepareInputs&) const = default;
};

// Fits a copy of a page to the machine and shapes its knife paths: margin, one-metre
// calibration, smoothing, squareness, clean-up, joins, sharp corners, lengthened ends, then box
// and tool extents. Curves keep their order and direction; pieces of a curve cut apart follow it.
void PrepareWorkPage(COnePage& workPage, const PrepareInputs& inputs);

// Cuts every curve whose kind is not exactly pen apart at each turn of more than 45 degrees.
// Each piece is inserted after the one it was cut from; at the corner the earlier piece runs on
// past it and the later one starts before it, both by the overcut, so the two cuts cross.
void CutApartAtSharpAngles(COnePage& page, double overcut);

} // namespace vantrel
