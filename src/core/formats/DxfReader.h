#pragma once

#include "formats/DrawingResult.h"
#include "hpgl/LabelRenderer.h"
#include "settings/ImportTools.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

// Blocks may insert blocks this deep (the walk recurses once a level, and the instance and point
// limits bound its time), and one drawing may place this many block instances.
inline constexpr int kMaxInsertDepth = 64;
inline constexpr std::size_t kMaxBlockInstances = 1000000;

// Reads an ASCII DXF drawing, given whole, into one page. DXF keeps its y axis; coordinates are in
// the units of $INSUNITS (millimetres when it is missing or 0). The reader reads the groups of
// LINE, LWPOLYLINE and VERTEX itself, as libdxflib would, and hands every other entity's groups to
// libdxflib; an entity counts once the next one begins. It reads:
//   LINE, LWPOLYLINE and 2D POLYLINE (bulges as arcs), ARC, CIRCLE, ELLIPSE, SPLINE (NURBS from
//   knots, control points and weights; fit points alone as a polyline through them), INSERT of a
//   block with base point, scale, rotation and column/row arrays (entities on layer 0 of a block
//   take the layer of the insert), TEXT and MTEXT drawn by `labels` with the stroke fonts, always
//   with the pen.
//   Entities whose extrusion points down (0, 0, -1) are mirrored as their object coordinates say.
//   Everything else (points, hatches, dimensions, 3D meshes) is left out.
// Every other curve takes the tool of its layer from `tools`. Curves are flattened within kFlatness.
//
// Before a group is read, the counts that make the reader or libdxflib allocate (vertices, knots,
// control and fit points) are checked against the groups the file still holds, and their sum
// against the whole file: a file cannot make them allocate more than its own size allows.
DrawingResult ReadDxf(std::string_view bytes, const std::string& name, const ImportToolMaps& tools,
                      LabelRenderer* labels);

} // namespace vantrel
