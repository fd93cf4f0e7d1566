/*
 * Fills a room's status from two reads: the stations, each joined to the page it holds under a
 * running lease, then the number of pages in each state. ReadRoomStatus clears the caller's status
 * and stops at the first failure, so after a failed call the status may be partly filled and must
 * not be used. The reads are separate statements, so a page claimed between them can show in the
 * counts but not at its station.
 */
#include "room/RoomStatus.h"

#include "room/RoomDatabase.h"
#include "room/RoomRows.h"

#include <climits>

namespace vantrel {

namespace {

// A station's page is the one it holds under a lease that still runs.
constexpr const char* kStations =
    "SELECT s.name, s.present, " ROOM_STATION_AWAY ", s.table_width, s.table_height, s.tools,"
    " (extract(epoch FROM clock_timestamp() - s.last_seen) * 1000)::bigint, p.id, p.state, f.name, p.page_index,"
    " p.name FROM vantrel_room.stations s"
    " LEFT JOIN vantrel_room.pages p ON p.station = s.name AND p.state IN ('claimed', 'cutting') AND NOT"
    " (greatest(p.lease_until, pg_postmaster_start_time() + p.lease_ms * interval '1 millisecond') < clock_timestamp())"
    " LEFT JOIN vantrel_room.files f ON f.id = p.file_id ORDER BY s.name, p.id";

// A claimed or cutting page whose lease is over is counted as interrupted without changing its
// row: two interrupted pages and one lapsed cutting page give one row with 3.
constexpr const char* kPages =
    "SELECT CASE WHEN state IN ('claimed', 'cutting') AND " ROOM_LEASE_OVER " THEN 'interrupted' ELSE state END"
    " AS shown, count(*) FROM vantrel_room.pages GROUP BY shown";

Result Damaged(const RoomDatabase& db, std::string_view what)
{
    return Result::Failure(db.Name() + ": the room holds a damaged " + std::string(what));
}

Result ReadStations(RoomDatabase& db, std::vector<StationStatus>& stations)
{
    PgResult rows;
    if (Result status = db.Exec(kStations, {}, rows, "cannot read the room's stations"); !status.ok())
        return status;
    // Skipping a repeated station compares only with the last one added, so it needs the query's
    // order by name; the order by page id makes the page kept the lowest.
    for (int row = 0; row < rows.Rows(); ++row) {
        const auto name = rows.Text(row, 0, kRoomMaxText);
        if (!name)
            return Damaged(db, "station row");
        // A station holds one page; should a damaged room show two, the first is kept.
        if (!stations.empty() && stations.back().name == *name)
            continue;
        const auto present = rows.Bool(row, 1);
        const auto away = rows.Bool(row, 2);
        const auto width = rows.Int(row, 3, 0, INT32_MAX);
        const auto height = rows.Int(row, 4, 0, INT32_MAX);
        const auto tools = rows.Int(row, 5, 0, kAllTools);
        // The range admits negative values, since the server's clock may be set back after a
        // contact; -250 is then shown as 0.
        const auto ago = rows.Int(row, 6, INT64_MIN, INT64_MAX);
        if (!present || !away || !width || !height || !tools || !ago)
            return Damaged(db, "station row");
        StationStatus& station = stations.emplace_back();
        station.name = *name;
        station.away = *present && *away;
        station.tableWidth = static_cast<int32_t>(*width);
        station.tableHeight = static_cast<int32_t>(*height);
        station.tools = static_cast<ToolMask>(*tools);
        station.lastSeenMsAgo = std::max<int64_t>(0, *ago);
        station.state = *present ? StationState::Idle : StationState::Left;
        // The page id is null when the join found no page under a running lease; the page fields
        // then keep their defaults.
        if (rows.IsNull(row, 7) || !*present)
            continue;
        station.pageId = rows.Int(row, 7, 1, INT64_MAX);
        // The join admits only claimed and cutting pages, so whatever is not cutting is claimed.
        const auto state = PageStateFromName(rows.Text(row, 8, kRoomMaxText).value_or(""));
        station.state = state == PageState::Cutting ? StationState::Cutting : StationState::Claimed;
        station.fileName = rows.Text(row, 9, kRoomMaxText).value_or("");
        station.pageIndex = static_cast<int>(rows.Int(row, 10, 1, INT_MAX).value_or(0));
        station.pageName = rows.Text(row, 11, kRoomMaxText).value_or("");
    }
    return {};
}

} // namespace

Result ReadRoomStatus(RoomDatabase& db, RoomStatus& status)
{
    status = {};
    Result read = ReadStations(db, status.stations);
    if (!read.ok())
        return read;
    PgResult rows;
    if (read = db.Exec(kPages, {}, rows, "cannot count the room's pages"); !read.ok())
        return read;
    // A state without pages yields no row and keeps the zero set by the reset above.
    for (int row = 0; row < rows.Rows(); ++row) {
        const auto state = PageStateFromName(rows.Text(row, 0, kRoomMaxText).value_or(""));
        const auto count = rows.Int(row, 1, 0, INT64_MAX);
        if (!state || !count)
            return Damaged(db, "page state");
        status.pages[static_cast<size_t>(*state)] = *count;
    }
    return {};
}

} // namespace vantrel
