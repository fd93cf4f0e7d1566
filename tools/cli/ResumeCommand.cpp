// resume: what is left of a saved page queue (--queue FILE, as send --queue and watch keep it),
// cut the operator's way (CliSender.h): the first page with copies left, and every one after it,
// each page that stopped part way from where it stopped (the resume overlap before it, Resume's
// ResumeOverlap), the others from their start. Progress, record, signals and the totals
//   {"pages":N, "records":R, "blocks":B, "time":SECONDS}
// as for send. Exit 1 when the queue holds no page with copies left, or a page did not go through.
#include "CliCommands.h"
#include "CliSender.h"

#include "doc/VantrelDoc.h"

#include <CLI/CLI.hpp>

namespace vantrel {

namespace {

int RunResume(CliSession& session)
{
    if (const Result found = FindMachine(session); !found.ok()) {
        Complain(found.message);
        return kExitFailed;
    }
    EndSignals signals;
    CVantrelDoc doc(session.settings);
    session.settings.AutoStartWork = 0;
    const auto begin = std::chrono::steady_clock::now();
    SendTotals totals;
    bool allSent = false;
    {
        Sender sender(session, doc, signals, Sender::Stopped::Resume);
        if (!sender.Restore())
            return kExitFailed;
        if (!sender.HasWork()) {
            Complain("the page queue " + session.queueFile + " holds no page to cut");
            return kExitFailed;
        }
        allSent = sender.SendAll(totals);
    }
    PrintTotals(totals, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    return allSent ? kExitOk : kExitFailed;
}

} // namespace

void AddResumeCommand(CLI::App& cli, CliSession& session)
{
    CLI::App& command = AddCommand(cli, session, "resume",
                                   "cut what is left of a page queue, a page stopped part way from where it stopped",
                                   RunResume);
    AddSettingOption(command, session);
    AddMachineOptions(command, session);
    AddQueueOption(command, session, "the page queue send --queue or watch kept")->required();
    AddRecordOption(command, session);
}

} // namespace vantrel
