// An SVG drawing as the document imports it: parsed by libxml2, walked by SVG++, then normalised,
// outlines found and split by a page length that real drawings exceed.
#include "FuzzSupport.h"

#include "doc/VantrelDoc.h"
#include "formats/Drawing.h"
#include "formats/SvgReader.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

using namespace vantrel;

namespace {

constexpr int32_t kSplitLengthMm = 5000;

// Built once, at the first input, and kept for the rest of the process. FindOutline is set after
// SetDefaults so that the defaults cannot overwrite it.
struct Setup {
    Setup()
    {
        SetDefaults(settings, display);
        settings.FindOutline = 1;
    }
    CSettings settings;
    CSetDisp display;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    DrawingResult result = ReadSvg({reinterpret_cast<const char*>(data), size}, "input.svg", setup.settings.ImportTools);
    FUZZ_REQUIRE(result.status == DrawingResult::Read || result.status == DrawingResult::Refused);
    // A refusal is a valid outcome, but it must carry a message and leave no curves behind on the
    // page.
    if (result.status != DrawingResult::Read) {
        FUZZ_REQUIRE(!result.error.empty());
        FUZZ_REQUIRE(result.page.m_Curves.empty());
        return 0;
    }
    // Totalled over all curves, since the limit checked after the loop holds for the whole drawing
    // and not for one curve.
    std::size_t points = 0;
    for (const CCurve& c : result.page.m_Curves) {
        FUZZ_REQUIRE(c.m_pPoints.size() >= 2);
        points += c.m_pPoints.size();
        for (const Point p : c.m_pPoints)
            FUZZ_REQUIRE(p.x >= -kCoordLimit && p.x <= kCoordLimit && p.y >= -kCoordLimit && p.y <= kCoordLimit);
    }
    FUZZ_REQUIRE(points <= kMaxDrawingPoints);
    std::vector<COnePage> pages;
    // The page is moved out here, so every check on result.page has to come before this line.
    pages.push_back(std::move(result.page));
    PreparePageList(pages, setup.settings);
    // The length is given in millimetres and converted to drawing units for the split.
    SplitLastPage(pages, kSplitLengthMm * kUnitsPerMm);
    return 0;
}
