#pragma once

#include "base/Result.h"
#include "room/RoomTypes.h"

#include <functional>
#include <optional>
#include <span>
#include <string_view>

// One station in the room: it joins under its name, claims one page at a time, says what became
// of it, and leaves.
//
// Claims never hoard. A station asks for a page when its machine is ready and gets the first page
// in room order (the order the files were added, then page by page) whose extent fits its table
// and whose tools its head carries, or none. Stations asking at once each get another page
// (FOR UPDATE SKIP LOCKED): no page is handed to two stations and none waits for another's claim.
//
// A claim lasts for the station's lease and is renewed while the page is worked (Renew, or a
// RoomHeartbeat on its own connection). A lease not renewed runs out: the page goes back to the
// room as interrupted, with the stop point last given, for whichever station claims next; every
// claim first sweeps the leases that ran out, so no other process is needed for it. After the
// server itself was restarted, every lease runs at least one lease's length from the server's
// start, so a restart costs no station its page.
//
// Every call about a page names its claim, and is refused with kRoomLeaseLost when the claim is
// no longer the station's: a station that lost its lease cannot end a page another station holds.
// Repeating a call that ended a page (its answer was lost with the connection) succeeds again
// without ending it twice.
//
// Threads: one object is used by one thread at a time, on one connection. A heartbeat's station is
// a copy on the heartbeat's connection (Joined).
namespace vantrel {

class PgParams;
class RoomDatabase;

class RoomStation {
public:
    RoomStation(RoomDatabase& db, StationInfo info);
    // The same joined station on another connection.
    RoomStation(RoomDatabase& db, const RoomStation& joined);

    const StationInfo& Info() const { return m_info; }
    // 0 until joined; each join under the name gets a new one.
    int64_t Session() const { return m_session; }

    // Enters the room (again, after leaving or after its last session ran out of lease). Refused
    // with kRoomNameTaken while a station of this name is present and heard from within its lease.
    Result Join();
    // Leaves in order: a page held goes back as it was before the claim.
    Result Leave();

    // The next page for this station, or nullopt when none waits; the pages named in passOver (the
    // station found it cannot cut them) are left to others. A page the station already holds (its
    // answer was lost) is handed again.
    Result Claim(std::optional<RoomClaim>& claim, std::span<const int64_t> passOver = {});
    // The page goes to the machine.
    Result StartCutting(const RoomClaim& claim);
    // Renews the claim's lease and the station's last contact; with a stop point, the page keeps
    // it as the point to resume from if the station is lost.
    Result Renew(const RoomClaim& claim, const std::optional<RoomStopPoint>& stop = std::nullopt);
    // Renews the station's last contact only (no page held).
    Result Heartbeat();

    // One copy was carried out: the page waits for its next copy, or is done after its last.
    Result Done(const RoomClaim& claim);
    Result Failed(const RoomClaim& claim, std::string_view text);
    Result Cancelled(const RoomClaim& claim, std::string_view text);
    // The page stopped partway (the link broke, the operator stopped it): it goes back to the
    // room as interrupted, with where it stopped when that is known.
    Result Interrupt(const RoomClaim& claim, const std::optional<RoomStopPoint>& stop);
    // The page was claimed but not begun: it goes back as it was.
    Result Release(const RoomClaim& claim);

private:
    Result CheckJoined() const;
    Result ClaimIn(std::optional<RoomClaim>& claim, std::span<const int64_t> passOver);
    // Changes the page named by the claim ($1 page, $2 claim, $3 station; `more` adds the rest).
    Result End(const RoomClaim& claim, const char* sql, const std::function<void(PgParams&)>& more,
               std::string_view what);

    RoomDatabase& m_db;
    StationInfo m_info;
    int64_t m_session = 0;
};

} // namespace vantrel
