#pragma once

#include "hpgl/HpglFile.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::test {

struct SeenLabel {
    std::string text;
    Point position;
    LabelSettings settings;
};

// Stands in for the stroke-font renderer: notes every label and draws it as one short stroke
// from its position, so that labels show up in records and pages.
class RecordingRenderer : public LabelRenderer {
public:
    RecordingRenderer(std::vector<SeenLabel>& seen, bool fontsReadable = true)
        : m_seen(seen), m_fontsReadable(fontsReadable)
    {
    }
    Result LoadFontIndexes() override;
    // The label ends kStrokeLength to the right of where it began; a character cell is
    // kCellSize across and high.
    Point LayoutLabel(std::string_view text, Point position, const LabelSettings& settings,
                      HpglRecordList& records) override;
    Point MoveByCharacters(Point from, double spaces, double lines, const LabelSettings& settings) override;

    static constexpr int32_t kStrokeLength = 10;
    static constexpr double kCellSize = 100;

private:
    std::vector<SeenLabel>& m_seen;
    bool m_fontsReadable;
};

struct LoadOutcome {
    int result = 0;
    std::string error;
    std::vector<SeenLabel> labels;
    std::vector<COnePage> pages; // built only when the load succeeded
    std::vector<int32_t> records; // type, value count, values, ... of every record
    std::string fileName;
};

// Loads bytes from a file in a temporary folder and builds its pages with the given pen numbers.
LoadOutcome LoadBytes(std::string_view bytes, int fullCutPen = 4, int halfCutPen = 9);
LoadOutcome LoadPath(const std::string& path, int fullCutPen = 4, int halfCutPen = 9);

// "#1 k1:100,200 300,200 | #2 k4:0,0 1,1": pages with their numbers, curves with kind and points.
std::string Describe(const std::vector<COnePage>& pages);

} // namespace vantrel::test
