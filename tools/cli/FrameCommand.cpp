// frame: the head traced around a page's outline on the table before it is cut, so that the
// operator sees it lands on the material. Page --page I (from 0) of the files is prepared as a
// start would prepare it, and the head travels with every tool up around the box of its points
// from the machine's start point, the margin and the knife offsets in. Nothing is queued,
// counted or recorded. Then the corners, in plotter units from the start point:
//   {"points":[[x,y,"M"],...], "time":SECONDS}
// Exit 1 when the page does not fit the table (said on stderr, as a start says it) or the machine
// did not finish the trace.
#include "CliCommands.h"
#include "CliJob.h"

#include "doc/VantrelDoc.h"
#include "job/JobRunner.h"
#include "link/MachineRules.h"

#include <CLI/CLI.hpp>

namespace vantrel {

namespace {

using namespace std::chrono_literals;

// How long the machine may take to go around the page.
constexpr std::chrono::milliseconds kTracePatience = 30min;
constexpr int kSecondsDecimals = 3;

int RunFrame(CliSession& session)
{
    if (const Result found = FindMachine(session); !found.ok()) {
        Complain(found.message);
        return kExitFailed;
    }
    CVantrelDoc files(session.settings);
    files.HashImportedFiles(false);
    JsonOut ignored;
    if (!ImportAll(session, files, ignored))
        return kExitFailed;
    if (session.page >= files.Pages().size()) {
        Complain("there is no page " + std::to_string(session.page) + " among the " +
                 std::to_string(files.Pages().size()) + " pages read");
        return kExitFailed;
    }
    const COnePage& page = files.Pages()[session.page];
    CVantrelDoc doc(session.settings); // the runner's queue, which has nothing to do with a frame
    CliMachine machine(session);
    CliFrame frame(doc, false);
    PageQueue queue(doc, session.settings, session.display, machine.state, frame);
    JobRunner runner(queue, session.settings, session.display, machine.link, machine.state, frame);
    frame.Attach(runner, queue);
    runner.StartPollThread();
    const auto ready = [&] { return machine.state.ParaLoaded && rules::AllowsStart(machine.state.MachineState); };
    if (!frame.WaitFor(ready, kMachineReadyPatience)) {
        Complain("the machine at " + machine.link.Address() + " did not become ready (state " +
                 std::to_string(machine.state.MachineState) + ")");
        return kExitFailed;
    }
    const auto begin = std::chrono::steady_clock::now();
    if (!frame.Ui([&] { return runner.TraceFrame(page); }))
        return kExitFailed;
    frame.WaitFor([&] { return !runner.IsJobRunning(); }, kTracePatience);
    runner.Stop();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (runner.LastResult().outcome != PageOutcome::Done) {
        Complain("the machine did not go around the page: state " + std::to_string(machine.state.MachineState));
        return kExitFailed;
    }
    JsonOut json;
    json.BeginObject().Key("points").BeginArray();
    for (const PlotPoint& point : runner.PointList())
        json.BeginArray().Int(point.x).Int(point.y).String(std::string_view(&point.tag, 1)).EndArray();
    json.EndArray().Key("time").Fixed(seconds, kSecondsDecimals).EndObject();
    Print(json);
    return kExitOk;
}

} // namespace

void AddFrameCommand(CLI::App& cli, CliSession& session)
{
    CLI::App& command = AddCommand(cli, session, "frame",
                                   "trace a page's outline on the table with every tool up, before it is cut", RunFrame);
    AddSettingOption(command, session);
    AddMachineOptions(command, session);
    command.add_option("--page", session.page, "the page of the files, counted from 0 (default 0)")->type_name("I");
    AddPlotFiles(command, session);
}

} // namespace vantrel
