#pragma once

#include "hpgl/LabelRenderer.h"
#include "hpgl/StrokeFont.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

// Draws labels as pen strokes from the Latin and the Chinese stroke font (layout in
// StrokeFont.h).
//
// A glyph is a string of shape bytes, the vector code of AutoCAD SHP shapes, read from the glyph
// start (the cell's bottom left) with the pen down; every length is in font units times the
// glyph's multiplier m:
//   0        nothing
//   1, 2     pen down, pen up: the following moves draw or only move
//   3, 4     this byte and the next are skipped (a scale change, not applied)
//   8        dx, dy follow as signed bytes: one move
//   9        signed pairs dx, dy follow up to the pair 0, 0: one move each
//   14       the next command (a vector byte or code 3, 4, 8, 9 with its operands) is skipped;
//            0, 1, 2 and 14 before it act as usual
//   15..255  a vector: length L = (byte >> 4) * m in direction byte & 15 of 16 (kDirections)
//   5, 6, 7, 10..13 (position stack, subshapes, arcs) end the glyph, and so does a command whose
//            operands run past the glyph's end.
//
// Latin glyphs are drawn with m = Hh and Chinese glyphs with m = A + B, so both fill a cell of
// C = (A + B) * Hh font units, which a label maps onto its character height.
//
// Both files are read whole by LoadFontIndexes, once per import that draws labels, and glyphs
// are drawn from memory: the same strokes as reading each glyph from its file when it is drawn,
// without a seek and a read per glyph, and a file that disappears during an import cannot fail
// it after its first label. An empty path stands for the font built into the program, which an
// installed copy reads instead of a file.
class StrokeFontRenderer final : public LabelRenderer {
public:
    StrokeFontRenderer(std::string latinPath, std::string chinesePath);

    // Fails when a file cannot be read, is not a font of its layout (header or index past its
    // end, no entries), or when the fonts give a cell of height 0.
    Result LoadFontIndexes() override;
    Point LayoutLabel(std::string_view text, Point position, const LabelSettings& settings,
                      HpglRecordList& records) override;
    Point MoveByCharacters(Point from, double spaces, double lines, const LabelSettings& settings) override;

private:
    // Where a line goes and what the label's settings make of every glyph point.
    struct Placement {
        double cos = 1; // of the direction
        double sin = 0;
        double height = 0; // H, plotter units
        double width = 0;  // W, plotter units
        double scale = 1;  // s = C / H: font units per plotter unit
        Point origin;      // of the line: the top left of its first cell
    };
    // A point of the glyph being drawn, in font units times its multiplier, from the line's start.
    struct GlyphPos {
        int64_t x = 0;
        int64_t y = 0;
    };

    Placement PlacementOf(const LabelSettings& settings) const;
    void LabelOriginOffset(double& x, double& y, std::size_t n, int32_t origin, const Placement& at) const;
    // Returns the advance of the line in font units times the multipliers.
    int64_t DrawText(std::string_view line, const Placement& at, HpglRecordList& records);
    int64_t BlankAdvance() const;
    void DrawGlyph(std::span<const uint8_t> data, int64_t startX, int64_t m, const Placement& at,
                   HpglRecordList& records);
    void DrawCommand(std::span<const uint8_t> command, int64_t m, GlyphPos& pos, bool penDown,
                     const Placement& at, HpglRecordList& records);
    void MoveGlyphPen(GlyphPos& pos, int64_t dx, int64_t dy, bool penDown, const Placement& at,
                      HpglRecordList& records);
    Point GlyphPoint(GlyphPos pos, const Placement& at) const;
    void StrokeMoveTo(Point p);
    void StrokeLineTo(Point p, HpglRecordList& records);

    std::string m_latinPath;
    std::string m_chinesePath;
    StrokeFont m_latin;
    StrokeFont m_chinese;
    int64_t m_cellHeight = 0;   // C = La * Hh
    int64_t m_latinHeight = 0;  // La = A + B
    int64_t m_chineseWidth = 0; // Hw
    int64_t m_chineseHeight = 0; // Hh

    Point m_pen;     // (px, py): where the stroke pen is
    Point m_lineEnd; // (ex, ey): where the last drawn segment ended
};

} // namespace vantrel
