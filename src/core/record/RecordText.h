#pragma once

#include "record/PageRecord.h"
#include "record/ProductionRecord.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The record as text: times, the readable table and JSON of vantrel-cli log, and CSV.
namespace vantrel {

class JsonWriter;

// "2026-05-04T13:02:07.250Z": UTC, milliseconds.
std::string IsoTimeUtc(int64_t unixMs);
// "2026-05-04 15:02:07": local time, whole seconds.
std::string LocalTimeText(int64_t unixMs);

// A date "YYYY-MM-DD" (local midnight) or date and time "YYYY-MM-DDTHH:MM[:SS]" (local) as Unix
// milliseconds; nullopt for anything else.
std::optional<int64_t> ParseLocalTime(std::string_view text);

// One start as a JSON object: id, file, hash, page, name, copiesLeft, result, code, text, started,
// ended, seconds, estimatedSeconds (null when none), records, blocks, link, metres {pen, halfCut,
// fullCut, travel}.
void WritePageJson(JsonWriter& json, const PageRecord& page);

// The readable table: a header line, then one line per start. Control characters in names are
// shown as '?', so that a file name cannot move the terminal's cursor.
std::string LogTableHeader();
// One line of the table, appended to out.
void AppendLogTableLine(std::string& out, const PageRecord& page);

// vantrel-cli log: every start the filter takes, oldest first, as the table or as
//   {"db":NAME,"pages":[{...},\n{...}]}
// handed to `write` in blocks of about 64 KB, so that a record of any size is printed in constant
// memory.
Result WriteLog(const ProductionRecord& record, const RecordFilter& filter, bool json, std::string_view name,
                      const std::function<void(std::string_view)>& write);

// CSV (RFC 4180): a header line and one line per start, every text field quoted.
std::string CsvHeader();
std::string CsvLine(const PageRecord& page);

} // namespace vantrel
