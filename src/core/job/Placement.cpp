/*
 * Works out where a page lies on the table, in plotter units. PlacementOf gathers the table size,
 * start point, margin and knife offsets from the parameters, and ShiftFor later adds up those that
 * apply to a curve's kind.
 */
#include "job/Placement.h"

#include "job/PointList.h"
#include "model/Curve.h"

#include <cmath>

namespace vantrel {

namespace {

Point OffsetUnits(int16_t x, int16_t y)
{
    return {int32_t{x} * kOffsetUnitsPerTenthMm, int32_t{y} * kOffsetUnitsPerTenthMm};
}

} // namespace

Point Placement::ShiftFor(int kind) const
{
    // Sums saturate, so extreme values stop at the int32 limit and do not wrap to the other side
    // of the table.
    const Point raised{start.x, SaturatingAdd(start.y, margin)};
    const Point offset = IsHalfCutTool(kind) ? halfCutOffset : IsFullCutTool(kind) ? fullCutOffset : Point{};
    return {SaturatingAdd(raised.x, offset.x), SaturatingAdd(raised.y, offset.y)};
}

int32_t PulsesToUnits(int32_t pulses, double pulsesPerMm)
{
    if (!std::isfinite(pulsesPerMm) || pulsesPerMm <= 0.0)
        return 0;
    // At 100 pulses per mm, 1000 pulses are 10 mm, or 400 units.
    return TruncToInt(pulses / pulsesPerMm * kUnitsPerMm);
}

Placement PlacementOf(const MachinePara& para, bool paraLoaded, HeadPosition startPulses, int32_t yStartPlotPos,
                      int32_t displayWidthMm, int32_t displayHeightMm)
{
    Placement placement;
    // The product is formed in 64 bits and then clamped to int32 by the saturating add. A setting
    // of 5 mm gives 200 units.
    placement.margin = yStartPlotPos > 0 ? SaturatingAdd(0, int64_t{yStartPlotPos} * kUnitsPerMm) : 0;
    // Without parameters the start point and the offsets stay zero, but the margin set above still
    // holds.
    if (!paraLoaded) {
        placement.tableWidthMm = displayWidthMm;
        placement.tableHeightMm = displayHeightMm;
        return placement;
    }
    placement.tableWidthMm = para.tableLengthX;
    placement.tableHeightMm = para.tableLengthY;
    placement.start = {PulsesToUnits(startPulses.x, para.xPulsesPerMm), PulsesToUnits(startPulses.y, para.yPulsesPerMm)};
    placement.halfCutOffset = OffsetUnits(para.halfKnifeOffsetX, para.halfKnifeOffsetY);
    placement.fullCutOffset = OffsetUnits(para.fullKnifeOffsetX, para.fullKnifeOffsetY);
    return placement;
}

} // namespace vantrel
