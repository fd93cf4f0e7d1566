/*
 * Checks, makes and upgrades the schema vantrel_room, in one transaction under an advisory lock.
 * ReadVersion reports version 0 when the schema does not exist, and otherwise the stored version
 * once the schema has proved to be ours. PrepareRoomSchema then runs Migrate for what is missing,
 * while CheckRoomSchema refuses anything below the current version. The lock has to be taken
 * before the version is read; otherwise two stations could both find nothing and both try to
 * create the schema.
 */
#include "room/RoomSchema.h"

#include "room/RoomDatabase.h"
#include "room/RoomTypes.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace vantrel {

namespace {

// "vantrel" as a number: the lock of the room's schema among the database's advisory locks.
constexpr int64_t kSchemaLock = 0x76616e7472656c;
// ReadVersion compares made_by with this. The first migration writes the same word as a literal in
// its INSERT, so the two have to stay equal.
constexpr std::string_view kMadeBy = "vantrel";

// The statements that bring the schema from the version before to this one (the first from
// nothing). Constant text only.
constexpr const char* kVersion1[] = {
    "CREATE SCHEMA vantrel_room",
    "CREATE TABLE vantrel_room.schema_version(version integer NOT NULL, made_by text NOT NULL)",
    "INSERT INTO vantrel_room.schema_version VALUES(0, 'vantrel')",
    "CREATE TABLE vantrel_room.files("
    " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " intake_key text NOT NULL UNIQUE, name text NOT NULL, origin text NOT NULL, hash text NOT NULL,"
    " bytes bytea NOT NULL, added_ms bigint NOT NULL, result_ms bigint)",
    "CREATE INDEX files_without_result ON vantrel_room.files(origin) WHERE result_ms IS NULL",
    "CREATE SEQUENCE vantrel_room.claims",
    "CREATE TABLE vantrel_room.pages("
    " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " file_id bigint NOT NULL REFERENCES vantrel_room.files(id),"
    " page_index integer NOT NULL CHECK (page_index >= 1), name text NOT NULL, geometry bytea NOT NULL,"
    " width integer NOT NULL CHECK (width >= 0), height integer NOT NULL CHECK (height >= 0),"
    " tools integer NOT NULL CHECK (tools BETWEEN 0 AND 7),"
    " copies integer NOT NULL CHECK (copies >= 1),"
    " copies_left integer NOT NULL CHECK (copies_left BETWEEN 0 AND copies),"
    " state text NOT NULL DEFAULT 'queued' CHECK (state IN"
    "  ('queued', 'claimed', 'cutting', 'done', 'failed', 'cancelled', 'interrupted')),"
    " station text, claim_id bigint, lease_ms integer CHECK (lease_ms > 0), lease_until timestamptz,"
    " interrupted boolean NOT NULL DEFAULT false,"
    " stop_record bigint CHECK (stop_record >= 0), stop_x integer, stop_y integer, stop_more jsonb,"
    " end_text text NOT NULL DEFAULT '', ended_claim_id bigint,"
    " UNIQUE (file_id, page_index))",
    "CREATE INDEX pages_waiting ON vantrel_room.pages(id) WHERE state IN ('queued', 'interrupted')",
    "CREATE INDEX pages_held ON vantrel_room.pages(station) WHERE state IN ('claimed', 'cutting')",
    "CREATE TABLE vantrel_room.stations("
    " name text PRIMARY KEY, session bigint NOT NULL,"
    " table_width integer NOT NULL CHECK (table_width >= 0),"
    " table_height integer NOT NULL CHECK (table_height >= 0),"
    " tools integer NOT NULL CHECK (tools BETWEEN 0 AND 7), lease_ms integer NOT NULL CHECK (lease_ms > 0),"
    " present boolean NOT NULL, last_seen timestamptz NOT NULL)",
    "CREATE TABLE vantrel_room.record("
    " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, row_key text NOT NULL UNIQUE, station text NOT NULL,"
    " file text NOT NULL, file_path text NOT NULL, file_hash text NOT NULL,"
    " page_index integer NOT NULL, page_name text NOT NULL, copies_left integer NOT NULL,"
    " started_ms bigint NOT NULL, ended_ms bigint NOT NULL,"
    " result text NOT NULL, code integer NOT NULL, text text NOT NULL,"
    " records bigint NOT NULL, blocks bigint NOT NULL,"
    " pen_m double precision NOT NULL, half_m double precision NOT NULL,"
    " full_m double precision NOT NULL, travel_m double precision NOT NULL,"
    " link text NOT NULL, estimated_s double precision, source text NOT NULL)",
    "CREATE INDEX record_by_start ON vantrel_room.record(started_ms)",
    "CREATE INDEX record_by_source ON vantrel_room.record(source)",
};

// Version 2: a start's record says where it stopped, as the local record's rows do.
constexpr const char* kVersion2[] = {
    "ALTER TABLE vantrel_room.record ADD COLUMN stop_record bigint, ADD COLUMN stop_percent double precision",
};

// The index is the version a step starts from: kMigrations[0] leads from nothing to 1,
// kMigrations[1] from 1 to 2. A new version is appended, since databases already made have run the
// earlier steps and will not run them again.
constexpr std::span<const char* const> kMigrations[] = {kVersion1, kVersion2};
static_assert(std::size(kMigrations) == kRoomSchemaVersion);

// The tables each version has, all of which must be there as plain tables.
constexpr const char* kTables[] = {"schema_version", "files", "pages", "stations", "record"};

// Gives the failed ownership checks one code, kRoomRefused, by which a caller can tell them from a
// query that failed.
Result Refusal(const RoomDatabase& db, const std::string& why)
{
    return Result::Failure(db.Name() + ": not a room of this program: " + why, kRoomRefused);
}

// Whether the schema exists; and if so, that it is ours, at a version we can use, with nothing
// of anyone else's that would run when our tables are used.
Result ReadVersion(RoomDatabase& db, int& version)
{
    // With an ok result, 0 means there is no schema. A failure can leave 0 here as well, so
    // callers look at the status before the version.
    version = 0;
    PgResult found;
    Result status = db.Exec("SELECT count(*) FROM pg_namespace WHERE nspname = 'vantrel_room'", {}, found,
                            "cannot read the database's schemas");
    if (!status.ok())
        return status;
    // Schema names are unique, so the count is 0 or 1. A count that cannot be read is not equal to
    // 0 and goes on to the checks below rather than passing for an empty database.
    if (found.Int(0, 0, 0, 1) == 0)
        return {};
    PgResult relations;
    // The kinds asked for are plain and partitioned tables, views, materialized views and foreign
    // tables. Indexes and sequences are left out because our own statements create them here.
    status = db.Exec("SELECT c.relname, c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
                     " WHERE n.nspname = 'vantrel_room' AND c.relkind IN ('r', 'p', 'v', 'm', 'f')",
                     {}, relations, "cannot read the room's tables");
    if (!status.ok())
        return status;
    std::vector<std::string> plain;
    for (int row = 0; row < relations.Rows(); ++row) {
        const std::string name(relations.Text(row, 0, kRoomMaxText).value_or(""));
        // This holds for each relation found, not just for the names in kTables: one view in the
        // schema is enough to refuse it. An additional plain table is let through.
        if (relations.Text(row, 1, 1) != "r")
            return Refusal(db, "vantrel_room." + name + " is not a plain table");
        plain.push_back(name);
    }
    const auto has = [&](std::string_view table) { return std::find(plain.begin(), plain.end(), table) != plain.end(); };
    if (!has("schema_version"))
        return Refusal(db, "the schema vantrel_room has no schema_version");
    PgResult read;
    status = db.Exec("SELECT version, made_by FROM vantrel_room.schema_version", {}, read,
                     "cannot read the room's schema version");
    if (!status.ok())
        return status;
    // The table must hold exactly one row. The range starts at 1 because the 0 that the first
    // migration inserts is raised to 1 within the same transaction, so a finished schema does not
    // show it.
    const std::optional<int64_t> stored = read.Rows() == 1 ? read.Int(0, 0, 1, INT_MAX) : std::nullopt;
    if (!stored || read.Text(0, 1, kRoomMaxText) != kMadeBy)
        return Refusal(db, "its schema_version is not one this program writes");
    version = static_cast<int>(*stored);
    // Tested before the tables are looked for, so that a later layout without one of them is
    // reported as newer and not as damaged.
    if (version > kRoomSchemaVersion)
        return Result::Failure(db.Name() + ": the room was made by a newer Vantrel (schema " +
                                   std::to_string(version) + ")",
                               kRoomRefused);
    // This runs before Migrate, on the old layout. A table that a later migration adds cannot
    // simply join kTables: a room still at version 1 would be refused for lacking it and could not
    // be upgraded.
    for (const char* table : kTables)
        if (!has(table))
            return Refusal(db, std::string("the table vantrel_room.") + table + " is missing");
    PgResult foreign;
    // Internal triggers are not counted, because the server makes some itself for the foreign key
    // from pages to files; counting them would refuse our own schema.
    status = db.Exec("SELECT (SELECT count(*) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid"
                     "  JOIN pg_namespace n ON n.oid = c.relnamespace"
                     "  WHERE n.nspname = 'vantrel_room' AND NOT t.tgisinternal)"
                     " + (SELECT count(*) FROM pg_rewrite r JOIN pg_class c ON c.oid = r.ev_class"
                     "  JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'vantrel_room')",
                     {}, foreign, "cannot read the room's triggers");
    if (!status.ok())
        return status;
    // The allowed range is 0 to 0, so any other count reads as an empty optional. That is unequal
    // to 0 too, and so an unreadable answer refuses the schema.
    if (foreign.Int(0, 0, 0, 0) != 0)
        return Refusal(db, "its tables carry triggers or rules");
    return {};
}

Result Migrate(RoomDatabase& db, int from)
{
    // From 0 this runs kVersion1, writes 1, runs kVersion2 and writes 2; from 1 it runs only
    // kVersion2. At the current version the loop does nothing.
    for (int version = from; version < kRoomSchemaVersion; ++version) {
        for (const char* statement : kMigrations[version])
            if (Result status = db.Exec(statement, {}, "cannot make the room's schema"); !status.ok())
                return status;
        PgParams params;
        params.Int(version + 1);
        // No WHERE is needed, as the table has a single row: the first migration inserts it, and
        // ReadVersion has checked it in an older schema.
        if (Result status = db.Exec("UPDATE vantrel_room.schema_version SET version = $1", std::move(params),
                                    "cannot write the room's schema version");
            !status.ok())
            return status;
    }
    return {};
}

} // namespace

Result CheckRoomSchema(RoomDatabase& db)
{
    return db.Transaction([&] {
        PgParams lock;
        lock.Int(kSchemaLock);
        // A shared lock lets readers check side by side but makes them wait while a station holds
        // the exclusive one to migrate. It ends with the transaction, so nothing has to release
        // it.
        Result status =
            db.Exec("SELECT pg_advisory_xact_lock_shared($1)", std::move(lock), "cannot lock the room's schema");
        int version = 0;
        if (status.ok())
            status = ReadVersion(db, version);
        // The status is tested first because a refusal from ReadVersion can leave the version at
        // 0, and its own message must not be replaced by this one.
        if (status.ok() && version == 0)
            return Result::Failure(db.Name() + ": no room in this database yet: a station or the intake makes it",
                                   kRoomRefused);
        if (status.ok() && version < kRoomSchemaVersion)
            return Result::Failure(db.Name() + ": the room is at schema " + std::to_string(version) +
                                       "; a station or the intake brings it up to date",
                                   kRoomRefused);
        return status;
    });
}

Result PrepareRoomSchema(RoomDatabase& db)
{
    return db.Transaction([&] {
        PgParams lock;
        lock.Int(kSchemaLock);
        // Exclusive: a second station waits here until the first has ended its transaction, and
        // then finds the finished schema with nothing left to migrate.
        Result status = db.Exec("SELECT pg_advisory_xact_lock($1)", std::move(lock), "cannot lock the room's schema");
        int version = 0;
        if (status.ok())
            status = ReadVersion(db, version);
        // Covers both a missing schema (0) and an older one. A newer one does not get here, since
        // ReadVersion has refused it.
        if (status.ok() && version < kRoomSchemaVersion)
            status = Migrate(db, version);
        return status;
    });
}

} // namespace vantrel
