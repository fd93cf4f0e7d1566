#pragma once

#include "hpgl/HpglFile.h"
#include "model/Page.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class CSettings;

// Results of an import. The HP-GL reader's codes (hpgl/HpglFile.h: 0, 1, -2 to -4 and -6) keep
// their values, and the drawings and archives read beside it add -5, which the reader leaves free.
enum ImportResult : int {
    kImportLoaded = 0,      // = kHpglLoaded
    kImportCannotOpen = 1,  // = kHpglCannotOpen: missing, not a plain file, a read failed
    kImportRefused = -5,    // a DXF, SVG or page archive whose content cannot be read
};

struct ImportedPages;

// One format the import door reads: how its first bytes show it, how it is read, and how the
// add-file dialog and vantrel-cli's help offer it. A new format is a reader and one entry in
// PlotFormats.
struct PlotFormat {
    std::string_view name;    // as errors, the add-file dialog and the help name it: "DXF"
    std::string_view pattern; // the add-file dialog's file pattern, "*.dxf"; empty: not offered
    // Whether a file's first bytes (kFormatHeadBytes of them, or the whole file when shorter) are
    // of this format. None for HP-GL, which takes what no other format does.
    bool (*probe)(std::string_view head);
    ImportedPages (*read)(const std::string& path, const CSettings& settings);
    // The pages carry their own names (a page archive); others are named after their file.
    bool namesPages = false;
};

inline constexpr std::size_t kFormatHeadBytes = 64;

// In the order they are offered, HP-GL first. FormatOf tries them from the last to the first, and
// HP-GL when none took the file.
std::span<const PlotFormat> PlotFormats();

// The format a file's first bytes show: an ASCII DXF begins with a 999 comment or a 0 group and
// SECTION; an SVG with '<' (an XML declaration, a comment or the svg element); a page archive
// with its page count and the class record of COnePage; anything else is HP-GL.
const PlotFormat& FormatOf(std::string_view head);

struct ImportedPages {
    int result = kImportLoaded; // an ImportResult or an HpglLoadResult
    std::string error;          // what failed: begins with the path, then the place in the file
    const PlotFormat* format = nullptr; // what the file was read as; none when it could not be opened
    std::vector<COnePage> pages; // in file order, named and numbered from 1; not yet normalised
    IgnoredCounts ignored;       // HP-GL instructions the reader did not carry out, SVG elements not drawn
};

// The import door: reads the file at `path`, whatever its format, into pages, with the tools,
// pen numbers and stroke fonts of `settings`. Every command that takes plot files goes through
// it. Safe to call on any thread while `settings` stays unchanged.
ImportedPages ReadPlotFile(const std::string& path, const CSettings& settings);

} // namespace vantrel
