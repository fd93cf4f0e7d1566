#pragma once

#include "Machine.h"

#include <filesystem>
#include <string>

// What the machine did with each page, for people and tests to look at, written shortly after the
// page was taken and again when its run ended: page-NNNN.json lists the header and the records
// received, page-NNNN.svg draws the pen, half-cut and full-cut paths in the program's tool colours
// on a black table, in millimetres.
//
// The JSON holds one record per line; once the run has ended, "carriedOut" says how many records
// it carried out whole (all of them when it finished; a cancel, a memory error or a restart ends
// it part way) and "stoppedAt" where the head stood then, in pulses on the table:
//   {"page": 1, "start": "StartNow", "count": 2, "largestX": 40, "startPoint": [0, 0],
//    "carriedOut": 1, "stoppedAt": [20, 0],
//    "records": [
//   [0, 0, "M"],
//   [40, 0, "P"]
//   ]}
namespace vantrel::sim {

std::string PageJson(const TakenPage& page);
std::string PageSvg(const TakenPage& page, const MachinePara& para);
std::filesystem::path PageFileStem(const std::filesystem::path& dir, int number);

// Writes both files into dir (made if missing), the JSON last; each appears whole. False, with the
// reason, when it cannot.
bool WritePageFiles(const std::filesystem::path& dir, const TakenPage& page, const MachinePara& para,
                    std::string& error);

} // namespace vantrel::sim
