// send: the real job runner against a machine over TCP, the operator's way (CliSender.h): every
// page of the files is started from its start as the start dialog starts it, carried out and
// counted down (it leaves the list once its copies reach 0), until no page has copies left or a
// page did not go through (failed, or cancelled on the machine: the operator stopped it, so it is
// not started again); every start is recorded in the production record (--db). With --queue FILE
// the list is kept there as watch keeps it: the queue FILE holds is restored, the files join its
// end, and a page stopped part way stays in FILE with where it stopped, for resume. Progress on
// stderr (a bar redrawn in place on a terminal that moves the cursor, otherwise a line "NN%" with
// the time left whenever the whole percentage changes), and once a page is done "sent NAME page N
// in S s": from the job thread's start to the moment the runner saw the page done. Then
//   {"pages":N, "records":R, "blocks":B, "time":SECONDS}
// A machine that refuses the connection or cannot be reached before it was ever reached ends the
// send at once. SIGINT or SIGTERM stops it: the page under way is recorded as interrupted (with a
// queue, when the queue is next restored), with what the machine had certainly cut of it, and the
// totals are printed. The exit code is 0 only when every file was read and every page went
// through.
#include "CliCommands.h"
#include "CliSender.h"

#include <CLI/CLI.hpp>

namespace vantrel {

namespace {

int RunSend(CliSession& session)
{
    return SendThrough(session, Sender::Stopped::FromTheStart);
}

} // namespace

void AddSendCommand(CLI::App& cli, CliSession& session)
{
    CLI::App& command =
        AddCommand(cli, session, "send", "carry every page of the files out on the machine", RunSend);
    AddSettingOption(command, session);
    AddMachineOptions(command, session);
    AddQueueOption(command, session, "keep the pages in this page queue, as watch does (none unless given)");
    AddRecordOption(command, session);
    AddPlotFiles(command, session);
}

} // namespace vantrel
