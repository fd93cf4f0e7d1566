#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Which tool draws what a DXF or SVG drawing holds. DXF entities take the tool of their layer,
// SVG shapes the tool of their stroke colour (or, for a shape filled and not stroked, of its
// fill). Tools are curve kinds: 1 pen, 2 half cut, 4 full cut.
//
// Kept in setting.ini in the section "ImportTools", after "Para":
//   DxfLayerTools=1:4,11:4,4:2,...     layer name, ':', tool; layer names compared without
//                                      regard to ASCII case and surrounding blanks
//   DxfOtherLayerTool=1                every layer not in the list
//   SvgColorTools=#FF0000:4,#0000FF:2  colour as #RRGGBB, ':', tool
//   SvgOtherColorTool=1                every other colour
// A layer name holds neither ',' nor line breaks; the last ':' of an entry separates the tool.
struct LayerTool {
    std::string layer;
    int tool = 1;
    friend bool operator==(const LayerTool&, const LayerTool&) = default;
};

struct ColorTool {
    int32_t color = 0; // red in the lowest byte, as every colour of the program
    int tool = 1;
    friend bool operator==(const ColorTool&, const ColorTool&) = default;
};

struct ImportToolMaps {
    std::vector<LayerTool> dxfLayers;
    int dxfOtherLayers = 1;
    std::vector<ColorTool> svgColors;
    int svgOtherColors = 1;

    // The tool of a layer or a colour; the first entry that matches wins.
    int ToolOfLayer(std::string_view layer) const;
    int ToolOfColor(int32_t color) const;

    friend bool operator==(const ImportToolMaps&, const ImportToolMaps&) = default;
};

inline constexpr std::string_view kImportToolsSection = "ImportTools";
inline constexpr std::string_view kDxfLayerToolsKey = "DxfLayerTools";
inline constexpr std::string_view kDxfOtherLayerToolKey = "DxfOtherLayerTool";
inline constexpr std::string_view kSvgColorToolsKey = "SvgColorTools";
inline constexpr std::string_view kSvgOtherColorToolKey = "SvgOtherColorTool";

// The defaults: the garment layers of AAMA/ASTM pattern files (docs/FORMATS.md lists them) and
// red for full cut, blue for half cut.
ImportToolMaps DefaultImportTools();

bool IsTool(int value);

// The texts of the lists as saved, and back. Parsing fails, naming the entry, on anything that is
// not a list of entries; the result is then unchanged.
std::string LayerToolsText(const std::vector<LayerTool>& layers);
std::string ColorToolsText(const std::vector<ColorTool>& colors);
std::optional<std::vector<LayerTool>> ParseLayerTools(std::string_view text, std::string& error);
std::optional<std::vector<ColorTool>> ParseColorTools(std::string_view text, std::string& error);

// "#RRGGBB" and back.
std::string ColorText(int32_t color);
std::optional<int32_t> ParseColor(std::string_view text);

// A layer name the list can hold: not empty, without ',' and line breaks.
bool IsListableLayerName(std::string_view name);

} // namespace vantrel
