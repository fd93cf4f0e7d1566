#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Whether the map of the program (docs/ARCHITECTURE.md) still tells the truth about the tree. The
// map's three tables say which area uses which: the core's areas (src/core/*, by their includes
// and CMake link lists), the shell's areas (src/gui/*, by their includes) and the programs (by
// their CMake link lists). The check reads the tree, and every edge it finds must stand in the
// table, and every edge the table lists must be found; an area of the tree without a row, or a
// row without an area, is a finding too. So are a folder name both halves use, a core file that
// includes the shell or Qt, and a cycle in the core's table.
namespace vantrel::mapcheck {

inline constexpr const char* kMapFile = "docs/ARCHITECTURE.md";
// The first line of each table in the map.
inline constexpr const char* kCoreTable = "| Area | Uses |";
inline constexpr const char* kShellTable = "| Shell area | Uses |";
inline constexpr const char* kProgramTable = "| Program | Links |";

// What one area (or program) uses, each with the first place that shows it, "src/core/job/A.cpp:5
// includes "link/B.h"".
using Uses = std::map<std::string, std::string>;

// One row of a table: the name in its first cell, the names its second cell lists (text in
// parentheses and backticks left out), and the line it stands on.
struct TableRow {
    std::string name;
    std::vector<std::string> uses;
    std::string text;
    size_t line = 0;
};

struct Table {
    std::string title;
    size_t line = 0; // of its first line; 0 when the map has no such table
    std::vector<TableRow> rows;
};

Table ReadTable(const std::string& map, const std::string& title);

// What the tree at root shows: by area of each half, and by program (CMake target) of src/gui and
// tools.
struct TreeUses {
    std::map<std::string, Uses> core;
    std::map<std::string, Uses> shell;
    std::map<std::string, Uses> programs;
    std::vector<std::string> findings; // what is wrong whatever the map says
};

TreeUses ReadTree(const std::filesystem::path& root);

// One text per finding, each saying what to change and where; empty when the map and the tree
// agree.
std::vector<std::string> CheckMap(const std::filesystem::path& root);

} // namespace vantrel::mapcheck
