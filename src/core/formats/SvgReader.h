#pragma once

#include "formats/DrawingResult.h"
#include "settings/ImportTools.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

// The XML tree of a drawing may nest this deep and hold this many elements.
inline constexpr int kMaxSvgDepth = 64;
inline constexpr std::size_t kMaxSvgElements = 1000000;

// Reads an SVG drawing, given whole, into one page. libxml2 parses the XML (no network, no
// external entities, its own limits on entity expansion); SVG++ walks the elements and hands over
// their geometry:
//   path (every command, arcs included), rect (rounded corners too), circle, ellipse, line,
//   polyline and polygon, in svg and g elements with nested transforms, viewBox with
//   preserveAspectRatio, and width and height in mm, cm, in, pt, pc and px (96 per inch). Text,
//   images, use, symbols, markers, clipping and style sheets are left out; stroke and fill come
//   from attributes and style attributes, inherited down the tree.
// A shape with a stroke takes the tool of its stroke colour; a shape filled and not stroked is
// cut along its outline with the tool of its fill colour when the table names that colour, and
// with the full-cut knife otherwise; a shape with neither is not drawn. SVG's y axis runs down:
// the drawing comes out upright, the top of its viewport at the top. Curves are flattened
// within kFlatness.
DrawingResult ReadSvg(std::string_view bytes, const std::string& name, const ImportToolMaps& tools);

} // namespace vantrel
