#pragma once

#include "base/Result.h"
#include "record/PageRecord.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace vantrel {
struct OwnFile;
}

// The production record: an SQLite database ("vantrel.db" beside setting.ini) holding every start
// of every page and the wear of each tool since its blade was changed.
//
// Layout (schema version 3; the table schema_version holds the version, a database without it is
// at version 0 and is brought up to date when opened for writing):
//
//   pages          one row per page start: file, file_path, file_hash, page_index, page_name,
//                  copies_left, started_ms, ended_ms (Unix time in ms), result ("done",
//                  "failed", "cancelled", "refused"), code, text, records, blocks, pen_m,
//                  half_m, full_m, travel_m (metres), link, estimated_s (NULL: no estimate),
//                  source (the claim of a dropped file; '' otherwise), stop_record and
//                  stop_percent (where a start that ended unfinished certainly came; NULL when it
//                  finished or carried nothing out), continues (the id of the row a resumed start
//                  continues; NULL otherwise). Version 1 lacked estimated_s and source, version 2
//                  the last three. The lengths are what the machine carried out: the whole page
//                  when it finished, up to the stop otherwise (rows of version 2 and before hold
//                  the whole page's lengths for every start that sent it).
//   knives         one row per wearing tool ("pen", "halfCut", "fullCut"): metres since the blade
//                  was changed, changed_ms (0: never), reminded (1 once the operator was told the
//                  limit was passed). Added in version 2, starting from all metres recorded.
//
// A record made here has pages of 4 KB and a write-ahead log kept to a few commits, so that a
// record of one page takes tens of KB; a record made elsewhere keeps its own page size. The
// record and the files beside it are this user's own regular files only (FileOwner::ThisUser).
//
// Every value goes into a statement through a bound parameter; no SQL is built from outside text.
// The database is opened in WAL mode with a busy timeout, so that readers never wait for a writer
// and two programs writing at once both get through. A database this program did not make (a
// newer schema, tables of another shape, views or triggers of its own, values larger than any
// this program writes) is refused with an error, never obeyed: see docs/RELIABILITY.md.
//
// On failure a Result names the database and what failed.
//
// Threads: one object is used by one thread at a time; each thread opens its own.
namespace vantrel {

inline constexpr std::string_view kRecordFileName = "vantrel.db";
inline constexpr int kRecordSchemaVersion = 3;
// How long a record another program holds is waited for: long enough for two programs to take
// turns at a commit, short enough that a database held by another program is given up while the
// page it concerns is still fresh.
inline constexpr std::chrono::milliseconds kRecordBusyTimeout{5000};

// Which recorded starts a query takes. Text filters match as plain text, never as a pattern.
struct RecordFilter {
    std::optional<int64_t> fromMs; // started at or after
    std::optional<int64_t> toMs;   // started before
    std::string file;              // file names holding this text; empty: every file
    std::optional<RecordOutcome> outcome;
    std::string source;            // exactly this drop; empty: any
    size_t limit = 0;              // the newest this many; 0: all
    bool newestFirst = false;
};

// Which fields of PageRecord a query fills; the others are left as a PageRecord starts. A read of
// many rows takes less time the fewer columns it reads.
enum class PageFields : uint8_t {
    All,
    Printed, // what a start's JSON holds (WritePageJson): all but filePath and source
    Table,   // what the log's table shows: started, ended, result, text, metres, file, pageIndex
};

// The starts of one local calendar day.
struct DayTotals {
    std::string day; // YYYY-MM-DD
    int64_t pages = 0;
    std::array<int64_t, 4> byOutcome{}; // indexed by RecordOutcome
    ToolMetres metres{};
    double seconds = 0.0; // from start to end, summed
};

struct KnifeWear {
    Tool tool = Tool::Pen;
    double metres = 0.0;    // since the blade was changed
    int64_t changedMs = 0;  // 0: never changed
    bool reminded = false;  // the operator was told the limit was passed
};

class ProductionRecord {
public:
    enum class Mode { ReadWrite, ReadOnly };

    ProductionRecord() = default;
    ~ProductionRecord();
    ProductionRecord(const ProductionRecord&) = delete;
    ProductionRecord& operator=(const ProductionRecord&) = delete;

    // ReadWrite creates the file when missing and brings its schema up to date; ReadOnly needs an
    // existing record at the current version (an older one is brought up to date where it can be
    // written), never makes one of a file that is not, and reads a record it may not write, or
    // one on a full disk, as the file stands when no write-ahead log beside it holds pages. A
    // record another program holds is waited for as long as busyTimeout.
    Result Open(const std::string& path, Mode mode, std::chrono::milliseconds busyTimeout = kRecordBusyTimeout);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    const std::string& Path() const { return m_path; }

    // Stores one start and adds its lengths to the tools' wear, in one transaction; sets its id.
    // With onlyIfNew a start the record holds already (the same file, page, source, result,
    // start and end) is left out, so that rows written again after a stop are written once.
    Result Add(PageRecord& record, bool onlyIfNew = false);

    // Calls `each` for every matching start in the order they were recorded (newest first if the
    // filter says so), until it returns false. Rows are read one at a time into one record: memory
    // does not grow with the record.
    Result Query(const RecordFilter& filter, const std::function<bool(const PageRecord&)>& each,
                 PageFields fields = PageFields::All) const;
    Result Totals(const RecordFilter& filter, std::vector<DayTotals>& days) const;

    Result Wear(std::array<KnifeWear, kWearingToolCount>& knives) const;
    // The blade (or pen) was changed: its wear starts again from 0.
    Result BladeChanged(Tool tool, int64_t nowMs);
    Result MarkReminded(Tool tool);

    int SchemaVersion() const { return m_version; }

private:
    Result CheckFiles(Mode mode, OwnFile& record) const;
    Result CheckOpened(const OwnFile& record) const;
    Result OpenAs(const OwnFile& record, Mode mode, bool immutable, std::chrono::milliseconds busyTimeout);
    bool IsEmpty() const;
    bool Holds(const PageRecord& record) const;
    void Guard(std::chrono::milliseconds busyTimeout);
    Result Prepare(Mode mode);
    bool Busy() const;
    Result Configure(Mode mode);
    Result Migrate();
    Result ReadVersion(int& version) const;
    Result CheckShape() const;
    Result Exec(const char* sql) const;
    std::optional<int64_t> ContinuedRow(const PageRecord& record) const;
    Result Fail(std::string_view what) const;

    sqlite3* m_db = nullptr;
    std::string m_path;
    int m_version = 0;
};

// The record's path beside setting.ini: the program folder, ending with "/".
std::string RecordPathIn(const std::string& programDir);

} // namespace vantrel
