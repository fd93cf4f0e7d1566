#pragma once

#include "record/PageRecord.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// What the production record could not take yet, kept in a small file beside it until it can, so
// that a row is recorded at a later start when this run cannot write it. Each program writing the
// record keeps a journal of its own (the record's path + "-pending-" and a name of its own),
// holding it locked while it runs; a program that starts takes over every journal no running
// program holds.
//
// The file is text: a first line "vantrel-record-journal 1", then one line per row in the order
// they happened, its fields separated by tabs, a tab, line break, carriage return or backslash
// within a field written as \t, \n, \r or \\:
//   page  file  file_path  file_hash  page_index  page_name  copies_left  started_ms  ended_ms
//         result  code  text  records  blocks  pen_m  half_m  full_m  travel_m  link
//         estimated_s (empty: none)  source  stop_record (empty: none)  stop_percent (empty:
//         none)  continues_ms (when the start it resumes began; 0 for none)
//   blade tool (pen, halfCut, fullCut)  changed_ms
// The file is an outside input like the record: it is read whole within kMaxJournalBytes, and a
// line that is not whole or not of this shape is left out and counted, never read in part.
namespace vantrel {

inline constexpr std::string_view kRecordJournalSuffix = "-pending";
inline constexpr size_t kMaxJournalBytes = size_t{16} << 20;

// The operator changed a tool's blade at this time.
struct BladeChange {
    Tool tool = Tool::Pen;
    int64_t atMs = 0;

    bool operator==(const BladeChange&) const = default;
};
using JournalEntry = std::variant<PageRecord, BladeChange>;

// The journal's text, or with withHeader false its lines alone, to append to a journal.
std::string JournalText(std::span<const JournalEntry> entries, bool withHeader = true);
// The entries of every whole, well-formed line; `damaged` counts the others.
std::vector<JournalEntry> ReadJournal(std::string_view text, size_t& damaged);

} // namespace vantrel
