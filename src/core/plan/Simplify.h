#pragma once

#include "model/Geometry.h"

#include <span>
#include <vector>

namespace vantrel::plan {

// The points of a stroke that a path within `tolerance` (plotter units) of it needs: its first and
// last points and as few between as one pass finds, each of them one of the stroke's own points.
// Every point of the stroke lies within the tolerance of the simplified path and every point of
// the simplified path within the tolerance of the stroke, so a closed stroke stays closed and its
// overlapping ends stay where they were. A tolerance of 0 or less keeps every point.
//
// From each point kept, the next is the farthest along the stroke whose line from the point kept
// passes within the tolerance of every point between, with those points no farther out than it:
// the directions that pass a point within the tolerance form a wedge, and the wedges of the
// points between are intersected as the pass goes on. Each point is looked at once, so a stroke
// of any length takes linear time.
std::vector<Point> SimplifyStroke(std::span<const Point> points, double tolerance);

} // namespace vantrel::plan
