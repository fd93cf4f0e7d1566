#pragma once

#include "formats/Flatten.h"
#include "model/Page.h"

#include <cstddef>
#include <string>

namespace vantrel {

// SVG files above this size are refused, as plot files are.
inline constexpr std::size_t kMaxDrawingFileBytes = 8000000;
// DXF says in a dozen lines what HP-GL says in one (a marker's export runs past 11 MB), so its
// files may be larger. Every DXF import keeps within the memory bound of imports, 16 bytes per
// file byte and 32 MB (a file of nothing but LINEs, the most for its bytes, takes 14.5), so this
// cap bounds the largest DXF import at 544 MB, and its reading at well under a second.
inline constexpr std::size_t kMaxDxfFileBytes = 32000000;

// A drawing never holds more points than this: blocks inserted in blocks and arrays of inserts
// multiply a small file, and the limit keeps what one import holds in memory bounded.
inline constexpr std::size_t kMaxDrawingPoints = 4000000;

// Collects the polylines of one DXF or SVG drawing, given in millimetres, as the curves of one
// page in plotter units (40 per mm, rounded to the nearest unit, kept within ±kCoordLimit).
class Drawing {
public:
    explicit Drawing(std::string name);

    // Starts a new curve drawn with the tool; an open curve of fewer than two points is dropped.
    void Start(int tool, Vec2 p);
    // Appends a point to the curve started last. False once the drawing is full.
    bool To(Vec2 p);
    bool Full() const { return m_full; }
    EmitPoint Emitter() { return [this](Vec2 p) { To(p); }; }

    // Turns every y into top - y: a drawing whose y axis runs down comes out upright, its top at
    // `top` (mm).
    void FlipY(double top);
    // The page, named as plot files are: the file name, page 1.
    COnePage TakePage();

private:
    void EndCurve();

    COnePage m_page;
    CCurve m_curve;
    std::size_t m_points = 0;
    bool m_full = false;
};

// Millimetres to plotter units.
int32_t ToUnits(double mm);

} // namespace vantrel
