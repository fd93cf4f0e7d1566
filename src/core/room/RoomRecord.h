#pragma once

#include "base/Result.h"
#include "record/PageRecord.h"
#include "record/ProductionRecord.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The room's one record: every station's starts, as the local production record keeps them,
// with the station's name.
//
// Each row carries a key the station makes from its name and the start itself (RoomRowKey), and
// the room keeps one row per key: a start handed over again — kept in the local record while the
// room was away, or sent a second time because the first answer was lost — is not counted twice.
namespace vantrel {

class RoomDatabase;

struct RoomRow {
    std::string station;
    PageRecord page; // its id is the room record's
};

struct RoomRecordFilter {
    RecordFilter record;
    std::string station; // exactly this station; empty: every station
};

struct StationTotals {
    std::string station;
    int64_t pages = 0;
    std::array<int64_t, 4> byOutcome{}; // indexed by RecordOutcome
    ToolMetres metres{};
    double seconds = 0.0;               // from start to end, summed
};

// SHA-256 (hex) of the station's name and every field of the start but its id and lengths.
std::string RoomRowKey(std::string_view station, const PageRecord& page);

// Adds one start of `station`; its id is set to the room's. `added` (when given) is false when
// the room had it already.
Result AddRoomRow(RoomDatabase& db, std::string_view station, PageRecord& page, bool* added = nullptr);
// Hands over starts the station kept while the room was away, in one transaction; `added` counts
// those the room did not have yet.
Result HandOverRows(RoomDatabase& db, std::string_view station, std::span<const PageRecord> pages, size_t& added);

// Calls `each` for every start the filter takes, in the order they reached the room (newest first
// if the filter says so), until it returns false. Rows are fetched in blocks, so memory does not
// grow with the record.
Result QueryRoomRecord(RoomDatabase& db, const RoomRecordFilter& filter,
                       const std::function<bool(const RoomRow&)>& each);
// The starts the filter takes, summed by station, in name order.
Result RoomTotalsByStation(RoomDatabase& db, const RoomRecordFilter& filter, std::vector<StationTotals>& stations);
// The same by this machine's local calendar day, in day order, as the local record's Totals.
Result RoomTotalsByDay(RoomDatabase& db, const RoomRecordFilter& filter, std::vector<DayTotals>& days);

} // namespace vantrel
