// watch: automatic work without a window. The poll thread keeps the link, the data folder
// (DataDir) is the drop folder, and with AutoStartWork set the first page with copies left is
// started whenever the machine is ready, as the program runs them, until SIGINT or SIGTERM. The
// page queue is saved after every change to --queue FILE ("watch.queue" beside the tool unless
// given) and restored at the next start; a second watch on the same queue does not start. Every
// start is recorded in the production record (--db). Progress and every file rejected from the
// data folder on stderr.
#include "CliCommands.h"
#include "CliJob.h"

#include "doc/VantrelDoc.h"
#include "job/JobRunner.h"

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
    const sigset_t signals = EndSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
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
    Complain("pages in the queue " + queue + ": " + std::to_string(frame.Ui([&] { return doc.m_Pages.size(); })));
    runner.StartPollThread();
    int signal = 0;
    sigwait(&signals, &signal);
    Complain("stopping");
    runner.Stop();
    pages.Flush();
    return kExitOk;
}

} // namespace

void AddWatchCommand(CLI::App& cli, CliSession& session)
{
    CLI::App& command = AddCommand(cli, session, "watch", "automatic work from the data folder, without a window",
                                   RunWatch);
    AddSettingOption(command, session);
    AddMachineOptions(command, session);
    command.add_option("--queue", session.queueFile, "where the page queue is kept (default watch.queue beside the tool)")
        ->type_name("FILE");
    AddRecordOption(command, session);
}

} // namespace vantrel
