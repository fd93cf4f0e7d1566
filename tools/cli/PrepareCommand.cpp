// prepare: what starting a page does, without a machine. The page is copied, prepared and planned
// (the section "CutPlan", which --set changes), its point list built and checked against the table
// from the given start point, and all of it printed:
//   {"result":"ok"|"Data Overflow"|"OutofSize X"|"OutofSize Y", "workPage":PAGE,
//    "points":[[x,y,"M"|"P"|"H"|"F"],...], "pageMax":[x,y], "records":N, "blocks":B}
// A start gives up a list of too many points before copying them; here the list is built all the
// same, so that the result shows what was too long.
#include "CliCommands.h"
#include "PageJson.h"

#include "doc/VantrelDoc.h"
#include "job/PointList.h"
#include "model/CutPath.h"

#include <CLI/CLI.hpp>

#include <charconv>

namespace vantrel {

namespace {

constexpr std::string_view kResultOk = "ok";

void WritePoints(JsonOut& json, const std::vector<PlotPoint>& points)
{
    json.Key("points").BeginArray();
    for (const PlotPoint& point : points)
        json.BeginArray().Int(point.x).Int(point.y).String(std::string_view(&point.tag, 1)).EndArray();
    json.EndArray();
}

void WriteResult(JsonOut& json, const PageFit& fit, const COnePage& workPage, const std::vector<PlotPoint>& points)
{
    const PageCheck check = fit.check;
    json.Key("result").String(check == PageCheck::Ok ? kResultOk : PageCheckText(check));
    json.Key("workPage");
    WritePage(json, workPage);
    WritePoints(json, points);
    json.Key("pageMax")
        .Pair(fit.extents.PageMaxX, fit.extents.PageMaxY)
        .Key("records")
        .Int(static_cast<int64_t>(points.size()))
        .Key("blocks")
        .Int(BlockCount(points.size()));
}

int RunPrepare(CliSession& session)
{
    CVantrelDoc doc(session.settings);
    doc.HashImportedFiles(false); // nothing is recorded
    JsonOut ignored;
    const bool allRead = ImportAll(session, doc, ignored);
    if (session.page >= doc.Pages().size()) {
        Complain("there is no page " + std::to_string(session.page) + " among the " +
                 std::to_string(doc.Pages().size()) + " pages read");
        return kExitFailed;
    }
    COnePage workPage;
    std::vector<PlotPoint> points;
    const PrepareInputs inputs = PrepareInputsFor(session.settings, session.para);
    PageFit fit = FitOnTable(doc.Pages()[session.page], inputs, session.para, session.start, workPage, points);
    if (fit.check == PageCheck::DataOverflow) {
        points.clear();
        FlattenPage(workPage, session.para, points, SendOrderOf(inputs));
        fit.extents = ComputeExtents(points);
    }
    JsonOut json;
    json.BeginObject();
    WriteResult(json, fit, workPage, points);
    json.EndObject();
    Print(json);
    return allRead ? kExitOk : kExitFailed;
}

bool ParseStart(const std::string& text, HeadPosition& start)
{
    const size_t comma = text.find(',');
    const auto number = [](std::string_view digits, int32_t& out) {
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
        return error == std::errc() && end == digits.data() + digits.size() && !digits.empty();
    };
    return comma != std::string::npos && number(std::string_view(text).substr(0, comma), start.x) &&
           number(std::string_view(text).substr(comma + 1), start.y);
}

} // namespace

void AddPrepareCommand(CLI::App& cli, CliSession& session)
{
    CLI::App& command = AddCommand(cli, session, "prepare", "prepare a page as a start would and print it all",
                                   RunPrepare);
    AddSettingOption(command, session);
    AddParaOption(command, session);
    command.add_option("--page", session.page, "the page of the list, counted from 0 (default 0)")->type_name("I");
    command
        .add_option_function<std::string>(
            "--start",
            [&session](const std::string& text) {
                if (!ParseStart(text, session.start))
                    throw CLI::ValidationError("--start", "takes X,Y in pulses, not \"" + text + "\"");
            },
            "the machine's start point in pulses (default 0,0)")
        ->type_name("X,Y");
    AddPlotFiles(command, session);
}

} // namespace vantrel
