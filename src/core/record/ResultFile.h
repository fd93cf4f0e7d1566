#pragma once

#include "record/PageRecord.h"
#include "record/ProductionRecord.h"

#include <span>
#include <string>
#include <vector>

// The result file of a dropped plot file, written for the program that dropped it once every page
// of the file has ended: results/NAME.result.json in the drop folder, NAME being the file's name
// as it was dropped. The format is described in docs/RESULT-FILES.md.
namespace vantrel {

inline constexpr std::string_view kResultsFolderName = "results";
inline constexpr std::string_view kResultFileSuffix = ".result.json";
inline constexpr int kResultFormatVersion = 1;

struct ResultFileTarget {
    std::string dataDir;  // the drop folder
    std::string fileName; // the file's name as it was dropped
    std::string fileHash; // SHA-256 of its bytes, hex
    std::string source;   // what links its pages in the record
};

// The last start of each page, by page number.
std::vector<PageRecord> LastStartOfEachPage(std::span<const PageRecord> starts);

std::string ResultFileText(const ResultFileTarget& target, std::span<const PageRecord> pages);

// Creates the results folder when missing (a link or anything but a folder there is refused) and
// replaces the file whole: a program waiting for it sees either nothing or all of it.
Result WriteResultFile(const ResultFileTarget& target, std::span<const PageRecord> pages);

std::string ResultFilePath(const ResultFileTarget& target);

} // namespace vantrel
