// room: the cutting room's own commands.
//
// room intake --room CONNINFO --dir DIR takes the files dropped into DIR into the room, as a
// station's drop folder takes them (claimed before they are read, moved to DIR/rejected/ with the
// reason when they give no pages, never deleted unread), and writes each file's result file into
// DIR/results/ once all its pages have ended, whichever stations cut them. It looks again every
// quarter second until SIGINT or SIGTERM; what it did and what it rejected on stderr.
//
// room status --room CONNINFO [--json]: every station with its state, its page and its last
// contact, then the room's pages by state. As JSON:
//   {"room":NAME,"stations":[{"name":..,"state":"idle"|"claimed"|"cutting"|"left"|"away",
//     "table":[W,H],"tools":["pen",..],"lastContactMs":N,"page":{"id":..,"file":..,"page":..,
//     "name":..}},..],"pages":{"queued":N,"claimed":N,..}}
// "page" only while the station holds one; the table in plotter units. It reads without writing.
#include "CliCommands.h"

#include "base/Result.h"
#include "record/RecordText.h"
#include "room/RoomConninfo.h"
#include "room/RoomDatabase.h"
#include "room/RoomDropIntake.h"
#include "room/RoomStatus.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <pthread.h>

namespace vantrel {

namespace {

constexpr std::chrono::milliseconds kIntakeLook{250};
constexpr std::string_view kAway = "away";
constexpr int kNameColumn = 16;
constexpr int kStateColumn = 9;

std::string_view StateText(const StationStatus& station)
{
    return station.away ? kAway : StationStateName(station.state);
}

std::string Padded(std::string_view text, int width)
{
    std::string out;
    AppendSanitised(out, text);
    if (out.size() < static_cast<size_t>(width))
        out.append(static_cast<size_t>(width) - out.size(), ' ');
    return out;
}

std::string PageText(const StationStatus& station)
{
    if (!station.pageId)
        return "-";
    std::string text;
    AppendSanitised(text, station.fileName);
    return text + " page " + std::to_string(station.pageIndex) + " (" + std::to_string(*station.pageId) + ")";
}

std::string SecondsAgo(int64_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s ago", static_cast<double>(ms) / 1000.0);
    return text;
}

void PrintStatusTable(const RoomStatus& status)
{
    std::string out = Padded("station", kNameColumn) + "  " + Padded("state", kStateColumn) + "  " +
                      Padded("last contact", kNameColumn) + "  page\n";
    for (const StationStatus& station : status.stations)
        out += Padded(station.name, kNameColumn) + "  " + Padded(StateText(station), kStateColumn) + "  " +
               Padded(SecondsAgo(station.lastSeenMsAgo), kNameColumn) + "  " + PageText(station) + "\n";
    out += "pages:";
    for (size_t state = 0; state < kPageStateCount; ++state)
        out += std::string(state == 0 ? " " : ", ") + std::string(kPageStateNames[state]) + " " +
               std::to_string(status.pages[state]);
    out += "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

void PrintStatusJson(const RoomStatus& status, std::string_view room)
{
    JsonOut json;
    json.BeginObject().Key("room").String(room).Key("stations").BeginArray();
    for (const StationStatus& station : status.stations) {
        json.BeginObject().Key("name").String(station.name).Key("state").String(StateText(station));
        json.Key("table").Pair(station.tableWidth, station.tableHeight).Key("tools").BeginArray();
        for (size_t tool = 0; tool < kWearingToolCount; ++tool)
            if (station.tools & ToolBit(static_cast<Tool>(tool)))
                json.String(kToolNames[tool]);
        json.EndArray().Key("lastContactMs").Int(station.lastSeenMsAgo);
        if (station.pageId)
            json.Key("page")
                .BeginObject()
                .Key("id")
                .Int(*station.pageId)
                .Key("file")
                .String(station.fileName)
                .Key("page")
                .Int(station.pageIndex)
                .Key("name")
                .String(station.pageName)
                .EndObject();
        json.EndObject();
    }
    json.EndArray().Key("pages").BeginObject();
    for (size_t state = 0; state < kPageStateCount; ++state)
        json.Key(kPageStateNames[state]).Int(status.pages[state]);
    json.EndObject().EndObject();
    Print(json);
}

int RunStatus(CliSession& session)
{
    RoomDatabase db;
    RoomStatus status;
    Result read = db.Open(session.room, RoomAccess::ReadOnly);
    if (read.ok())
        read = ReadRoomStatus(db, status);
    if (!read.ok()) {
        Complain(read.message);
        return kExitFailed;
    }
    if (session.json)
        PrintStatusJson(status, db.Name());
    else
        PrintStatusTable(status);
    return kExitOk;
}

// Waits for the next look; true when an end signal came instead.
bool EndSignalled(const sigset_t& signals)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kIntakeLook);
    const timespec wait{static_cast<std::time_t>(seconds.count()),
                        static_cast<long>(std::chrono::nanoseconds(kIntakeLook - seconds).count())};
    return sigtimedwait(&signals, nullptr, &wait) > 0;
}

// A room that cannot be reached is waited for: the files stay claimed, and go in once it is back.
int RunIntake(CliSession& session)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    session.settings.DataDir = session.dir.ends_with('/') ? session.dir : session.dir + "/";
    RoomDatabase db;
    if (const Result opened = db.Open(session.room); !opened.ok()) {
        if (opened.code != kRoomUnreachable) {
            Complain(opened.message);
            return kExitFailed;
        }
        Complain(opened.message + "; the intake waits for it");
    }
    RoomDropIntake intake(db, session.settings);
    Complain("taking the files of " + session.settings.DataDir + " into the room " + db.Name());
    std::string told;
    do {
        std::vector<std::string> notices;
        const Result looked = intake.Look(notices);
        for (const std::string& notice : notices)
            Complain(notice);
        if (!looked.ok() && looked.message != told)
            Complain(looked.message);
        told = looked.ok() ? std::string() : looked.message;
    } while (!EndSignalled(signals));
    Complain("stopping");
    return kExitOk;
}

} // namespace

void AddRoomCommand(CLI::App& cli, CliSession& session)
{
    CLI::App& room = *cli.add_subcommand("room", "the cutting room: its intake and its status");
    room.require_subcommand(1);

    CLI::App& intake = AddCommand(room, session, "intake",
                                  "take the files dropped into a folder into the room, and write their result files",
                                  RunIntake);
    AddSettingOption(intake, session);
    AddRoomOption(intake, session, "the room")->required();
    intake.add_option("--dir", session.dir, "the drop folder")->type_name("DIR")->required()->check(CLI::ExistingDirectory);

    CLI::App& status =
        AddCommand(room, session, "status", "every station of the room and the room's pages by state", RunStatus);
    AddRoomOption(status, session, "the room")->required();
    status.add_flag("--json", session.json, "one JSON object instead of the table");
}

} // namespace vantrel
