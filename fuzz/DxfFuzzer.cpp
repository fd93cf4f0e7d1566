// A DXF drawing as the document imports it: read by the reader (LINE, LWPOLYLINE and VERTEX) and
// libdxflib (the rest), text drawn by the built-in stroke fonts (read once), then normalised,
// outlines found and split by a page length that real drawings exceed, as the import door and the
// document do.
#include "FuzzSupport.h"

#include "doc/VantrelDoc.h"
#include "formats/Drawing.h"
#include "formats/DxfReader.h"
#include "hpgl/StrokeFontRenderer.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

#include <memory>
#include <string_view>

using namespace vantrel;

namespace {

constexpr int32_t kSplitLengthMm = 5000;

struct Setup {
    Setup()
    {
        SetDefaults(settings, display);
        settings.MakePathsIn(fuzz::ScratchDir().string());
        settings.WriteFontFiles();
        settings.FindOutline = 1;
        fonts = std::make_unique<StrokeFontRenderer>(settings.FontEnPath, settings.FontHzPath);
        FUZZ_REQUIRE(fonts->LoadFontIndexes().ok());
    }
    CSettings settings;
    CSetDisp display;
    std::unique_ptr<StrokeFontRenderer> fonts;
};

// Reading the fonts at every text, as an import does once, would take most of each run.
class LoadedFonts final : public LabelRenderer {
public:
    explicit LoadedFonts(StrokeFontRenderer& fonts) : m_fonts(fonts) {}
    Result LoadFontIndexes() override { return {}; }
    Point LayoutLabel(std::string_view text, Point at, const LabelSettings& s, HpglRecordList& records) override
    {
        return m_fonts.LayoutLabel(text, at, s, records);
    }
    Point MoveByCharacters(Point from, double spaces, double lines, const LabelSettings& s) override
    {
        return m_fonts.MoveByCharacters(from, spaces, lines, s);
    }

private:
    StrokeFontRenderer& m_fonts;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    LoadedFonts fonts(*setup.fonts);
    DrawingResult result = ReadDxf({reinterpret_cast<const char*>(data), size}, "input.dxf", setup.settings.ImportTools, &fonts);
    FUZZ_REQUIRE(result.status == DrawingResult::Read || result.status == DrawingResult::Refused);
    if (result.status != DrawingResult::Read) {
        FUZZ_REQUIRE(!result.error.empty());
        FUZZ_REQUIRE(result.page.m_Curves.empty());
        return 0;
    }
    std::size_t points = 0;
    for (const CCurve& c : result.page.m_Curves) {
        FUZZ_REQUIRE(c.m_pPoints.size() >= 2);
        FUZZ_REQUIRE(c.m_nKind == kKindPen || c.m_nKind == kKindHalfCut || c.m_nKind == kKindFullCut);
        points += c.m_pPoints.size();
        for (const Point p : c.m_pPoints)
            FUZZ_REQUIRE(p.x >= -kCoordLimit && p.x <= kCoordLimit && p.y >= -kCoordLimit && p.y <= kCoordLimit);
    }
    FUZZ_REQUIRE(points <= kMaxDrawingPoints);
    std::vector<COnePage> pages;
    pages.push_back(std::move(result.page));
    PreparePageList(pages, setup.settings);
    SplitLastPage(pages, kSplitLengthMm * kUnitsPerMm);
    return 0;
}
