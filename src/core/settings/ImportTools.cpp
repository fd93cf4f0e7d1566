/*
 * Maps layer names and colours to tools, and converts the lists behind those mappings to and from
 * one-line settings text. Both list parsers give ForEachEntry a callback that judges the name and
 * stores the entry, so splitting, the tool check and the error text exist once. A lookup scans its
 * list from the front and falls back to the tool kept for everything else, so the order of entries
 * counts when two match.
 */
#include "settings/ImportTools.h"

#include "model/Curve.h"

#include <algorithm>
#include <charconv>

namespace vantrel {

namespace {

constexpr int kPen = kKindPen;
constexpr int kHalfCut = kKindHalfCut;
constexpr int kFullCut = kKindFullCut;
constexpr char kEntrySeparator = ',';
constexpr char kToolSeparator = ':';
constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kHexDigits = "0123456789ABCDEF";
constexpr size_t kColorTextLength = 7; // #RRGGBB

std::string_view Trim(std::string_view s)
{
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// This form of std::equal compares lengths too, so "1" does not match "11", while " Sew" matches
// "sew ". Only A to Z are folded; other bytes must be identical.
bool SameLayer(std::string_view a, std::string_view b)
{
    a = Trim(a);
    b = Trim(b);
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// Calls add(name, tool) for each entry "name:tool"; false with the entry named on a bad one.
template <class Add>
bool ForEachEntry(std::string_view text, std::string& error, Add&& add)
{
    // Blank text ends the loop, so an empty list is valid and a trailing comma is harmless: "1:4,"
    // gives one entry. An empty entry with more text after it, as in "1:4,,7:1", has no tool and
    // fails.
    while (!Trim(text).empty()) {
        const size_t end = std::min(text.find(kEntrySeparator), text.size());
        const std::string_view entry = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const size_t colon = entry.rfind(kToolSeparator);
        int tool = 0;
        const std::string_view toolText = colon == std::string_view::npos ? std::string_view() : Trim(entry.substr(colon + 1));
        const auto [ptr, ec] = std::from_chars(toolText.data(), toolText.data() + toolText.size(), tool);
        // The number must use up the whole text, or "4x" would pass as 4. An entry without ':' has
        // an empty toolText and stops at the first test. add comes last, so a callback is handed
        // only tools that IsTool accepts.
        if (toolText.empty() || ec != std::errc() || ptr != toolText.data() + toolText.size() || !IsTool(tool) ||
            !add(Trim(entry.substr(0, colon)), tool)) {
            error = "bad entry \"" + std::string(Trim(entry)) + "\": expected NAME:TOOL with the tool 1, 2 or 4";
            return false;
        }
    }
    return true;
}

} // namespace

bool IsTool(int value)
{
    return value == kPen || value == kHalfCut || value == kFullCut;
}

bool IsListableLayerName(std::string_view name)
{
    // A ':' is allowed because ForEachEntry splits at the last one: "A:B" with tool 4 is saved as
    // "A:B:4" and reads back whole.
    return !Trim(name).empty() && name.find_first_of(",\r\n") == std::string_view::npos;
}

int ImportToolMaps::ToolOfLayer(std::string_view layer) const
{
    const auto it = std::find_if(dxfLayers.begin(), dxfLayers.end(), [&](const LayerTool& l) { return SameLayer(l.layer, layer); });
    return it == dxfLayers.end() ? dxfOtherLayers : it->tool;
}

int ImportToolMaps::ToolOfColor(int32_t color) const
{
    const auto it = std::find_if(svgColors.begin(), svgColors.end(), [&](const ColorTool& c) { return c.color == color; });
    return it == svgColors.end() ? svgOtherColors : it->tool;
}

// AAMA/ASTM layers: 1 boundary, 4 V- and slit notches, 7 grain line, 8 internal lines,
// 11 internal cut-outs, 14 sew lines, 15 annotation text, 80 to 83 T-, castle, check and U-notches.
ImportToolMaps DefaultImportTools()
{
    ImportToolMaps t;
    t.dxfLayers = {{"1", kFullCut},  {"11", kFullCut}, {"4", kHalfCut}, {"80", kHalfCut},
                   {"81", kHalfCut}, {"82", kHalfCut}, {"83", kHalfCut}, {"7", kPen},
                   {"8", kPen},      {"14", kPen},     {"15", kPen}};
    t.dxfOtherLayers = kPen;
    t.svgColors = {{0x0000FF, kFullCut}, {0xFF0000, kHalfCut}}; // red, blue: red in the lowest byte
    t.svgOtherColors = kPen;
    return t;
}

std::string ColorText(int32_t color)
{
    // The bytes are taken from the lowest up, which is red, green, blue: 0x0000FF gives "#FF0000".
    // The highest byte is left out of the text.
    const auto c = static_cast<uint32_t>(color);
    const uint32_t rgb[] = {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF};
    std::string text = "#";
    for (const uint32_t byte : rgb) {
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 0xF];
    }
    return text;
}

std::optional<int32_t> ParseColor(std::string_view text)
{
    text = Trim(text);
    // The fixed length rules out short forms such as "#F00". Hex digits of either case are read,
    // and the check on ptr below refuses a text like "#12345G", where the conversion stops early.
    if (text.size() != kColorTextLength || text[0] != '#')
        return std::nullopt;
    uint32_t rgb = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + 1, text.data() + text.size(), rgb, 16);
    if (ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    // Swaps the outer bytes and leaves green in place: "#FF8000" is read as 0xFF8000 and becomes
    // 0x0080FF.
    return static_cast<int32_t>((rgb >> 16) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

std::string LayerToolsText(const std::vector<LayerTool>& layers)
{
    std::string text;
    for (const LayerTool& l : layers)
        text += (text.empty() ? "" : ",") + std::string(Trim(l.layer)) + kToolSeparator + std::to_string(l.tool);
    return text;
}

std::string ColorToolsText(const std::vector<ColorTool>& colors)
{
    std::string text;
    for (const ColorTool& c : colors)
        text += (text.empty() ? "" : ",") + ColorText(c.color) + kToolSeparator + std::to_string(c.tool);
    return text;
}

std::optional<std::vector<LayerTool>> ParseLayerTools(std::string_view text, std::string& error)
{
    std::vector<LayerTool> layers;
    // Repeated names are kept in the order read; ToolOfLayer then answers with the first of them.
    const bool ok = ForEachEntry(text, error, [&](std::string_view name, int tool) {
        if (!IsListableLayerName(name))
            return false;
        layers.push_back({std::string(name), tool});
        return true;
    });
    return ok ? std::optional(std::move(layers)) : std::nullopt;
}

std::optional<std::vector<ColorTool>> ParseColorTools(std::string_view text, std::string& error)
{
    std::vector<ColorTool> colors;
    const bool ok = ForEachEntry(text, error, [&](std::string_view name, int tool) {
        const std::optional<int32_t> color = ParseColor(name);
        if (color)
            colors.push_back({*color, tool});
        return color.has_value();
    });
    return ok ? std::optional(std::move(colors)) : std::nullopt;
}

} // namespace vantrel
