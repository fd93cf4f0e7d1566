// The two stroke-font files, index and glyph data, as the label drawing of an import reads them.
// An input is split in three:
//
//   u16 n, n bytes of fon_en.bin, u16 m, m bytes of fon_hz.bin, then the plot file
//
// so that the fonts and the labels that draw from them change together.
#include "FuzzSupport.h"

#include "hpgl/HpglFile.h"
#include "hpgl/StrokeFontRenderer.h"

#include <memory>

using namespace vantrel;

namespace {

// The default pen numbers of the two knives.
constexpr int kFullCutPen = 4;
constexpr int kHalfCutPen = 9;

bool WithinReaderRange(Point p)
{
    return p.x >= -kCoordLimit && p.x <= kCoordLimit && p.y >= -kCoordLimit && p.y <= kCoordLimit;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::InputReader input({data, size});
    const std::string latin = fuzz::WriteScratchFile("fon_en.bin", input.Take(input.U16()));
    const std::string chinese = fuzz::WriteScratchFile("fon_hz.bin", input.Take(input.U16()));
    const std::string plot = fuzz::WriteScratchFile("label.plt", input.Rest());

    CHpglFile file(std::make_unique<StrokeFontRenderer>(latin, chinese));
    file.SetPath(plot);
    const int result = file.Load();
    FUZZ_REQUIRE(result == kHpglLoaded || result == kHpglBadSize || result == kHpglNumberAfterDF ||
                 result == kHpglFontsFailed || result == kHpglDrawingTooLarge);
    if (result == kHpglFontsFailed)
        FUZZ_REQUIRE(file.LastError().find(".bin") != std::string::npos);
    if (result == kHpglLoaded) {
        std::vector<COnePage> pages;
        file.BuildPages(pages, kFullCutPen, kHalfCutPen);
        for (const COnePage& page : pages)
            for (const CCurve& curve : page.m_Curves)
                for (const Point p : curve.m_pPoints)
                    FUZZ_REQUIRE(WithinReaderRange(p));
    }
    return 0;
}
