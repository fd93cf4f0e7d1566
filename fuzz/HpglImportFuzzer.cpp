// A plot file as the document imports it: read, labels drawn with the built-in stroke fonts,
// pages built, normalised, outlines found and the last page split by a page length that real
// drawings exceed. (A far-flung coordinate splits into one page per length up to it, so a short
// length would spend the run on empty pages.)
//
// The steps are those of CVantrelDoc::ImportPltFile, except that the fonts are read once: reading
// them at every import, as the program does, would take most of each run. The stroke fonts have a
// fuzz target of their own.
#include "FuzzSupport.h"

#include "hpgl/HpglFile.h"
#include "hpgl/StrokeFontRenderer.h"
#include "doc/VantrelDoc.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

#include <memory>

using namespace vantrel;

namespace {

constexpr int32_t kSplitLengthMm = 5000;

struct ImportSettings {
    ImportSettings()
    {
        SetDefaults(settings, display);
        settings.MakePathsIn(fuzz::ScratchDir().string());
        settings.WriteFontFiles();
        settings.FindOutline = 1;
        settings.PLTFilePageLen = kSplitLengthMm;
    }
    CSettings settings;
    CSetDisp display;
};

// One renderer, its fonts read once, serves every import: each glyph starts with a move of the
// stroke pen, so nothing an earlier import left in it shows in a later one.
class ReadFonts final : public LabelRenderer {
public:
    explicit ReadFonts(StrokeFontRenderer& loaded) : m_renderer(loaded) {}

    Result LoadFontIndexes() override { return {}; }
    Point LayoutLabel(std::string_view text, Point position, const LabelSettings& settings,
                      HpglRecordList& records) override
    {
        return m_renderer.LayoutLabel(text, position, settings, records);
    }
    Point MoveByCharacters(Point from, double spaces, double lines, const LabelSettings& settings) override
    {
        return m_renderer.MoveByCharacters(from, spaces, lines, settings);
    }

private:
    StrokeFontRenderer& m_renderer;
};

StrokeFontRenderer& LoadedFonts(const CSettings& settings)
{
    static StrokeFontRenderer loaded = [&] {
        StrokeFontRenderer renderer(settings.FontEnPath, settings.FontHzPath);
        FUZZ_REQUIRE(renderer.LoadFontIndexes().ok());
        return renderer;
    }();
    return loaded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ImportSettings setup;
    const CSettings& settings = setup.settings;
    CHpglFile file(std::make_unique<ReadFonts>(LoadedFonts(settings)));
    file.SetPath(fuzz::WriteScratchFile("input.plt", {data, size}));

    const int result = file.Load();
    FUZZ_REQUIRE(result == kHpglLoaded || result == kHpglBadSize || result == kHpglNumberAfterDF
                 || result == kHpglDrawingTooLarge);
    if (result != kHpglLoaded) {
        FUZZ_REQUIRE(!file.LastError().empty());
        return 0;
    }
    std::vector<COnePage> pages;
    file.BuildPages(pages, settings.FCPenNumber, settings.HCPenNumber);
    PreparePageList(pages, settings);
    SplitLastPage(pages, kSplitLengthMm * kUnitsPerMm);
    for (const COnePage& page : pages)
        FUZZ_REQUIRE(page.m_nPageNo >= 1);
    return 0;
}
