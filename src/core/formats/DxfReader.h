#pragma once

#include "formats/DrawingResult.h"
#include "hpgl/LabelRenderer.h"
#include "settings/ImportTools.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

// Blocks may insert blocks this deep, and one drawing may place this many block instances.
inline constexpr int kMaxInsertDepth = 16;
inline constexpr std::size_t kMaxBlockInstances = 1000000;

// Reads an ASCII DXF drawing, given whole, into one page. DXF keeps its y axis; coordinates are in
// the units of $INSUNITS (millimetres when it is missing or 0). libdxflib tokenises the file and
// hands over its entities:
//   LINE, LWPOLYLINE and 2D POLYLINE (bulges as arcs), ARC, CIRCLE, ELLIPSE, SPLINE (NURBS from
//   knots, control points and weights; fit points alone as a polyline through them), INSERT of a
//   block with base point, scale, rotation and column/row arrays (entities on layer 0 of a block
//   take the layer of the insert), TEXT and MTEXT drawn by `labels` with the stroke fonts, always
//   with the pen.
//   Entities whose extrusion points down (0, 0, -1) are mirrored as their object coordinates say.
//   Everything else (points, hatches, dimensions, 3D meshes) is left out.
// Every other curve takes the tool of its layer from `tools`. Curves are flattened within kFlatness.
//
// Before libdxflib sees a group, the counts that make it allocate (vertices, knots, control and
// fit points) are checked against the groups the file still holds, and their sum against the whole
// file: a file cannot make it allocate more than its own size allows.
DrawingResult ReadDxf(std::string_view bytes, const std::string& name, const ImportToolMaps& tools,
                      LabelRenderer* labels);

} // namespace vantrel
