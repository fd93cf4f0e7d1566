/*
 * Sums each step's distance in plot units under the tool of the point it ends at, then turns the
 * sums into metres.
 */
#include "record/PathLengths.h"

#include "model/Geometry.h"

namespace vantrel {

namespace {

constexpr double kMmPerMetre = 1000.0;
constexpr double kUnitsPerMetre = kUnitsPerMm * kMmPerMetre;

Tool ToolOfTag(char tag)
{
    switch (tag) {
    case kTagPen:
        return Tool::Pen;
    case kTagHalfCut:
        return Tool::HalfCut;
    case kTagFullCut:
        return Tool::FullCut;
    default:
        return Tool::Travel;
    }
}

} // namespace

ToolMetres PathLengths(std::span<const PlotPoint> points)
{
    ToolMetres units{};
    Point last{0, 0};
    for (const PlotPoint& point : points) {
        const Point here{point.x, point.y};
        // A move to (30, 0), then a pen point at (30, 40), adds 30 to Travel and 40 to Pen.
        units[static_cast<size_t>(ToolOfTag(point.tag))] += Distance(last, here);
        last = here;
    }
    for (double& length : units)
        length /= kUnitsPerMetre;
    return units;
}

} // namespace vantrel
