#pragma once

#include "base/Result.h"
#include "room/PgValues.h"
#include "room/RoomConninfo.h"

#include <functional>
#include <string>
#include <unordered_map>

// The room's database on a PostgreSQL server: one connection, the room's schema checked (and
// made or brought up to date) each time the connection is made.
//
// The room keeps everything in a schema of its own, vantrel_room, so it can share a database with
// others. Its layout (version 2; the table schema_version holds the version and the mark
// "vantrel", docs/ROOM.md describes every column):
//
//   files      one row per dropped file: its intake key, name, origin, SHA-256, bytes, when it
//              was added and when its result file was written
//   pages      one row per page of a file: index, name, geometry, extent, tools, copies and
//              copies left, state, the station and claim holding it with the lease's end, whether
//              it was interrupted, its stop point (last record, head x and y, a JSON object for
//              more), the text of its end, the last claim that ended it
//   stations   one row per station: name, the session that joined under it, table size, tools,
//              lease, whether it is present (joined and not left), last contact
//   record     one row per start, as the local production record's pages (where an unfinished
//              start stopped since version 2), with the station's name and a key made by the
//              station so that a row handed over twice counts once
//
// The schema is ours when it is missing (it is made) or holds schema_version with our mark and
// our tables as plain tables, with no trigger or rule of anyone's on them. Anything else — a
// vantrel_room of another program, a version from a newer Vantrel, a table missing — is refused
// before anything is written, and the database is left as it was.
//
// Every statement's values are bound parameters; the session runs with search_path pg_catalog and
// names every table with its schema, and with time limits on statements, locks and idle
// transactions, so a server that stalls cannot hold the caller for long.
//
// Failures carry a code: kRoomUnreachable when the server could not be reached or the connection
// broke (the next call connects again: wait and go on), kRoomRefused when the database is not a
// room of this program, kFailed for the rest. Messages name the connection by its scrubbed form.
//
// Threads: one object is used by one thread at a time; each thread opens its own.
namespace vantrel {

inline constexpr int kRoomUnreachable = -2;
inline constexpr int kRoomRefused = -3;
// A claim that is no longer the caller's (its lease ran out, or another station holds the page).
inline constexpr int kRoomLeaseLost = -4;
// A station of the same name is in the room and was heard from within its lease.
inline constexpr int kRoomNameTaken = -5;

inline constexpr int kRoomSchemaVersion = 2;

// What a connection may do. A station and the intake write, and make the schema in an empty
// database; the readers (the room's status, its record) only read, and refuse a database that
// holds no room yet instead of making one, so a role that may only read can use them.
enum class RoomAccess { ReadWrite, ReadOnly };

class RoomDatabase {
public:
    RoomDatabase() = default;
    ~RoomDatabase();
    RoomDatabase(const RoomDatabase&) = delete;
    RoomDatabase& operator=(const RoomDatabase&) = delete;

    // Connects and checks or brings up the schema (read-only: checks it). The connection text is
    // kept, so that a broken connection is made again by the next call.
    Result Open(std::string_view conninfo, RoomAccess access = RoomAccess::ReadWrite);
    void Close();
    bool IsOpen() const { return !m_conninfo.text.empty(); }
    // The connection as messages show it, without secrets.
    const std::string& Name() const { return m_conninfo.shown; }

    // Runs one statement. Outside a transaction a connection found broken is made again first.
    // `what` says in the message what failed ("cannot claim a page"). `sql` is constant text that
    // lives as long as the program: each is prepared once per connection, since planning a
    // statement again at every call costs more than running it.
    Result Exec(const char* sql, PgParams params, PgResult& out, std::string_view what);
    Result Exec(const char* sql, PgParams params, std::string_view what);
    // The same, with the answer in binary (for bytea columns read whole).
    Result ExecBinary(const char* sql, PgParams params, PgResult& out, std::string_view what);

    // Runs `work` in one transaction: committed when it succeeds, rolled back when it fails.
    Result Transaction(const std::function<Result()>& work);

private:
    Result Connect();
    Result EnsureConnected();
    Result Run(const char* sql, PgParams& params, int format, PgResult& out, std::string_view what);
    Result Failure(std::string_view what, const PgResult* result) const;

    RoomConninfo m_conninfo;
    RoomAccess m_access = RoomAccess::ReadWrite;
    PGconn* m_conn = nullptr;
    bool m_inTransaction = false;
    std::unordered_map<const char*, std::string> m_prepared; // statement text to its name, this connection's
};

} // namespace vantrel
