#pragma once

#include "base/Result.h"
#include "hpgl/HpglRecord.h"
#include "model/Geometry.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr double kDefaultLabelDirection = 0.0; // degrees
inline constexpr double kDefaultCharHeight = 0.375;   // centimetres
inline constexpr double kDefaultCharWidth = 0.285;    // centimetres
inline constexpr int32_t kDefaultLabelOrigin = 1;

// The label settings of a plot file at the moment a label is drawn.
struct LabelSettings {
    double direction = kDefaultLabelDirection; // degrees, counter-clockwise from +x
    double height = kDefaultCharHeight;
    double width = kDefaultCharWidth;
    int32_t origin = kDefaultLabelOrigin; // 1 to 9 or 11 to 19
};

// Draws label text as strokes. The reader owns one renderer for its whole life, so a renderer
// may keep stroke state from label to label; a load calls LoadFontIndexes before its first label.
class LabelRenderer {
public:
    virtual ~LabelRenderer() = default;

    // Called once in every load that draws a label or moves by characters, before the first. A
    // failure, when the fonts cannot be read, fails the load.
    virtual Result LoadFontIndexes() = 0;

    // Appends the strokes of text, laid out from position, to records: each stroke a REC_MOVE
    // followed by a REC_POINTS. Must not change records already in the list. Returns where the
    // next character would start, as a plotter leaves its pen: position moved by the label's
    // line breaks and by the advance of its last line along the text.
    virtual Point LayoutLabel(std::string_view text, Point position, const LabelSettings& settings,
                              HpglRecordList& records) = 0;

    // The point spaces character cells along the text and lines lines across it (towards the
    // cell's top) from `from`, as CP moves the pen: a cell is as wide as a blank advances and as
    // high as a line break moves.
    virtual Point MoveByCharacters(Point from, double spaces, double lines, const LabelSettings& settings) = 0;
};

} // namespace vantrel
