// estimate: how long each page of the list takes and how long the list takes with its copies,
// without a machine, and how far the head goes with the tools raised and how far it cuts and
// draws. Each page is prepared, planned and flattened as a start would do it:
//   {"pages":[{"index":I,"points":N,"blocks":B,"transferSeconds":T,"cutSeconds":C,"seconds":S,
//              "travelMetres":M,"cutMetres":K},...],
//    "seconds":TOTAL,"travelMetres":M,"cutMetres":K}
// A page without curves is never sent and takes 0 s; a page over the machine's point limit is
// estimated as it would go. The exit code is 1 when a file could not be read.
#include "CliCommands.h"

#include "doc/VantrelDoc.h"
#include "job/PointList.h"
#include "job/TimeEstimate.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <vector>

namespace vantrel {

namespace {

constexpr int kSecondsDecimals = 3;
constexpr int kMetresDecimals = 3;

void WritePageTime(JsonOut& json, size_t index, const PageTime& time)
{
    json.BeginObject()
        .Key("index")
        .Int(static_cast<int64_t>(index))
        .Key("points")
        .Int(time.points)
        .Key("blocks")
        .Int(time.blocks)
        .Key("transferSeconds")
        .Fixed(time.transferSeconds, kSecondsDecimals)
        .Key("cutSeconds")
        .Fixed(time.cutSeconds, kSecondsDecimals)
        .Key("seconds")
        .Fixed(time.Seconds(), kSecondsDecimals)
        .Key("travelMetres")
        .Fixed(time.travelMetres, kMetresDecimals)
        .Key("cutMetres")
        .Fixed(time.cutMetres, kMetresDecimals)
        .EndObject();
}

int RunEstimate(CliSession& session)
{
    CVantrelDoc doc(session.settings);
    doc.HashImportedFiles(false); // nothing is recorded
    JsonOut ignored;
    const bool allRead = ImportAll(session, doc, ignored);
    const PrepareInputs inputs = PrepareInputsFor(session.settings, session.para);
    std::vector<PageTime> times;
    std::vector<int> copies;
    JsonOut json;
    json.BeginObject().Key("pages").BeginArray();
    for (size_t i = 0; i < doc.Pages().size(); ++i) {
        times.push_back(EstimatePage(doc.Pages()[i], inputs, session.para));
        copies.push_back(doc.Pages()[i].m_nCopies);
        WritePageTime(json, i, times.back());
    }
    double travel = 0.0;
    double cut = 0.0;
    for (size_t i = 0; i < times.size(); ++i) {
        travel += times[i].travelMetres * std::max(copies[i], 0);
        cut += times[i].cutMetres * std::max(copies[i], 0);
    }
    json.EndArray()
        .Key("seconds")
        .Fixed(QueueSeconds(times, copies), kSecondsDecimals)
        .Key("travelMetres")
        .Fixed(travel, kMetresDecimals)
        .Key("cutMetres")
        .Fixed(cut, kMetresDecimals)
        .EndObject();
    Print(json);
    return allRead ? kExitOk : kExitFailed;
}

} // namespace

void AddEstimateCommand(CLI::App& cli, CliSession& session)
{
    CLI::App& command =
        AddCommand(cli, session, "estimate", "how long each page and the whole list take, without a machine",
                   RunEstimate);
    AddSettingOption(command, session);
    AddParaOption(command, session);
    AddPlotFiles(command, session);
}

} // namespace vantrel
