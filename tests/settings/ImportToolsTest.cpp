/*
 * Checks which tool an imported layer or colour gets, and how those choices survive as text. The
 * lists go to text and back directly, then through SetSettingByKey, SaveSettings and LoadSettings
 * on a temporary folder. Bad entries are refused when set by key, but in a file they give way to
 * the defaults.
 */
#include "TestFiles.h"

#include "settings/ImportTools.h"
#include "settings/SetDisp.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace vantrel;

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ImportTools, DefaultsFollowTheGarmentLayersAndThePrimaryColours)
{
    const ImportToolMaps tools = DefaultImportTools();
    // Spaces around a layer name do not count: " 1 " gets tool 4 just as "1" does.
    const struct {
        const char* layer;
        int tool;
    } layers[] = {{"1", 4}, {"11", 4}, {"4", 2}, {"80", 2}, {"83", 2}, {"7", 1}, {"8", 1},
                  {"14", 1}, {"15", 1}, {" 1 ", 4}, {"CUT", 1}, {"0", 1}};
    for (const auto& l : layers)
        EXPECT_EQ(tools.ToolOfLayer(l.layer), l.tool) << l.layer;
    EXPECT_EQ(tools.ToolOfColor(RgbColor(255, 0, 0)), 4);
    EXPECT_EQ(tools.ToolOfColor(RgbColor(0, 0, 255)), 2);
    // The default list names just red and blue, so black falls to the tool for other colours.
    EXPECT_EQ(tools.ToolOfColor(RgbColor(0, 0, 0)), 1);
}

TEST(ImportTools, ListsReadBackAsWrittenAndRefuseBadEntries)
{
    const ImportToolMaps tools = DefaultImportTools();
    std::string error;
    EXPECT_EQ(ParseLayerTools(LayerToolsText(tools.dxfLayers), error), tools.dxfLayers);
    EXPECT_EQ(ParseColorTools(ColorToolsText(tools.svgColors), error), tools.svgColors);
    EXPECT_EQ(ColorToolsText(tools.svgColors), "#FF0000:4,#0000FF:2");
    // Empty text is a valid empty list, not a refusal.
    EXPECT_EQ(ParseLayerTools("", error), std::vector<LayerTool>{});
    // The last colon parts the name from the tool, so a layer name may hold colons itself.
    EXPECT_EQ(ParseLayerTools("a:b:2", error), (std::vector<LayerTool>{{"a:b", 2}}));
    // One bad entry refuses the whole list, as in "1:4,2", where the second entry has no tool.
    for (const char* bad : {"1", "1:3", "1:", ":4", "1:4,2", "1:4x"}) {
        EXPECT_FALSE(ParseLayerTools(bad, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    for (const char* bad : {"red:4", "#12345:4", "#1234567:4", "#GGGGGG:1"})
        EXPECT_FALSE(ParseColorTools(bad, error)) << bad;
}

TEST(ImportTools, KeptInTheirOwnSectionAfterPara)
{
    vantrel::test::TempDir dir;
    CSettings settings;
    CSetDisp display;
    ASSERT_TRUE(LoadSettings(settings, display, dir.Path().string()).ok());
    EXPECT_EQ(settings.ImportTools, DefaultImportTools());
    ASSERT_TRUE(SetSettingByKey(settings, display, "DxfLayerTools", "Cut Line:4,notch:2").ok());
    ASSERT_TRUE(SetSettingByKey(settings, display, "SvgOtherColorTool", "2").ok());
    EXPECT_FALSE(SetSettingByKey(settings, display, "SvgOtherColorTool", "3").ok());
    EXPECT_FALSE(SetSettingByKey(settings, display, "SvgColorTools", "blue:2").ok());
    // The two refused values must leave no trace: the file below keeps the default colour list and
    // tool 2 for other colours.
    ASSERT_TRUE(SaveSettings(settings, display).ok());

    const std::string text = ReadText(settings.SettingsFilePath());
    EXPECT_LT(text.find("[Para]"), text.find("[ImportTools]"));
    EXPECT_NE(text.find("[ImportTools]\nDxfLayerTools=Cut Line:4,notch:2\nDxfOtherLayerTool=1\n"
                        "SvgColorTools=#FF0000:4,#0000FF:2\nSvgOtherColorTool=2\n"),
              std::string::npos)
        << text;

    CSettings again;
    ASSERT_TRUE(LoadSettings(again, display, dir.Path().string()).ok());
    EXPECT_EQ(again.ImportTools, settings.ImportTools);
    // Layer names match regardless of case, since the list was saved with "Cut Line".
    EXPECT_EQ(again.ImportTools.ToolOfLayer("CUT LINE"), 4);
}

TEST(ImportTools, UnreadableValuesInTheFileKeepTheDefaults)
{
    vantrel::test::TempDir dir;
    // Tool 9 is not accepted, so the layer list stays at its default, while the valid key after it
    // is still taken.
    dir.Write("setting.ini", "[ImportTools]\nDxfLayerTools=1:9\nDxfOtherLayerTool=2\n");
    CSettings settings;
    CSetDisp display;
    ASSERT_TRUE(LoadSettings(settings, display, dir.Path().string()).ok());
    EXPECT_EQ(settings.ImportTools.dxfLayers, DefaultImportTools().dxfLayers);
    EXPECT_EQ(settings.ImportTools.dxfOtherLayers, 2);
}

} // namespace
