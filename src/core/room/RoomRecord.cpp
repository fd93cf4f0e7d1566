/*
 * Keeps the room's record of page starts: adds rows, reads them back and sums them. AddRoomRow
 * derives a key from a start's contents, so sending the same start again finds the row already
 * there; HandOverRows does this for many starts in one transaction. QueryRoomRecord pages through
 * the rows by id, and the two totals functions let the server do the sums. All three readers share
 * one set of filter conditions, filled by FilterParams, and the column numbers in ReadRow and
 * ReadSums must follow the order of the SQL texts here.
 */
#include "room/RoomRecord.h"

#include "doc/FileHash.h"
#include "record/RecordText.h"
#include "room/RoomDatabase.h"
#include "room/RoomTypes.h"

#include <algorithm>
#include <climits>

namespace vantrel {

namespace {

// Rows are read this many at a time, each block after the last id of the one before.
constexpr int kRowsPerBlock = 1000;

// The parameters are numbered in the order AddRoomRow appends them; $16 to $19 are the four metres
// its loop adds. A known row_key returns no row, and kRowOfKey then finds the id.
constexpr const char* kAddRow =
    "INSERT INTO vantrel_room.record(row_key, station, file, file_path, file_hash, page_index, page_name,"
    " copies_left, started_ms, ended_ms, result, code, text, records, blocks, pen_m, half_m, full_m, travel_m, link,"
    " estimated_s, source, stop_record, stop_percent) VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13,"
    " $14, $15, $16, $17, $18, $19, $20, $21, $22, $23, $24) ON CONFLICT (row_key) DO NOTHING RETURNING id";
constexpr const char* kRowOfKey = "SELECT id FROM vantrel_room.record WHERE row_key = $1";

// The filter's conditions, each true when its parameter is not set ($1 to $6).
#define ROOM_RECORD_FILTER                                                                                             \
    " ($1::bigint IS NULL OR started_ms >= $1) AND ($2::bigint IS NULL OR started_ms < $2)"                           \
    " AND strpos(file, $3) > 0 AND ($4::text IS NULL OR result = $4) AND ($5 = '' OR source = $5)"                   \
    " AND ($6 = '' OR station = $6)"

// ReadRow reads these by position, counted from 0: id is 0, pen_m is 15, stop_percent is 23. A
// column put in the middle shifts all those after it.
#define ROOM_RECORD_COLUMNS                                                                                            \
    "SELECT id, station, file, file_path, file_hash, page_index, page_name, copies_left, started_ms, ended_ms,"       \
    " result, code, text, records, blocks, pen_m, half_m, full_m, travel_m, link, estimated_s, source, stop_record,"  \
    " stop_percent"                                                                                                   \
    " FROM vantrel_room.record WHERE"

// The comparison with $7 is strict, so the last row of one block is not read again in the next.
constexpr const char* kRowsUp = ROOM_RECORD_COLUMNS ROOM_RECORD_FILTER " AND id > $7 ORDER BY id LIMIT $8";
constexpr const char* kRowsDown = ROOM_RECORD_COLUMNS ROOM_RECORD_FILTER " AND id < $7 ORDER BY id DESC LIMIT $8";

// The sums of a group of starts, read by ReadSums from the column after the group's.
#define ROOM_RECORD_SUMS                                                                                               \
    " count(*), count(*) FILTER (WHERE result = 'done'), count(*) FILTER (WHERE result = 'failed'),"                 \
    " count(*) FILTER (WHERE result = 'cancelled'), count(*) FILTER (WHERE result = 'refused'),"                     \
    " sum(pen_m), sum(half_m), sum(full_m), sum(travel_m), sum(ended_ms - started_ms) / 1000.0"

// The group must stay the first column, since ReadSums counts on its sums starting at column 1.
constexpr const char* kTotalsByStation = "SELECT station," ROOM_RECORD_SUMS " FROM vantrel_room.record WHERE"
    ROOM_RECORD_FILTER " GROUP BY station ORDER BY station";

// The server knows nothing of the reader's time zone: starts are summed by quarter hours, which
// every zone's offset from UTC is made of, and the reader puts each quarter into its local day.
constexpr int64_t kQuarterHourMs = 15 * 60 * 1000;
// 900000 must equal kQuarterHourMs, which turns the quarter back into a time. Dividing by a
// decimal and taking the floor also puts times before 1970 right: -1 ms falls into quarter -1,
// where whole-number division would give 0.
constexpr const char* kTotalsByQuarter =
    "SELECT floor(started_ms / 900000.0)::bigint AS quarter," ROOM_RECORD_SUMS " FROM vantrel_room.record WHERE"
    ROOM_RECORD_FILTER " GROUP BY quarter ORDER BY quarter";

constexpr size_t kLocalDayChars = 10; // YYYY-MM-DD of LocalTimeText

struct Sums {
    int64_t pages = 0;
    // In the order of the SQL counts: done, failed, cancelled, refused.
    std::array<int64_t, 4> byOutcome{};
    ToolMetres metres{};
    double seconds = 0.0;
};

// Writes the length before the text so that neighbouring fields cannot run together: "ab", "c"
// becomes 2:ab1:c and "a", "bc" becomes 1:a2:bc, where plain joining would give abc for both.
void AddField(std::string& out, std::string_view field)
{
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

// Appends exactly $1 to $6 of ROOM_RECORD_FILTER, in that order; QueryRoomRecord adds $7 and $8
// after them. The time range includes fromMs and excludes toMs, so ranges that touch do not count
// a start twice. The file filter matches any part of the name, and an empty one matches all, as
// strpos then gives 1.
PgParams FilterParams(const RoomRecordFilter& filter)
{
    PgParams params;
    filter.record.fromMs ? params.Int(*filter.record.fromMs) : params.Null();
    filter.record.toMs ? params.Int(*filter.record.toMs) : params.Null();
    params.Text(filter.record.file);
    filter.record.outcome ? params.Text(OutcomeName(*filter.record.outcome)) : params.Null();
    params.Text(filter.record.source).Text(filter.station);
    return params;
}

// A row of a damaged or foreign record may hold anything: counts are clamped to their field,
// lengths that are not numbers are 0, an unknown result is a failure, text too long is empty.
int64_t Clamped(const PgResult& rows, int row, int column, int64_t least, int64_t most)
{
    // For example, 5000000000 in a column read with INT_MAX as its upper bound comes out as
    // 2147483647, so the casts to int in ReadRow cannot wrap.
    return std::clamp<int64_t>(rows.Int(row, column, INT64_MIN, INT64_MAX).value_or(0), least, most);
}

std::string TextOf(const PgResult& rows, int row, int column)
{
    return std::string(rows.Text(row, column, kRoomMaxText).value_or(""));
}

// Sets each field afresh, because QueryRoomRecord reuses one RoomRow for all rows.
void ReadRow(const PgResult& rows, int row, RoomRow& out)
{
    PageRecord& page = out.page;
    page.id = Clamped(rows, row, 0, 0, INT64_MAX);
    out.station = TextOf(rows, row, 1);
    page.file = TextOf(rows, row, 2);
    page.filePath = TextOf(rows, row, 3);
    page.fileHash = TextOf(rows, row, 4);
    page.pageIndex = static_cast<int>(Clamped(rows, row, 5, INT_MIN, INT_MAX));
    page.pageName = TextOf(rows, row, 6);
    page.copiesLeft = static_cast<int>(Clamped(rows, row, 7, INT_MIN, INT_MAX));
    page.startedMs = Clamped(rows, row, 8, INT64_MIN, INT64_MAX);
    page.endedMs = Clamped(rows, row, 9, INT64_MIN, INT64_MAX);
    page.outcome = OutcomeFromName(rows.Text(row, 10, kRoomMaxText).value_or("")).value_or(RecordOutcome::Failed);
    page.code = static_cast<int>(Clamped(rows, row, 11, INT_MIN, INT_MAX));
    page.text = TextOf(rows, row, 12);
    page.records = Clamped(rows, row, 13, INT64_MIN, INT64_MAX);
    page.blocks = Clamped(rows, row, 14, INT64_MIN, INT64_MAX);
    for (size_t tool = 0; tool < kToolCount; ++tool)
        page.metres[tool] = rows.Real(row, static_cast<int>(15 + tool)).value_or(0.0);
    page.link = TextOf(rows, row, 19);
    // A null estimate means none was made, which must stay different from an estimate of 0
    // seconds; without the reset, the previous row's value would show through.
    page.estimatedSeconds.reset();
    if (!rows.IsNull(row, 20))
        page.estimatedSeconds = rows.Real(row, 20).value_or(0.0);
    page.source = TextOf(rows, row, 21);
    page.stopRecord.reset();
    page.stopPercent.reset();
    // The percent is read only along with a stop record, so a row with a percent alone gives no
    // stop point.
    if (!rows.IsNull(row, 22)) {
        page.stopRecord = Clamped(rows, row, 22, 0, INT64_MAX);
        page.stopPercent = rows.Real(row, 23).value_or(0.0);
    }
}

// Column 0 is the group, 1 the count, 2 to 5 the outcomes, 6 to 9 the metres and 10 the seconds. A
// sum over nothing but nulls is null in SQL and becomes 0 here.
Sums ReadSums(const PgResult& rows, int row)
{
    Sums sums;
    sums.pages = Clamped(rows, row, 1, 0, INT64_MAX);
    for (size_t i = 0; i < sums.byOutcome.size(); ++i)
        sums.byOutcome[i] = Clamped(rows, row, static_cast<int>(2 + i), 0, INT64_MAX);
    for (size_t tool = 0; tool < kToolCount; ++tool)
        sums.metres[tool] = rows.Real(row, static_cast<int>(6 + tool)).value_or(0.0);
    sums.seconds = rows.Real(row, 10).value_or(0.0);
    return sums;
}

// Checked before the key is made and before anything is sent, so a row that is refused costs no
// round trip to the server.
Result CheckRow(const RoomDatabase& db, std::string_view station, const PageRecord& page)
{
    for (const std::string_view text : {station, std::string_view(page.file), std::string_view(page.filePath),
                                        std::string_view(page.fileHash), std::string_view(page.pageName),
                                        std::string_view(page.text), std::string_view(page.link),
                                        std::string_view(page.source)})
        if (text.size() > kRoomMaxText)
            return Result::Failure(db.Name() + ": a start of \"" + page.file.substr(0, 200) +
                                   "\" holds a text longer than the room takes");
    if (station.empty())
        return Result::Failure(db.Name() + ": a start needs the name of its station");
    return {};
}

} // namespace

// The key is a hash over the station and the fields listed here, in this order. The id, metres,
// estimate and stop point are left out, so two starts that differ only in those count as the same
// one. Changing the fields or their order gives new keys to starts already recorded, and sending
// those again would add them twice.
std::string RoomRowKey(std::string_view station, const PageRecord& page)
{
    std::string fields;
    AddField(fields, station);
    for (const std::string& text : {page.file, page.filePath, page.fileHash, page.pageName, page.text, page.link,
                                    page.source})
        AddField(fields, text);
    for (const int64_t number : {int64_t{page.pageIndex}, int64_t{page.copiesLeft}, page.startedMs, page.endedMs,
                                 int64_t{page.code}, page.records, page.blocks})
        AddField(fields, std::to_string(number));
    AddField(fields, OutcomeName(page.outcome));
    return Sha256OfBytes(fields);
}

// On success page.id becomes the room's id for the row, whether it was added now or found;
// `added`, which may be null, tells the two apart.
Result AddRoomRow(RoomDatabase& db, std::string_view station, PageRecord& page, bool* added)
{
    if (added)
        *added = false;
    if (Result checked = CheckRow(db, station, page); !checked.ok())
        return checked;
    const std::string key = RoomRowKey(station, page);
    PgParams params;
    params.Text(key).Text(station).Text(page.file).Text(page.filePath).Text(page.fileHash).Int(page.pageIndex);
    params.Text(page.pageName).Int(page.copiesLeft).Int(page.startedMs).Int(page.endedMs);
    params.Text(OutcomeName(page.outcome)).Int(page.code).Text(page.text).Int(page.records).Int(page.blocks);
    for (const double metres : page.metres)
        params.Real(metres);
    params.Text(page.link);
    page.estimatedSeconds ? params.Real(*page.estimatedSeconds) : params.Null();
    params.Text(page.source);
    page.stopRecord ? params.Int(*page.stopRecord) : params.Null();
    page.stopPercent ? params.Real(*page.stopPercent) : params.Null();
    PgResult inserted;
    if (Result status = db.Exec(kAddRow, std::move(params), inserted, "cannot record the page"); !status.ok())
        return status;
    // One row back means the insert took place; with none, the key was there already and the id is
    // looked up below.
    if (inserted.Rows() == 1) {
        page.id = inserted.Int(0, 0, 1, INT64_MAX).value_or(0);
        if (added)
            *added = true;
        return {};
    }
    PgParams which;
    which.Text(key);
    PgResult existing;
    Result status = db.Exec(kRowOfKey, std::move(which), existing, "cannot find the page recorded before");
    page.id = existing.Int(0, 0, 1, INT64_MAX).value_or(0);
    return status;
}

// `added` is set only once the transaction has succeeded, so a failure reports 0 even if some rows
// had gone through before it. Rows the room knew already are not counted but are no error, so a
// whole batch can be handed over again.
Result HandOverRows(RoomDatabase& db, std::string_view station, std::span<const PageRecord> pages, size_t& added)
{
    added = 0;
    size_t count = 0;
    Result status = db.Transaction([&] {
        for (const PageRecord& kept : pages) {
            // AddRoomRow writes the room's id into the page it is given, so it gets a copy and the
            // caller's pages keep their own ids.
            PageRecord page = kept;
            bool fresh = false;
            if (Result one = AddRoomRow(db, station, page, &fresh); !one.ok())
                return one;
            count += fresh ? 1 : 0;
        }
        return Result{};
    });
    if (status.ok())
        added = count;
    return status;
}

// Each block starts from the last id read rather than from a row count, so rows added meanwhile do
// not shift the later blocks. A limit of 2500 reads blocks of 1000, 1000 and 500.
Result QueryRoomRecord(RoomDatabase& db, const RoomRecordFilter& filter,
                       const std::function<bool(const RoomRow&)>& each)
{
    const bool down = filter.record.newestFirst;
    // Starts beyond the end the reading begins from: ids count from 1, so 0 lies before the first
    // one going up.
    int64_t after = down ? INT64_MAX : 0;
    // A limit of 0 means no limit.
    size_t left = filter.record.limit == 0 ? SIZE_MAX : filter.record.limit;
    RoomRow row;
    while (left > 0) {
        const int block = static_cast<int>(std::min<size_t>(left, kRowsPerBlock));
        PgParams params = FilterParams(filter);
        params.Int(after).Int(block);
        PgResult rows;
        if (Result status = db.Exec(down ? kRowsDown : kRowsUp, std::move(params), rows, "cannot read the room's record");
            !status.ok())
            return status;
        for (int i = 0; i < rows.Rows(); ++i) {
            ReadRow(rows, i, row);
            // The caller has seen enough; stopping early is a success.
            if (!each(row))
                return {};
        }
        // A short block is the last one. With exactly 2000 rows and no limit, a third query
        // returns nothing and ends here, before the last row of an empty block would be asked for.
        if (rows.Rows() < block)
            return {};
        // Read again without clamping: ReadRow turns an unreadable id into 0, and going on from 0
        // would start the upward reading over.
        const std::optional<int64_t> last = rows.Int(rows.Rows() - 1, 0, 1, INT64_MAX);
        if (!last)
            return Result::Failure(db.Name() + ": the room's record holds a row without a number");
        after = *last;
        left -= static_cast<size_t>(rows.Rows());
    }
    return {};
}

// The server returns one row for each station, so a station with no matching start is missing from
// the list rather than listed with zeros.
Result RoomTotalsByStation(RoomDatabase& db, const RoomRecordFilter& filter, std::vector<StationTotals>& stations)
{
    stations.clear();
    PgResult rows;
    if (Result status = db.Exec(kTotalsByStation, FilterParams(filter), rows, "cannot read the room's totals");
        !status.ok())
        return status;
    for (int row = 0; row < rows.Rows(); ++row) {
        StationTotals& totals = stations.emplace_back();
        totals.station = TextOf(rows, row, 0);
        const Sums sums = ReadSums(rows, row);
        totals.pages = sums.pages;
        totals.byOutcome = sums.byOutcome;
        totals.metres = sums.metres;
        totals.seconds = sums.seconds;
    }
    return {};
}

Result RoomTotalsByDay(RoomDatabase& db, const RoomRecordFilter& filter, std::vector<DayTotals>& days)
{
    days.clear();
    PgResult rows;
    if (Result status = db.Exec(kTotalsByQuarter, FilterParams(filter), rows, "cannot read the room's totals");
        !status.ok())
        return status;
    for (int row = 0; row < rows.Rows(); ++row) {
        // Clamped to what can be multiplied by kQuarterHourMs without overflowing.
        const int64_t quarter = Clamped(rows, row, 0, INT64_MIN / kQuarterHourMs, INT64_MAX / kQuarterHourMs);
        // The quarter's start decides its day: one hour ahead of UTC, quarter 92 starts at 23:00
        // UTC on 1970-01-01 and counts for 1970-01-02.
        const std::string day = LocalTimeText(quarter * kQuarterHourMs).substr(0, kLocalDayChars);
        // The quarters arrive in ascending order, so comparing with the last day is enough to see
        // that a new one begins.
        if (days.empty() || days.back().day != day)
            days.push_back({.day = day});
        DayTotals& totals = days.back();
        const Sums sums = ReadSums(rows, row);
        // Added up rather than assigned, unlike the stations' totals, because many quarters make
        // up one day.
        totals.pages += sums.pages;
        for (size_t i = 0; i < totals.byOutcome.size(); ++i)
            totals.byOutcome[i] += sums.byOutcome[i];
        for (size_t tool = 0; tool < kToolCount; ++tool)
            totals.metres[tool] += sums.metres[tool];
        totals.seconds += sums.seconds;
    }
    return {};
}

} // namespace vantrel
