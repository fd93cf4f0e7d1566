// resume: what is left of a saved page queue (--queue FILE, as send --queue and watch keep it),
// cut the operator's way (CliSender.h): the first page with copies left, and every one after it,
// each page that stopped part way from where it stopped (the resume overlap before it, Resume's
// ResumeOverlap), the others from their start. Progress, record, signals and the totals
//   {"pages":N, "records":R, "blocks":B, "time":SECONDS}
// as for send. Exit 1 when the queue holds no page with copies left, or a page did not go through.
#include "CliCommands.h"
#include "CliSender.h"

#include <CLI/CLI.hpp>

namespace vantrel {

namespace {

int RunResume(CliSession& session)
{
    return SendThrough(session, Sender::Stopped::Resume);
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
