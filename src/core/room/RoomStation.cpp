/*
 * Carries one station's dealings with the room: joining under a name, claiming pages, keeping
 * their leases and giving them back or ending them. The rules sit in the SQL statements, timed by
 * the server's clock; the methods fill the parameters in the order of their numbers and read the
 * answer. Join yields the session number without which the other calls refuse to run. Claim then
 * hands out a page with a claim number, and the later calls about that page pass both through End,
 * which reports whether the claim still held.
 */
#include "room/RoomStation.h"

#include "room/RoomDatabase.h"
#include "room/RoomRows.h"

#include <algorithm>
#include <climits>

namespace vantrel {

namespace {

// A page in the room that a claim finds damaged is ended as failed and the next one is tried, at
// most this many in one claim, so that a room full of damage cannot hold a station in one call.
constexpr int kDamagedPagesPerClaim = 16;
constexpr std::string_view kDamagedPageText = "the room's row of this page is damaged";

// Leases that ran out go back as interrupted; those that are locked are some other claim's
// business right now and are left to it.
constexpr const char* kSweep =
    "UPDATE vantrel_room.pages SET state = 'interrupted', interrupted = true, station = NULL, claim_id = NULL,"
    " lease_until = NULL"
    " WHERE id IN (SELECT id FROM vantrel_room.pages WHERE state IN ('claimed', 'cutting') AND " ROOM_LEASE_OVER
    " FOR UPDATE SKIP LOCKED)";

// The claim walks the waiting pages in room order and stops at the first that fits. A room that
// filled quickly has statistics that make the planner think few pages wait and fit, and it would
// rather fetch and sort every waiting page (milliseconds for thousands); without sorting it takes
// the index in room order.
constexpr const char* kInRoomOrder = "SET LOCAL enable_sort = off";

// Finds a page the station holds already, so that a claim repeated after a lost answer gets the
// same page again and not a second one.
constexpr const char* kHeld = "SELECT id FROM vantrel_room.pages WHERE station = $1 AND claim_id IS NOT NULL"
                              " AND state IN ('claimed', 'cutting') ORDER BY id LIMIT 1 FOR UPDATE";

// State and claim number stay as they are, so calls made with the earlier claim still count. A
// page already in 'cutting' comes back as interrupted, because ROOM_CLAIM_COLUMNS joins the two.
constexpr const char* kRenewHeld = "UPDATE vantrel_room.pages p SET lease_ms = $2::integer,"
                                   " lease_until = clock_timestamp() + $2::integer * interval '1 millisecond'"
                                   " FROM vantrel_room.files f WHERE p.id = $1 AND f.id = p.file_id"
                                   " RETURNING " ROOM_CLAIM_COLUMNS;

// The first waiting page that fits, by room order, skipping those another claim has locked.
constexpr const char* kClaimNext =
    "UPDATE vantrel_room.pages p SET state = 'claimed', station = $1, claim_id = nextval('vantrel_room.claims'),"
    " lease_ms = $5::integer, lease_until = clock_timestamp() + $5::integer * interval '1 millisecond'"
    " FROM vantrel_room.files f WHERE f.id = p.file_id AND p.id = (SELECT q.id FROM vantrel_room.pages q WHERE q.state IN ('queued', 'interrupted')"
    "  AND q.width <= $2 AND q.height <= $3 AND (q.tools & ~$4::integer) = 0 AND q.id <> ALL($6::bigint[])"
    "  ORDER BY q.id LIMIT 1 FOR UPDATE SKIP LOCKED)"
    " RETURNING " ROOM_CLAIM_COLUMNS;

constexpr const char* kGeometry = "SELECT geometry FROM vantrel_room.pages WHERE id = $1";

// Goes by the page's number alone: the same transaction has just updated the row, so its lock is
// held and no other station can have changed it since.
constexpr const char* kFailDamaged =
    "UPDATE vantrel_room.pages SET state = 'failed', end_text = $2, station = NULL, claim_id = NULL,"
    " lease_until = NULL WHERE id = $1";

// The session keeps a station whose name was taken over from refreshing its successor's row.
#define ROOM_SEEN                                                                                                      \
    "UPDATE vantrel_room.stations SET last_seen = clock_timestamp() WHERE name = $1 AND session = $2 AND present"
constexpr const char* kSeen = ROOM_SEEN;
constexpr const char* kSeenAnswered = ROOM_SEEN " RETURNING 1";

// A call about a claim changes the page only while the claim is the station's and its lease runs;
// the second column says whether this claim already ended the page (a call repeated).
#define ROOM_OWN_CLAIM                                                                                                 \
    " WHERE id = $1 AND claim_id = $2 AND station = $3 AND state IN ('claimed', 'cutting') AND NOT " ROOM_LEASE_OVER
// Completes the WITH each of these statements opens. The outer SELECT does not see the change made
// inside it, so a call that ends the page answers 1 and 0, and the same call repeated answers 0
// and 1.
#define ROOM_END_ANSWER                                                                                                \
    " RETURNING id) SELECT (SELECT count(*) FROM changed),"                                                           \
    " (SELECT count(*) FROM vantrel_room.pages WHERE id = $1 AND ended_claim_id = $2)"
// The right-hand sides read the row as it was before the update, so ended_claim_id receives the
// number although claim_id is cleared beside it.
#define ROOM_RELEASE_CLAIM " station = NULL, ended_claim_id = claim_id, claim_id = NULL, lease_until = NULL"

constexpr const char* kStartCutting = "WITH changed AS (UPDATE vantrel_room.pages SET state = 'cutting'" ROOM_OWN_CLAIM
    ROOM_END_ANSWER;

// $4 says whether a stop point was given. If so, its four columns are replaced together, with NULL
// where it has no value; if not, the stored ones stay.
constexpr const char* kRenew =
    "WITH changed AS (UPDATE vantrel_room.pages SET lease_until = clock_timestamp() + lease_ms * interval '1 millisecond',"
    " stop_record = CASE WHEN $4 THEN $5::bigint ELSE stop_record END,"
    " stop_x = CASE WHEN $4 THEN $6::integer ELSE stop_x END, stop_y = CASE WHEN $4 THEN $7::integer ELSE stop_y END,"
    " stop_more = CASE WHEN $4 THEN $8::jsonb ELSE stop_more END" ROOM_OWN_CLAIM ROOM_END_ANSWER;

// The CASE sees copies_left before the subtraction: with 3 the page is queued again with 2 left,
// with 1 it is done with 0 left. The stop point is cleared because the next copy starts from the
// beginning.
constexpr const char* kDone =
    "WITH changed AS (UPDATE vantrel_room.pages SET copies_left = copies_left - 1,"
    " state = CASE WHEN copies_left > 1 THEN 'queued' ELSE 'done' END, interrupted = false, end_text = '',"
    " stop_record = NULL, stop_x = NULL, stop_y = NULL, stop_more = NULL," ROOM_RELEASE_CLAIM ROOM_OWN_CLAIM
        ROOM_END_ANSWER;

constexpr const char* kFailedEnd = "WITH changed AS (UPDATE vantrel_room.pages SET state = 'failed', end_text = $4,"
    ROOM_RELEASE_CLAIM ROOM_OWN_CLAIM ROOM_END_ANSWER;

constexpr const char* kCancelled = "WITH changed AS (UPDATE vantrel_room.pages SET state = 'cancelled', end_text = $4,"
    ROOM_RELEASE_CLAIM ROOM_OWN_CLAIM ROOM_END_ANSWER;

// Without a new stop point, the one last stored by a renewal stays for whoever resumes the page.
constexpr const char* kInterrupt =
    "WITH changed AS (UPDATE vantrel_room.pages SET state = 'interrupted', interrupted = true,"
    " stop_record = CASE WHEN $4 THEN $5::bigint ELSE stop_record END,"
    " stop_x = CASE WHEN $4 THEN $6::integer ELSE stop_x END, stop_y = CASE WHEN $4 THEN $7::integer ELSE stop_y END,"
    " stop_more = CASE WHEN $4 THEN $8::jsonb ELSE stop_more END," ROOM_RELEASE_CLAIM ROOM_OWN_CLAIM ROOM_END_ANSWER;

// Claiming leaves the interrupted flag alone, so a page given back returns to the waiting state it
// came from, with its stop point kept.
constexpr const char* kRelease =
    "WITH changed AS (UPDATE vantrel_room.pages SET"
    " state = CASE WHEN interrupted THEN 'interrupted' ELSE 'queued' END," ROOM_RELEASE_CLAIM ROOM_OWN_CLAIM
        ROOM_END_ANSWER;

// A name is free when nobody holds it, when its station left, or when its station was not heard
// from within its lease.
constexpr const char* kJoin =
    "INSERT INTO vantrel_room.stations AS s(name, session, table_width, table_height, tools, lease_ms, present,"
    " last_seen) VALUES($1, nextval('vantrel_room.claims'), $2, $3, $4, $5, true, clock_timestamp())"
    " ON CONFLICT (name) DO UPDATE SET session = EXCLUDED.session, table_width = EXCLUDED.table_width,"
    " table_height = EXCLUDED.table_height, tools = EXCLUDED.tools, lease_ms = EXCLUDED.lease_ms, present = true,"
    " last_seen = EXCLUDED.last_seen WHERE NOT s.present OR " ROOM_STATION_AWAY " RETURNING session";

constexpr const char* kReleaseAll =
    "UPDATE vantrel_room.pages SET state = CASE WHEN interrupted THEN 'interrupted' ELSE 'queued' END,"
    ROOM_RELEASE_CLAIM " WHERE station = $1 AND state IN ('claimed', 'cutting')";

constexpr const char* kLeave =
    "UPDATE vantrel_room.stations SET present = false, last_seen = clock_timestamp()"
    " WHERE name = $1 AND session = $2";

// Adds five values in either case, $4 to $8, since the statement names them all. Empty further
// data goes as NULL because an empty text is not valid JSON; ReadClaimRow turns NULL back into an
// empty text.
void AddStop(PgParams& params, const std::optional<RoomStopPoint>& stop)
{
    params.Bool(stop.has_value());
    if (!stop) {
        params.Null().Null().Null().Null();
        return;
    }
    params.Int(stop->lastRecord);
    if (stop->head)
        params.Int(stop->head->x).Int(stop->head->y);
    else
        params.Null().Null();
    if (stop->more.empty())
        params.Null();
    else
        params.Text(stop->more);
}

// An array of bigint as the server reads it, "{4,17}": digits and signs only.
std::string BigintArray(std::span<const int64_t> numbers)
{
    // No numbers give "{}", and a comparison with ALL of an empty array is true, so no page is
    // passed over.
    std::string text = "{";
    for (const int64_t number : numbers)
        text += (text.size() > 1 ? "," : "") + std::to_string(number);
    return text + "}";
}

// The column is a positive integer: a lease of zero or less becomes 1 ms, and a very long one is
// cut to INT_MAX ms, just under 25 days.
int64_t LeaseMs(const StationInfo& info)
{
    return std::clamp<int64_t>(info.lease.count(), 1, INT_MAX);
}

} // namespace

RoomStation::RoomStation(RoomDatabase& db, StationInfo info) : m_db(db), m_info(std::move(info)) {}

// Lets a second object act for the same station through the given database. The session number is
// copied, so a later Join or Leave on one object is not seen by the other.
RoomStation::RoomStation(RoomDatabase& db, const RoomStation& joined) :
    m_db(db), m_info(joined.m_info), m_session(joined.m_session)
{
}

Result RoomStation::CheckJoined() const
{
    // Session numbers come from a sequence that starts at 1, so 0 stands for not joined. This asks
    // nothing of the server; whether the session still counts there is found out by Claim.
    if (m_session == 0)
        return Result::Failure(m_db.Name() + ": the station \"" + m_info.name + "\" has not joined the room");
    return {};
}

Result RoomStation::Join()
{
    if (m_info.name.empty() || m_info.name.size() > kRoomMaxText)
        return Result::Failure(m_db.Name() + ": a station needs a name of 1 to " + std::to_string(kRoomMaxText) +
                               " bytes");
    PgParams params;
    // Negative sizes become 0 and unknown tool bits are dropped, as the table's checks would
    // otherwise reject the row.
    params.Text(m_info.name).Int(std::max(0, m_info.tableWidth)).Int(std::max(0, m_info.tableHeight));
    params.Int(m_info.tools & kAllTools).Int(LeaseMs(m_info));
    PgResult joined;
    if (Result status = m_db.Exec(kJoin, std::move(params), joined, "cannot join the room"); !status.ok())
        return status;
    const std::optional<int64_t> session = joined.Int(0, 0, 1, INT64_MAX);
    // When the name is held, the WHERE of the conflict clause fails and no row is returned, which
    // leaves the session empty. The member is set after this, so a refused Join keeps an earlier
    // session.
    if (!session)
        return Result::Failure(m_db.Name() + ": a station named \"" + m_info.name + "\" is in the room already",
                               kRoomNameTaken);
    m_session = *session;
    return {};
}

Result RoomStation::Leave()
{
    if (Result joined = CheckJoined(); !joined.ok())
        return joined;
    // Pages and presence change in one transaction, so the name does not become free while its
    // pages are still marked as held.
    return m_db.Transaction([&] {
        PgParams held;
        held.Text(m_info.name);
        Result status = m_db.Exec(kReleaseAll, std::move(held), "cannot give back the station's page");
        if (status.ok()) {
            PgParams params;
            params.Text(m_info.name).Int(m_session);
            status = m_db.Exec(kLeave, std::move(params), "cannot leave the room");
        }
        if (status.ok())
            m_session = 0;
        return status;
    });
}

Result RoomStation::Claim(std::optional<RoomClaim>& claim, std::span<const int64_t> passOver)
{
    claim.reset();
    if (Result joined = CheckJoined(); !joined.ok())
        return joined;
    Result status = m_db.Transaction([&] { return ClaimIn(claim, passOver); });
    // ClaimIn fills the claim before the transaction has ended. If ending it fails, the claim must
    // go, or the station would cut a page the room has not given it.
    if (!status.ok())
        claim.reset();
    return status;
}

Result RoomStation::ClaimIn(std::optional<RoomClaim>& claim, std::span<const int64_t> passOver)
{
    PgParams seen;
    seen.Text(m_info.name).Int(m_session);
    PgResult present;
    Result status = m_db.Exec(kSeenAnswered, std::move(seen), present, "cannot claim a page");
    if (!status.ok())
        return status;
    // No row means that the station left or that another session took the name. It has to join
    // again before it can claim.
    if (present.Rows() == 0)
        return Result::Failure(m_db.Name() + ": the station \"" + m_info.name + "\" is no longer in the room",
                               kRoomLeaseLost);
    if (status = m_db.Exec(kInRoomOrder, {}, "cannot claim a page"); !status.ok())
        return status;
    // Runs before the search, so that a page whose lease has just run out can be handed out by
    // this same claim.
    if (status = m_db.Exec(kSweep, {}, "cannot take back the pages whose lease ran out"); !status.ok())
        return status;
    PgParams own;
    own.Text(m_info.name);
    PgResult held;
    if (status = m_db.Exec(kHeld, std::move(own), held, "cannot claim a page"); !status.ok())
        return status;
    // A held page is tried in the first round only. If it turns out damaged, the following rounds
    // look for waiting pages.
    for (int attempt = 0; attempt < kDamagedPagesPerClaim; ++attempt) {
        PgResult row;
        PgParams params;
        if (held.Rows() > 0 && attempt == 0) {
            params.Int(held.Int(0, 0, 1, INT64_MAX).value_or(0)).Int(LeaseMs(m_info));
            status = m_db.Exec(kRenewHeld, std::move(params), row, "cannot claim a page");
        } else {
            params.Text(m_info.name).Int(std::max(0, m_info.tableWidth)).Int(std::max(0, m_info.tableHeight));
            // The tools test wants each tool of the page among the station's: with station tools
            // 5, a page with 4 fits (4 & ~5 is 0) and one with 6 does not (6 & ~5 is 2).
            params.Int(m_info.tools & kAllTools).Int(LeaseMs(m_info)).Text(BigintArray(passOver));
            status = m_db.Exec(kClaimNext, std::move(params), row, "cannot claim a page");
        }
        // An ok status without a row means that no waiting page fits. The caller sees success with
        // an empty claim.
        if (!status.ok() || row.Rows() == 0)
            return status;
        RoomClaim read;
        // Read apart from the rest, so that a row ReadClaimRow rejects can still be ended by its
        // number.
        std::optional<int64_t> pageId = row.Int(0, 0, 1, INT64_MAX);
        if (pageId && ReadClaimRow(row, 0, read)) {
            PgParams which;
            which.Int(read.pageId);
            PgResult bytes;
            if (status = m_db.ExecBinary(kGeometry, std::move(which), bytes, "cannot read the claimed page");
                !status.ok())
                return status;
            // Geometry that is missing or larger than kRoomMaxBytes counts as damage too and falls
            // through to the ending below.
            if (const std::optional<std::string_view> geometry = bytes.Bytes(0, 0, kRoomMaxBytes)) {
                read.geometry.assign(*geometry);
                claim = std::move(read);
                return {};
            }
        }
        if (!pageId)
            return Result::Failure(m_db.Name() + ": the room handed out a page without a number");
        PgParams damaged;
        damaged.Int(*pageId).Text(kDamagedPageText);
        // Without this the page would stay claimed by this station, and kHeld would find it again
        // at the next claim.
        if (status = m_db.Exec(kFailDamaged, std::move(damaged), "cannot end a damaged page"); !status.ok())
            return status;
    }
    // After the last damaged page the answer is the same as for an empty room. Success lets the
    // transaction keep the failed states, so the next call starts beyond these pages.
    return {};
}

// Sends one statement about a claim. The first three parameters are the same for each of them, and
// `more` appends those from $4 on, so it must add exactly what the statement names.
Result RoomStation::End(const RoomClaim& claim, const char* sql, const std::function<void(PgParams&)>& more,
                        std::string_view what)
{
    if (Result joined = CheckJoined(); !joined.ok())
        return joined;
    PgParams params;
    params.Int(claim.pageId).Int(claim.claimId).Text(m_info.name);
    if (more)
        more(params);
    PgResult answer;
    if (Result status = m_db.Exec(sql, std::move(params), answer, what); !status.ok())
        return status;
    // Success is either a page changed now or a claim that had already ended it, so a call can be
    // repeated after a lost answer. The second case does not tell how the page ended: Failed after
    // Done on the same claim is also ok and changes nothing.
    if (answer.Int(0, 0, 1, 1) || answer.Int(0, 1, 1, INT64_MAX))
        return {};
    return Result::Failure(m_db.Name() + ": " + std::string(what) + ": the page " + std::to_string(claim.pageId) +
                               " is no longer claimed by \"" + m_info.name + "\"",
                           kRoomLeaseLost);
}

Result RoomStation::StartCutting(const RoomClaim& claim)
{
    return End(claim, kStartCutting, nullptr, "cannot start cutting the page");
}

Result RoomStation::Renew(const RoomClaim& claim, const std::optional<RoomStopPoint>& stop)
{
    // ReadClaimRow rejects text above this limit, so storing it would make the page count as
    // damaged at its next claim.
    if (stop && stop->more.size() > kRoomMaxText)
        return Result::Failure(m_db.Name() + ": the stop point's further data is larger than the room takes");
    Result status = End(claim, kRenew, [&](PgParams& params) { AddStop(params, stop); }, "cannot renew the lease");
    // Sent even when the renewal failed: a station that lost its page is still there and keeps its
    // name. The renewal's failure takes precedence over the heartbeat's.
    if (Result seen = Heartbeat(); status.ok())
        status = seen;
    return status;
}

Result RoomStation::Heartbeat()
{
    if (Result joined = CheckJoined(); !joined.ok())
        return joined;
    PgParams params;
    params.Text(m_info.name).Int(m_session);
    // Matching no row is not an error here, so a station whose session was replaced gets ok and
    // learns of it at its next Claim.
    return m_db.Exec(kSeen, std::move(params), "cannot tell the room the station is there");
}

Result RoomStation::Done(const RoomClaim& claim)
{
    // Ends one copy, not necessarily the page. The claim is over either way, and a further copy
    // needs a new Claim.
    return End(claim, kDone, nullptr, "cannot end the page as done");
}

Result RoomStation::Failed(const RoomClaim& claim, std::string_view text)
{
    return End(claim, kFailedEnd, [&](PgParams& params) { params.Text(text); }, "cannot end the page as failed");
}

Result RoomStation::Cancelled(const RoomClaim& claim, std::string_view text)
{
    return End(
        claim, kCancelled, [&](PgParams& params) { params.Text(text); }, "cannot end the page as cancelled");
}

Result RoomStation::Interrupt(const RoomClaim& claim, const std::optional<RoomStopPoint>& stop)
{
    if (stop && stop->more.size() > kRoomMaxText)
        return Result::Failure(m_db.Name() + ": the stop point's further data is larger than the room takes");
    // Marks the page as interrupted even without a stop point, whereas Release leaves that mark as
    // it was.
    return End(
        claim, kInterrupt, [&](PgParams& params) { AddStop(params, stop); }, "cannot give back the page as interrupted");
}

Result RoomStation::Release(const RoomClaim& claim)
{
    return End(claim, kRelease, nullptr, "cannot give back the page");
}

} // namespace vantrel
