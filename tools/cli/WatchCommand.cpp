// watch: automatic work without a window. The poll thread keeps the link, the data folder
// (DataDir) is the drop folder, and with AutoStartWork set the head page is started whenever the
// machine is ready, as the program runs them, until SIGINT or SIGTERM. Progress on stderr.
#include "CliCommands.h"
#include "CliJob.h"

#include "doc/VantrelDoc.h"
#include "job/JobRunner.h"

#include <csignal>
#include <pthread.h>

namespace vantrel {

namespace {

sigset_t EndSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

// The end signals are blocked before any thread starts, so every thread inherits the mask and
// only the main thread's sigwait takes them.
int RunWatch(CliSession& session)
{
    if (!session.files.empty() || !session.haveIp)
        return Usage();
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
    JobRunner runner(doc, session.settings, session.display, machine.link, machine.state, frame);
    frame.Attach(runner);
    runner.StartPollThread();
    int signal = 0;
    sigwait(&signals, &signal);
    Complain("stopping");
    runner.Stop();
    return kExitOk;
}

} // namespace vantrel
