// watch: automatic work without a window. The poll thread keeps the link, the data folder
// (DataDir) is the drop folder, and with AutoStartWork set the first page with copies left is
// started whenever the machine is ready, as the program runs them, until SIGINT or SIGTERM. The
// page queue is saved after every change to --queue FILE ("watch.queue" beside the tool unless
// given) and restored at the next start; a second watch on the same queue does not start. Every
// start is recorded in the production record (--db). Progress and every file rejected from the
// data folder on stderr.
//
// With --room CONNINFO the watcher is the station --station NAME of a cutting room instead: in
// automatic work, it takes its pages one at a time from the room whenever the machine is ready
// (the room's intake takes the dropped files; the station keeps no queue of its own and leaves its
// data folder alone), and records every start in the room's record as well as in its own. SIGINT
// or SIGTERM gives back the page it holds (interrupted when it was started) and leaves the room.
#include "CliCommands.h"
#include "CliJob.h"

#include "doc/VantrelDoc.h"
#include "job/JobRunner.h"
#include "room/RoomFeed.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <pthread.h>

namespace vantrel {

namespace {

constexpr std::string_view kWatchQueueName = "watch.queue";

sigset_t EndSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// The end signals are blocked before any thread starts, so every thread inherits the mask and
// only the main thread's sigwait takes them.
void BlockEndSignals()
{
    const sigset_t signals = EndSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void WaitForEnd(JobRunner& runner)
{
    const sigset_t signals = EndSignals();
    int signal = 0;
    sigwait(&signals, &signal);
    Complain("stopping");
    runner.Stop();
}

int RunWatch(CliSession& session)
{
    if (const Result found = FindMachine(session); !found.ok()) {
        Complain(found.message);
        return kExitFailed;
    }
    if (const Result dir = session.settings.EnsureDataDir(); !dir.ok()) {
        Complain(dir.message);
        return kExitFailed;
    }
    BlockEndSignals();
    Complain("watching " + session.settings.DataDir);

    CVantrelDoc doc(session.settings);
    CliMachine machine(session);
    CliFrame frame(doc, true);
    const std::string queue = session.queueFile.empty() ? session.settings.DataHome + std::string(kWatchQueueName)
                                                        : session.queueFile;
    CliRecorder record(session);
    PageQueueOptions options = record.QueueOptions(machine.link);
    options.queueFile = queue;
    PageQueue pages(doc, session.settings, session.display, machine.state, frame, std::move(options));
    JobRunner runner(pages, session.settings, session.display, machine.link, machine.state, frame);
    frame.Attach(runner, pages);
    const Result restored = frame.Ui([&] { return pages.Restore(); });
    if (!restored.ok())
        Complain(restored.message);
    if (!pages.Saved())
        return kExitFailed;
    Complain("pages in the queue " + queue + ": " + std::to_string(frame.Ui([&] { return doc.Pages().size(); })));
    runner.StartPollThread();
    WaitForEnd(runner);
    pages.Flush();
    return kExitOk;
}

// The feed goes first, once the runner has stopped, while the queue it reads the stop point from
// is still there: it gives back its page and leaves the room.
int RunStation(CliSession& session)
{
    if (const Result found = FindMachine(session); !found.ok()) {
        Complain(found.message);
        return kExitFailed;
    }
    BlockEndSignals();
    session.settings.AutoStartWork = 1;
    Complain("station " + session.station + " of the room");

    CVantrelDoc doc(session.settings);
    CliMachine machine(session);
    CliFrame frame(doc, false);
    CliRecorder record(session);
    PageQueue pages(doc, session.settings, session.display, machine.state, frame, record.QueueOptions(machine.link));
    JobRunner runner(pages, session.settings, session.display, machine.link, machine.state, frame);
    RoomFeed feed(machine.state, session.display,
                  {.conninfo = session.room,
                   .station = session.station,
                   .record = &record.recorder,
                   .link = [&machine] { return machine.link.Address(); },
                   .stopPoint = [&pages] { return pages.RunningStop(); },
                   .notice = [](const std::string& text) { Complain(text); }});
    pages.SetFeed(&feed);
    frame.Attach(runner, pages);
    runner.StartPollThread();
    WaitForEnd(runner);
    return kExitOk;
}

int RunWatchOrStation(CliSession& session)
{
    return session.room.empty() ? RunWatch(session) : RunStation(session);
}

} // namespace

void AddWatchCommand(CLI::App& cli, CliSession& session)
{
    CLI::App& command = AddCommand(cli, session, "watch", "automatic work from the data folder or a cutting room, "
                                                          "without a window",
                                   RunWatchOrStation);
    AddSettingOption(command, session);
    AddMachineOptions(command, session);
    CLI::Option* queue = AddQueueOption(command, session, "where the page queue is kept (default watch.queue beside the tool)");
    AddRecordOption(command, session);
    CLI::Option* room = AddRoomOption(command, session, "work as a station of this cutting room");
    CLI::Option* station =
        command.add_option("--station", session.station, "the station's name in the room (with --room)")
            ->type_name("NAME")
            ->check([](const std::string& name) { return name.empty() ? std::string("the name is empty") : std::string(); });
    room->needs(station)->excludes(queue);
    station->needs(room);
}

} // namespace vantrel
