#include "record/ProductionRecord.h"

#include "base/Files.h"
#include "record/Statement.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vantrel {

namespace {

// The page size of a record made here: 4 KB keeps a record of a few pages at tens of KB (each
// table and index takes a page of its own), so that a tight file size limit or a nearly full
// disk still takes it. A log over 100,000 pages reads some 10% slower than with 64 KB pages.
constexpr const char* kPageSize = "PRAGMA page_size=4096";
// The write-ahead log is copied into the record once it holds 16 pages, and cut back to 64 KB
// after that: it stays near the size of a few commits instead of growing to megabytes.
constexpr const char* kWalCheckpoint = "PRAGMA wal_autocheckpoint=16";
constexpr const char* kWalSizeLimit = "PRAGMA journal_size_limit=65536";
constexpr std::chrono::milliseconds kBusyRetryPause{5};
// The files SQLite keeps beside a record: what a planted one holds would be read as the record's.
constexpr std::string_view kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};
// No value this program writes comes near this; a larger one is taken as damage.
constexpr int kMaxValueBytes = 1 << 20;

// Each entry brings the schema from the version before it to its own (the first from an empty
// database). Constant text only.
constexpr const char* kMigrations[] = {
    // 1
    "CREATE TABLE pages("
    " id INTEGER PRIMARY KEY,"
    " file TEXT NOT NULL, file_path TEXT NOT NULL, file_hash TEXT NOT NULL,"
    " page_index INTEGER NOT NULL, page_name TEXT NOT NULL, copies_left INTEGER NOT NULL,"
    " started_ms INTEGER NOT NULL, ended_ms INTEGER NOT NULL,"
    " result TEXT NOT NULL, code INTEGER NOT NULL, text TEXT NOT NULL,"
    " records INTEGER NOT NULL, blocks INTEGER NOT NULL,"
    " pen_m REAL NOT NULL, half_m REAL NOT NULL, full_m REAL NOT NULL, travel_m REAL NOT NULL,"
    " link TEXT NOT NULL);"
    "CREATE INDEX pages_by_start ON pages(started_ms);",
    // 2: the estimate, the drop a page came from, and knife life counted from all that was recorded
    "ALTER TABLE pages ADD COLUMN estimated_s REAL;"
    "ALTER TABLE pages ADD COLUMN source TEXT NOT NULL DEFAULT '';"
    "CREATE INDEX pages_by_source ON pages(source);"
    "CREATE TABLE knives(tool TEXT PRIMARY KEY, metres REAL NOT NULL, changed_ms INTEGER NOT NULL,"
    " reminded INTEGER NOT NULL);"
    "INSERT INTO knives SELECT 'pen', total(pen_m), 0, 0 FROM pages;"
    "INSERT INTO knives SELECT 'halfCut', total(half_m), 0, 0 FROM pages;"
    "INSERT INTO knives SELECT 'fullCut', total(full_m), 0, 0 FROM pages;",
    // 3: where a start stopped, and the start a resumed one continues
    "ALTER TABLE pages ADD COLUMN stop_record INTEGER;"
    "ALTER TABLE pages ADD COLUMN stop_percent REAL;"
    "ALTER TABLE pages ADD COLUMN continues INTEGER;",
};
static_assert(std::size(kMigrations) == kRecordSchemaVersion);

// The conditions of the filters that are set, their values bound as ?1 to ?5 (a query's limit is
// ?6): a filter that is not set costs the rows nothing. Constant text only.
std::string FilterClause(const RecordFilter& filter)
{
    std::string clause = " WHERE 1";
    if (filter.fromMs)
        clause += " AND started_ms >= ?1";
    if (filter.toMs)
        clause += " AND started_ms < ?2";
    if (!filter.file.empty())
        clause += " AND instr(file, ?3) > 0";
    if (filter.outcome)
        clause += " AND result = ?4";
    if (!filter.source.empty())
        clause += " AND source = ?5";
    return clause;
}

void BindFilter(Statement& statement, const RecordFilter& filter)
{
    if (filter.fromMs)
        statement.Bind(1, *filter.fromMs);
    if (filter.toMs)
        statement.Bind(2, *filter.toMs);
    if (!filter.file.empty())
        statement.Bind(3, std::string_view(filter.file));
    if (filter.outcome)
        statement.Bind(4, OutcomeName(*filter.outcome));
    if (!filter.source.empty())
        statement.Bind(5, std::string_view(filter.source));
}

// A damaged or foreign database may hold anything: lengths that are not numbers come back as 0,
// counts outside an int are clamped.
double FiniteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

int ClampToInt(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

constexpr uint8_t FieldBit(PageFields fields)
{
    return static_cast<uint8_t>(1U << static_cast<unsigned>(fields));
}

// The sets a column is read for: every set holds the columns of the sets after it.
constexpr uint8_t kAll = FieldBit(PageFields::All);
constexpr uint8_t kPrinted = kAll | FieldBit(PageFields::Printed);
constexpr uint8_t kShown = kPrinted | FieldBit(PageFields::Table);

// One column of the pages table: the field sets it belongs to, and how it is read into its field.
struct PageColumn {
    const char* name;
    uint8_t fields;
    void (*read)(const Statement& row, int column, PageRecord& page);
};

template <Tool tool>
void ReadMetres(const Statement& row, int column, PageRecord& page)
{
    page.metres[static_cast<size_t>(tool)] = FiniteOrZero(row.Real(column));
}

// Each column read writes its whole field, so one record serves every row of a query without new
// memory.
constexpr PageColumn kPageColumns[] = {
    {"id", kPrinted, [](const Statement& row, int c, PageRecord& page) { page.id = row.Int(c); }},
    {"file", kShown, [](const Statement& row, int c, PageRecord& page) { row.TextInto(c, page.file); }},
    {"file_path", kAll, [](const Statement& row, int c, PageRecord& page) { row.TextInto(c, page.filePath); }},
    {"file_hash", kPrinted, [](const Statement& row, int c, PageRecord& page) { row.TextInto(c, page.fileHash); }},
    {"page_index", kShown,
     [](const Statement& row, int c, PageRecord& page) { page.pageIndex = ClampToInt(row.Int(c)); }},
    {"page_name", kPrinted, [](const Statement& row, int c, PageRecord& page) { row.TextInto(c, page.pageName); }},
    {"copies_left", kPrinted,
     [](const Statement& row, int c, PageRecord& page) { page.copiesLeft = ClampToInt(row.Int(c)); }},
    {"started_ms", kShown, [](const Statement& row, int c, PageRecord& page) { page.startedMs = row.Int(c); }},
    {"ended_ms", kShown, [](const Statement& row, int c, PageRecord& page) { page.endedMs = row.Int(c); }},
    {"result", kShown,
     [](const Statement& row, int c, PageRecord& page) {
         page.outcome = OutcomeFromName(row.TextView(c)).value_or(RecordOutcome::Failed);
     }},
    {"code", kPrinted, [](const Statement& row, int c, PageRecord& page) { page.code = ClampToInt(row.Int(c)); }},
    {"text", kShown, [](const Statement& row, int c, PageRecord& page) { row.TextInto(c, page.text); }},
    {"records", kPrinted, [](const Statement& row, int c, PageRecord& page) { page.records = row.Int(c); }},
    {"blocks", kPrinted, [](const Statement& row, int c, PageRecord& page) { page.blocks = row.Int(c); }},
    {"pen_m", kShown, ReadMetres<Tool::Pen>},
    {"half_m", kShown, ReadMetres<Tool::HalfCut>},
    {"full_m", kShown, ReadMetres<Tool::FullCut>},
    {"travel_m", kShown, ReadMetres<Tool::Travel>},
    {"link", kPrinted, [](const Statement& row, int c, PageRecord& page) { row.TextInto(c, page.link); }},
    {"estimated_s", kPrinted,
     [](const Statement& row, int c, PageRecord& page) {
         page.estimatedSeconds.reset();
         if (!row.IsNull(c))
             page.estimatedSeconds = FiniteOrZero(row.Real(c));
     }},
    {"source", kAll, [](const Statement& row, int c, PageRecord& page) { row.TextInto(c, page.source); }},
    {"stop_record", kPrinted,
     [](const Statement& row, int c, PageRecord& page) {
         page.stopRecord.reset();
         if (!row.IsNull(c))
             page.stopRecord = row.Int(c);
     }},
    {"stop_percent", kPrinted,
     [](const Statement& row, int c, PageRecord& page) {
         page.stopPercent.reset();
         if (!row.IsNull(c))
             page.stopPercent = FiniteOrZero(row.Real(c));
     }},
    {"continues", kPrinted,
     [](const Statement& row, int c, PageRecord& page) {
         page.continues.reset();
         if (!row.IsNull(c))
             page.continues = row.Int(c);
     }},
};

// The columns of a set, in table order, and their list for a SELECT.
std::vector<const PageColumn*> ColumnsOf(PageFields fields, std::string& list)
{
    std::vector<const PageColumn*> columns;
    for (const PageColumn& column : kPageColumns) {
        if ((column.fields & FieldBit(fields)) == 0)
            continue;
        list += columns.empty() ? "" : ", ";
        list += column.name;
        columns.push_back(&column);
    }
    return columns;
}

std::string_view ToolName(Tool tool)
{
    return kToolNames[static_cast<size_t>(tool)];
}

// The record opened without locks or a shared-memory file, as a file nobody changes: SQLite's
// "immutable" URI. The path is percent-encoded where a URI would read it otherwise.
std::string ImmutableUri(const std::string& path)
{
    std::string uri = "file:";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            constexpr char kHex[] = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[static_cast<unsigned char>(c) >> 4];
            uri += kHex[static_cast<unsigned char>(c) & 15];
        } else {
            uri += c;
        }
    }
    return uri + "?immutable=1";
}

// A write-ahead log beside the record that holds anything: pages not yet in the file itself,
// which a read without the shared-memory file would not see.
bool WalHoldsPages(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path + "-wal", error);
    return !error && size > 0;
}

} // namespace

std::string_view OutcomeName(RecordOutcome outcome)
{
    switch (outcome) {
    case RecordOutcome::Done:
        return kResultDone;
    case RecordOutcome::Failed:
        return kResultFailed;
    case RecordOutcome::Cancelled:
        return kResultCancelled;
    case RecordOutcome::Refused:
        return kResultRefused;
    }
    return kResultFailed;
}

std::optional<RecordOutcome> OutcomeFromName(std::string_view name)
{
    for (const RecordOutcome outcome :
         {RecordOutcome::Done, RecordOutcome::Failed, RecordOutcome::Cancelled, RecordOutcome::Refused})
        if (OutcomeName(outcome) == name)
            return outcome;
    return std::nullopt;
}

std::string RecordPathIn(const std::string& programDir)
{
    return programDir + std::string(kRecordFileName);
}

ProductionRecord::~ProductionRecord()
{
    Close();
}

void ProductionRecord::Close()
{
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_version = 0;
}

Result ProductionRecord::Fail(std::string_view what) const
{
    std::string text = m_path + ": " + std::string(what);
    if (m_db) {
        text += ": " + std::string(sqlite3_errmsg(m_db));
        // SQLite says "disk I/O error" for a shared-memory file it could not grow.
        if (sqlite3_system_errno(m_db) == ENOSPC)
            text += " (disk full)";
    }
    return Result::Failure(std::move(text));
}

Result ProductionRecord::Exec(const char* sql) const
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return Fail("cannot run the record's statements");
    return {};
}

// The record and the files SQLite keeps beside it must be this user's own regular files, reached
// only through links nobody else could have made (FileOwner::ThisUser): a record another user
// planted, or a link of theirs to a file of ours, is neither read nor written.
Result ProductionRecord::CheckFiles(Mode mode, OwnFile& record) const
{
    if (Result own = FindOwnFile(m_path, record); !own.ok())
        return own;
    if (mode == Mode::ReadOnly && !record.exists)
        return Result::Failure(m_path + ": no production record here");
    for (const std::string_view suffix : kCompanionSuffixes) {
        OwnFile companion;
        if (Result own = FindOwnFile(record.path + std::string(suffix), companion); !own.ok())
            return own;
    }
    return {};
}

// What SQLite opened is what was checked: a regular file of this user's, the same one when it
// was there before.
Result ProductionRecord::CheckOpened(const OwnFile& record) const
{
    struct stat now {};
    if (::lstat(record.path.c_str(), &now) != 0 || !S_ISREG(now.st_mode) || now.st_uid != ::geteuid() ||
        (record.exists && (now.st_dev != record.info.st_dev || now.st_ino != record.info.st_ino)))
        return Result::Failure(m_path + ": changed while it was opened; not used", kFileRefused);
    return {};
}

Result ProductionRecord::Open(const std::string& path, Mode mode, std::chrono::milliseconds busyTimeout)
{
    Close();
    m_path = path;
    OwnFile record;
    if (Result checked = CheckFiles(mode, record); !checked.ok())
        return checked;
    Result status = OpenAs(record, mode, false, busyTimeout);
    // A reader that may not make the shared-memory file beside the record (a folder it cannot
    // write, a full disk) reads the file as it stands, when no log beside it holds newer pages.
    if (!status.ok() && mode == Mode::ReadOnly && !WalHoldsPages(record.path)) {
        if (Result immutable = OpenAs(record, mode, true, busyTimeout); immutable.ok())
            status = std::move(immutable);
    }
    if (status.ok() && mode == Mode::ReadOnly) {
        status = ReadVersion(m_version);
        if (status.ok() && m_version == 0 && IsEmpty())
            status = Result::Failure(path + ": an empty database, not a production record");
        else if (status.ok() && m_version != kRecordSchemaVersion) {
            // An older record is brought up to date once; a read-only one cannot be read here.
            Close();
            return m_version < kRecordSchemaVersion ? Open(path, Mode::ReadWrite, busyTimeout)
                                                    : Result::Failure(path + ": written by a newer Vantrel");
        }
    }
    if (!status.ok())
        Close();
    return status;
}

Result ProductionRecord::OpenAs(const OwnFile& record, Mode mode, bool immutable, std::chrono::milliseconds busyTimeout)
{
    Close();
    int flags = (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    std::string name = record.path;
    if (immutable) {
        flags |= SQLITE_OPEN_URI;
        name = ImmutableUri(record.path);
    }
    if (sqlite3_open_v2(name.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
        Result failed = Fail("cannot open the production record");
        Close();
        return failed;
    }
    if (Result same = CheckOpened(record); !same.ok()) {
        Close();
        return same;
    }
    Guard(busyTimeout);
    // Two programs opening a new record at once can meet where SQLite gives up at once instead of
    // waiting (one turning the file to WAL while the other begins to write): the opening is tried
    // again for as long as a lock would be waited for.
    const auto deadline = std::chrono::steady_clock::now() + busyTimeout;
    Result status = Prepare(mode);
    while (!status.ok() && Busy() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kBusyRetryPause);
        status = Prepare(mode);
    }
    return status;
}

bool ProductionRecord::IsEmpty() const
{
    Statement count(m_db, "SELECT count(*) FROM sqlite_schema");
    return count.Prepared() && count.Step() == SQLITE_ROW && count.Int(0) == 0;
}

Result ProductionRecord::Prepare(Mode mode)
{
    Result status = CheckShape();
    if (status.ok())
        status = Configure(mode);
    if (status.ok() && mode == Mode::ReadWrite)
        status = Migrate();
    return status;
}

bool ProductionRecord::Busy() const
{
    return m_db != nullptr && (sqlite3_errcode(m_db) & 0xff) == SQLITE_BUSY;
}

// Before anything is read: the file may come from anywhere, so its schema may not call functions,
// run triggers or views, write to the schema tables or make values larger than ours; and another
// program's lock is waited for.
void ProductionRecord::Guard(std::chrono::milliseconds busyTimeout)
{
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, static_cast<int>(busyTimeout.count()));
    sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
}

Result ProductionRecord::Configure(Mode mode)
{
    if (mode == Mode::ReadOnly)
        return {};
    // Only a database still empty takes the page size; one that holds anything keeps its own.
    Result status = Exec(kPageSize);
    // WAL: readers and one writer at a time, each commit a short append. NORMAL sync keeps the
    // file sound through a power cut and may lose only the last commits.
    if (status.ok())
        status = Exec("PRAGMA journal_mode=WAL");
    if (status.ok())
        status = Exec("PRAGMA synchronous=NORMAL");
    if (status.ok())
        status = Exec(kWalCheckpoint);
    if (status.ok())
        status = Exec(kWalSizeLimit);
    return status;
}

Result ProductionRecord::ReadVersion(int& version) const
{
    version = 0;
    Statement exists(m_db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'schema_version'");
    if (!exists.Prepared() || exists.Step() != SQLITE_ROW)
        return Fail("not a production record");
    if (exists.Int(0) == 0)
        return {};
    Statement read(m_db, "SELECT max(version) FROM schema_version");
    if (!read.Prepared() || read.Step() != SQLITE_ROW)
        return Fail("cannot read the schema version");
    version = ClampToInt(read.Int(0));
    if (version < 0)
        return Fail("the schema version is below 0");
    return {};
}

// One program at a time brings the schema up: the write lock is taken before the version is read.
Result ProductionRecord::Migrate()
{
    Result status = Exec("BEGIN IMMEDIATE");
    if (!status.ok())
        return status;
    int version = 0;
    status = ReadVersion(version);
    if (status.ok() && version > kRecordSchemaVersion)
        status = Result::Failure(m_path + ": written by a newer Vantrel (schema " + std::to_string(version) + ")");
    if (status.ok() && version == 0)
        status = Exec("CREATE TABLE schema_version(version INTEGER NOT NULL); INSERT INTO schema_version VALUES(0)");
    for (int next = version; status.ok() && next < kRecordSchemaVersion; ++next) {
        status = Exec(kMigrations[next]);
        if (status.ok()) {
            Statement set(m_db, "UPDATE schema_version SET version = ?1");
            set.Bind(1, int64_t{next + 1});
            if (set.Step() != SQLITE_DONE)
                status = Fail("cannot write the schema version");
        }
    }
    if (!status.ok()) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return status;
    }
    m_version = std::max(version, kRecordSchemaVersion);
    return Exec("COMMIT");
}

// Checked before anything is written: a database is ours when it is empty or holds the version
// table, and our tables are plain tables with nothing (views, triggers) that would run when they
// are used. Another program's database is left as it was.
Result ProductionRecord::CheckShape() const
{
    Statement shape(m_db,
                    "SELECT count(*), total(name = 'schema_version'), total(type IN ('view', 'trigger') OR "
                    "(name IN ('pages', 'knives', 'schema_version') AND sql NOT LIKE 'CREATE TABLE %')) "
                    "FROM sqlite_schema");
    if (!shape.Prepared() || shape.Step() != SQLITE_ROW)
        return Fail("not a production record");
    const bool empty = shape.Int(0) == 0;
    if ((!empty && shape.Real(1) == 0.0) || shape.Real(2) != 0.0)
        return Result::Failure(m_path + ": not a production record of this program");
    return {};
}

// The row a resumed start continues: the last start of the same page that began at that moment.
std::optional<int64_t> ProductionRecord::ContinuedRow(const PageRecord& record) const
{
    if (record.continuesMs == 0)
        return std::nullopt;
    Statement select(m_db, "SELECT id FROM pages WHERE started_ms = ?1 AND page_name = ?2 AND page_index = ?3"
                           " ORDER BY id DESC LIMIT 1");
    select.Bind(1, record.continuesMs);
    select.Bind(2, std::string_view(record.pageName));
    select.Bind(3, int64_t{record.pageIndex});
    if (select.Step() != SQLITE_ROW)
        return std::nullopt;
    return select.Int(0);
}

bool ProductionRecord::Holds(const PageRecord& record) const
{
    Statement held(m_db,
                   "SELECT id FROM pages WHERE started_ms = ?1 AND ended_ms = ?2 AND page_index = ?3 AND"
                   " file = ?4 AND source = ?5 AND result = ?6 LIMIT 1");
    held.Bind(1, record.startedMs);
    held.Bind(2, record.endedMs);
    held.Bind(3, int64_t{record.pageIndex});
    held.Bind(4, std::string_view(record.file));
    held.Bind(5, std::string_view(record.source));
    held.Bind(6, OutcomeName(record.outcome));
    return held.Prepared() && held.Step() == SQLITE_ROW;
}

Result ProductionRecord::Add(PageRecord& record, bool onlyIfNew)
{
    if (!m_db)
        return Result::Failure(m_path + ": the production record is not open");
    Result status = Exec("BEGIN IMMEDIATE");
    if (!status.ok())
        return status;
    if (onlyIfNew && Holds(record))
        return Exec("COMMIT");
    record.continues = ContinuedRow(record);
    Statement insert(m_db,
                     "INSERT INTO pages(file, file_path, file_hash, page_index, page_name, copies_left, started_ms,"
                     " ended_ms, result, code, text, records, blocks, pen_m, half_m, full_m, travel_m, link,"
                     " estimated_s, source, stop_record, stop_percent, continues) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7,"
                     " ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23)");
    insert.Bind(1, std::string_view(record.file));
    insert.Bind(2, std::string_view(record.filePath));
    insert.Bind(3, std::string_view(record.fileHash));
    insert.Bind(4, int64_t{record.pageIndex});
    insert.Bind(5, std::string_view(record.pageName));
    insert.Bind(6, int64_t{record.copiesLeft});
    insert.Bind(7, record.startedMs);
    insert.Bind(8, record.endedMs);
    insert.Bind(9, OutcomeName(record.outcome));
    insert.Bind(10, int64_t{record.code});
    insert.Bind(11, std::string_view(record.text));
    insert.Bind(12, record.records);
    insert.Bind(13, record.blocks);
    for (size_t tool = 0; tool < kToolCount; ++tool)
        insert.Bind(static_cast<int>(14 + tool), FiniteOrZero(record.metres[tool]));
    insert.Bind(18, std::string_view(record.link));
    if (record.estimatedSeconds)
        insert.Bind(19, FiniteOrZero(*record.estimatedSeconds));
    else
        insert.BindNull(19);
    insert.Bind(20, std::string_view(record.source));
    if (record.stopRecord)
        insert.Bind(21, *record.stopRecord);
    else
        insert.BindNull(21);
    if (record.stopPercent)
        insert.Bind(22, FiniteOrZero(*record.stopPercent));
    else
        insert.BindNull(22);
    if (record.continues)
        insert.Bind(23, *record.continues);
    else
        insert.BindNull(23);
    if (!insert.Prepared() || insert.Step() != SQLITE_DONE)
        status = Fail("cannot record the page");
    for (size_t tool = 0; status.ok() && tool < kWearingToolCount; ++tool) {
        Statement wear(m_db, "UPDATE knives SET metres = metres + ?1 WHERE tool = ?2");
        wear.Bind(1, FiniteOrZero(record.metres[tool]));
        wear.Bind(2, kToolNames[tool]);
        if (wear.Step() != SQLITE_DONE)
            status = Fail("cannot add to the knife life");
    }
    if (status.ok())
        status = Exec("COMMIT");
    if (!status.ok()) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return status;
    }
    record.id = sqlite3_last_insert_rowid(m_db);
    return {};
}

Result ProductionRecord::Query(const RecordFilter& filter, const std::function<bool(const PageRecord&)>& each,
                               PageFields fields) const
{
    if (!m_db)
        return Result::Failure(m_path + ": the production record is not open");
    std::string sql = "SELECT ";
    const std::vector<const PageColumn*> columns = ColumnsOf(fields, sql);
    sql += " FROM pages" + FilterClause(filter) + (filter.newestFirst ? " ORDER BY id DESC" : " ORDER BY id") +
           " LIMIT ?6";
    Statement select(m_db, sql.c_str());
    BindFilter(select, filter);
    select.Bind(6, filter.limit == 0 ? int64_t{-1} : static_cast<int64_t>(filter.limit));
    if (!select.Prepared())
        return Fail("cannot read the record");
    int rc = SQLITE_ROW;
    PageRecord page;
    while ((rc = select.Step()) == SQLITE_ROW) {
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i]->read(select, static_cast<int>(i), page);
        if (!each(page))
            return {};
    }
    if (rc != SQLITE_DONE)
        return Fail("cannot read the record");
    return {};
}

Result ProductionRecord::Totals(const RecordFilter& filter, std::vector<DayTotals>& days) const
{
    days.clear();
    if (!m_db)
        return Result::Failure(m_path + ": the production record is not open");
    const std::string sql =
        std::string("SELECT date(started_ms / 1000, 'unixepoch', 'localtime') AS day, count(*),"
                    " total(result = 'done'), total(result = 'failed'), total(result = 'cancelled'),"
                    " total(result = 'refused'), total(pen_m), total(half_m), total(full_m), total(travel_m),"
                    " total(ended_ms - started_ms) / 1000.0 FROM pages") +
        FilterClause(filter) + " GROUP BY day ORDER BY day";
    Statement select(m_db, sql.c_str());
    BindFilter(select, filter);
    if (!select.Prepared())
        return Fail("cannot read the record");
    int rc = SQLITE_ROW;
    while ((rc = select.Step()) == SQLITE_ROW) {
        DayTotals& day = days.emplace_back();
        day.day = select.Text(0);
        day.pages = select.Int(1);
        for (size_t i = 0; i < day.byOutcome.size(); ++i)
            day.byOutcome[i] = static_cast<int64_t>(FiniteOrZero(select.Real(static_cast<int>(2 + i))));
        for (size_t tool = 0; tool < kToolCount; ++tool)
            day.metres[tool] = FiniteOrZero(select.Real(static_cast<int>(6 + tool)));
        day.seconds = FiniteOrZero(select.Real(10));
    }
    if (rc != SQLITE_DONE)
        return Fail("cannot read the record");
    return {};
}

Result ProductionRecord::Wear(std::array<KnifeWear, kWearingToolCount>& knives) const
{
    if (!m_db)
        return Result::Failure(m_path + ": the production record is not open");
    for (size_t tool = 0; tool < kWearingToolCount; ++tool) {
        Statement select(m_db, "SELECT metres, changed_ms, reminded FROM knives WHERE tool = ?1");
        select.Bind(1, kToolNames[tool]);
        KnifeWear& knife = knives[tool];
        knife = {static_cast<Tool>(tool)};
        const int rc = select.Step();
        if (rc == SQLITE_ROW) {
            knife.metres = FiniteOrZero(select.Real(0));
            knife.changedMs = select.Int(1);
            knife.reminded = select.Int(2) != 0;
        } else if (rc != SQLITE_DONE) {
            return Fail("cannot read the knife life");
        }
    }
    return {};
}

Result ProductionRecord::BladeChanged(Tool tool, int64_t nowMs)
{
    if (!m_db)
        return Result::Failure(m_path + ": the production record is not open");
    Statement update(m_db, "INSERT OR REPLACE INTO knives(tool, metres, changed_ms, reminded) VALUES(?1, 0, ?2, 0)");
    update.Bind(1, ToolName(tool));
    update.Bind(2, nowMs);
    if (update.Step() != SQLITE_DONE)
        return Fail("cannot reset the knife life");
    return {};
}

Result ProductionRecord::MarkReminded(Tool tool)
{
    if (!m_db)
        return Result::Failure(m_path + ": the production record is not open");
    Statement update(m_db, "UPDATE knives SET reminded = 1 WHERE tool = ?1");
    update.Bind(1, ToolName(tool));
    if (update.Step() != SQLITE_DONE)
        return Fail("cannot write the knife life");
    return {};
}

} // namespace vantrel
