#pragma once

#include "job/DropFolder.h"
#include "record/PageRecord.h"
#include "record/ProductionRecord.h"

#include <span>
#include <string>
#include <vector>

// The result file of a dropped plot file, written for the program that dropped it once every page
// of the file has ended: results/NAME.result.json in the drop folder (kResultsFolder), NAME being
// the file's name as it was dropped, shortened when the whole would not fit in a file name. The
// format is described in docs/RESULT-FILES.md.
namespace vantrel {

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

// The name of the result file of a file dropped under `droppedName`: NAME.result.json when that
// fits in the 255 bytes of a file name; otherwise as much of NAME as fits with "~", the first 16
// hex digits of the SHA-256 of the whole name and the suffix, cut between characters when NAME
// is UTF-8. Names that differ get names that differ.
std::string ResultFileName(std::string_view droppedName);
std::string ResultFilePath(const ResultFileTarget& target);

} // namespace vantrel
