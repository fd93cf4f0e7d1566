#pragma once

#include "link/PointRecord.h"
#include "record/PageRecord.h"

#include <span>

namespace vantrel {

// The length of a page's path by tool, in metres, from the points sent: each point's distance
// from the one before it counts for the tool it is drawn with, and a move ('M', the start of every
// curve) counts as travel. The head is taken to start at the first point's origin (0, 0), where
// the machine's start point lies in the page's own frame.
ToolMetres PathLengths(std::span<const PlotPoint> points);

} // namespace vantrel
