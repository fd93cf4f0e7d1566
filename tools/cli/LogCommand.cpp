// log: the production record, oldest start first. A readable table by default; with --json
//   {"db":PATH,"pages":[{...},...]}
// one object per start (see WritePageJson). --since DATE keeps the starts from that local date
// (or date and time) on, --file NAME those of files whose name holds NAME. Printed in blocks, in
// constant memory whatever the record's size. With --room CONNINFO the room's record instead, every
// station's starts with the station's name ({"room":NAME,...}, "station" in each start, a station
// column in the table); --station NAME keeps one station's. It reads without writing.
#include "CliCommands.h"

#include "record/ProductionRecord.h"
#include "record/RecordText.h"
#include "room/RoomDatabase.h"
#include "room/RoomRecord.h"

#include <CLI/CLI.hpp>

#include <cstdio>

namespace vantrel {

namespace {

void WriteOut(std::string_view block)
{
    std::fwrite(block.data(), 1, block.size(), stdout);
}

int RunRoomLog(CliSession& session, const RecordFilter& filter)
{
    RoomDatabase db;
    if (const Result opened = db.Open(session.room, RoomAccess::ReadOnly); !opened.ok()) {
        Complain(opened.message);
        return kExitFailed;
    }
    LogPrinter printer(session.json, "room", db.Name(), true, WriteOut);
    const Result read = QueryRoomRecord(db, {.record = filter, .station = session.station}, [&](const RoomRow& row) {
        printer.Add(row.page, row.station);
        return true;
    });
    printer.End();
    if (!read.ok()) {
        Complain(read.message);
        return kExitFailed;
    }
    return kExitOk;
}

int RunLog(CliSession& session)
{
    RecordFilter filter;
    filter.file = session.file;
    if (!session.since.empty())
        filter.fromMs = ParseLocalTime(session.since);
    if (!session.room.empty())
        return RunRoomLog(session, filter);
    ProductionRecord db;
    if (const Result opened = db.Open(session.db, ProductionRecord::Mode::ReadOnly); !opened.ok()) {
        Complain(opened.message);
        return kExitFailed;
    }
    const Result read = WriteLog(db, filter, session.json, session.db, WriteOut);
    if (!read.ok()) {
        Complain(read.message);
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace

void AddLogCommand(CLI::App& cli, CliSession& session)
{
    CLI::App& command = AddCommand(cli, session, "log", "print the production record, or the room's", RunLog);
    AddRecordOption(command, session);
    CLI::Option* room = AddRoomOption(command, session, "print this cutting room's record instead");
    room->excludes("--db");
    command.add_option("--station", session.station, "the starts of this station of the room (with --room)")
        ->type_name("NAME")
        ->needs(room);
    command.add_flag("--json", session.json, "one JSON object instead of the table");
    command.add_option("--since", session.since, "the starts from this local date, or date and time, on")
        ->type_name("DATE")
        ->check([](const std::string& text) {
            return ParseLocalTime(text) ? std::string() : "\"" + text + "\" is not YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS]";
        });
    command.add_option("--file", session.file, "the starts of files whose name holds NAME")->type_name("NAME");
}

} // namespace vantrel
