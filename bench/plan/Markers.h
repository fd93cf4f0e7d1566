#pragma once

#include "model/Page.h"

#include <cstddef>
#include <string>
#include <vector>

// Reference markers of the four kinds a cutting room sends, made up the same way every time from a
// seed, in plotter units (1/40 mm). Each file lists its strokes as the program that drew it would:
// piece by piece in no order of place, each outline before what lies inside it.
namespace vantrel::bench {

struct Marker {
    std::string name;
    COnePage page;
};

// 56 garment pieces over 3 m x 1.6 m: outlines of curves and sharp corners, notches across their
// edges, drill holes, a grain line and a label drawn with the pen.
Marker GarmentMarker();
// 528 kiss-cut shapes and letters (half cuts) on a sheet of 1.2 m x 0.9 m, and three pen marks.
Marker StickerSheet();
// 12 carton nets of a packaging die-line: outlines with many corners and a window each (full
// cuts), creases (half cuts), a print mark (pen).
Marker DieLine();
// 54 gaskets flattened finely (0.25 mm): an outer and an inner circle and the bolt holes.
Marker Gaskets();

std::vector<Marker> ReferenceMarkers();

// Closed full cuts 5 to 15 mm across strewn over 2.5 m x 1.5 m, in no order of place: circles of
// 20 to 60 points and squares with sharp corners, half of each.
COnePage ClosedPieces(size_t count);

} // namespace vantrel::bench
