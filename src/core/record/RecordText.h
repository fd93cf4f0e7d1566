#pragma once

#include "record/JsonWriter.h"
#include "record/PageRecord.h"
#include "record/ProductionRecord.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The record as text: times, the readable table and JSON of vantrel-cli log, and CSV.
namespace vantrel {

// "2026-05-04T13:02:07.250Z": UTC, milliseconds.
std::string IsoTimeUtc(int64_t unixMs);
// "2026-05-04 15:02:07": local time, whole seconds.
std::string LocalTimeText(int64_t unixMs);

// A date "YYYY-MM-DD" (local midnight) or date and time "YYYY-MM-DDTHH:MM[:SS]" (local) as Unix
// milliseconds; nullopt for anything else.
std::optional<int64_t> ParseLocalTime(std::string_view text);

// Appends text for a terminal: control characters are shown as '?', so that a name cannot move
// the cursor.
void AppendSanitised(std::string& out, std::string_view text);

// One start as a JSON object: id, file, hash, page, name, copiesLeft, result, code, text, started,
// ended, seconds, estimatedSeconds (null when none), records, blocks, link, metres {pen, halfCut,
// fullCut, travel}, and station when one is given (a room's record).
void WritePageJson(JsonWriter& json, const PageRecord& page, std::string_view station = {});

// The readable table: a header line, then one line per start, with a station column for a room's
// record. Control characters in names are shown as '?', so that a file name cannot move the
// terminal's cursor.
std::string LogTableHeader(bool stations = false);
// One line of the table, appended to out; the station's column when one is given.
void AppendLogTableLine(std::string& out, const PageRecord& page, std::string_view station = {});

// The log's starts as they come, as the table or as
//   {KEY:NAME,"pages":[{...},\n{...}]}
// handed to `write` in blocks of about 64 KB, so that a record of any size is printed in constant
// memory. With stations, each start names the station it was cut at.
class LogPrinter {
public:
    LogPrinter(bool json, std::string_view key, std::string_view name, bool stations,
               std::function<void(std::string_view)> write);
    void Add(const PageRecord& page, std::string_view station = {});
    // Closes the JSON and writes what is left.
    void End();

private:
    bool m_json;
    std::function<void(std::string_view)> m_write;
    JsonWriter m_out;
    std::string m_line; // kept from line to line, so that its memory is reused
    bool m_first = true;
};

// vantrel-cli log: every start the filter takes, oldest first, through a LogPrinter with the key
// "db".
Result WriteLog(const ProductionRecord& record, const RecordFilter& filter, bool json, std::string_view name,
                      const std::function<void(std::string_view)>& write);

// CSV (RFC 4180): a header line and one line per start, every text field quoted. The header and
// the results are in Chinese unless english, for the export of the Chinese window.
std::string CsvHeader(bool english = true);
std::string CsvLine(const PageRecord& page, bool english = true);

} // namespace vantrel
