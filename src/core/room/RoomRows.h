#pragma once

#include "room/PgValues.h"
#include "room/RoomTypes.h"

// What the room's statements share: the rules of a lease in SQL, and the reading of the rows they
// return, each value checked against the range its field holds.
namespace vantrel {

// A page's lease has run out: its end has passed, and so has one lease's length since the server
// started (a restart of the server takes no station's page).
#define ROOM_LEASE_OVER                                                                                                \
    "(greatest(lease_until, pg_postmaster_start_time() + lease_ms * interval '1 millisecond') < clock_timestamp())"

// A station was not heard from within its lease (counted from the server's start at the earliest).
#define ROOM_STATION_AWAY                                                                                              \
    "(greatest(s.last_seen, pg_postmaster_start_time()) + s.lease_ms * interval '1 millisecond' < clock_timestamp())"

// What a claim returns, pages as p and their files as f; read by ReadClaimRow.
#define ROOM_CLAIM_COLUMNS                                                                                             \
    "p.id, p.claim_id, p.file_id, f.name, f.hash, f.origin, p.page_index, p.name, p.copies, p.copies_left,"           \
    " p.width, p.height, p.tools, p.interrupted OR p.state = 'cutting', p.stop_record, p.stop_x, p.stop_y,"           \
    " p.stop_more::text"

// What links a room file's pages in the record: "room:" and the file's number.
std::string RoomSourceOf(int64_t fileId);
// The file's number of such a source; nullopt for any other text.
std::optional<int64_t> RoomFileOfSource(std::string_view source);

// A claim's row, all but its geometry; false when a value is missing or out of its range.
bool ReadClaimRow(const PgResult& rows, int row, RoomClaim& claim);

} // namespace vantrel
