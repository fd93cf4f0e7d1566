// import: the files read into one page list, as the window's add-file command reads them:
//   {"loads":[{"file":PATH,"result":CODE,"ignored":{MNEMONIC:COUNT,...}},...],"pages":[PAGE,...]}
// or with --summary {"loads":[...],"pages":N,"curves":N,"points":N}. The exit code is 1 when a
// file could not be read; the JSON is printed all the same.
#include "CliCommands.h"
#include "PageJson.h"

#include "doc/VantrelDoc.h"

#include <CLI/CLI.hpp>

namespace vantrel {

namespace {

void WriteSummary(JsonOut& json, const std::vector<COnePage>& pages)
{
    size_t curves = 0, points = 0;
    for (const COnePage& page : pages) {
        curves += page.m_Curves.size();
        for (const CCurve& c : page.m_Curves)
            points += c.m_pPoints.size();
    }
    json.Key("pages")
        .Int(static_cast<int64_t>(pages.size()))
        .Key("curves")
        .Int(static_cast<int64_t>(curves))
        .Key("points")
        .Int(static_cast<int64_t>(points));
}

int RunImport(CliSession& session)
{
    CVantrelDoc doc(session.settings);
    doc.HashImportedFiles(false); // nothing is recorded
    JsonOut json;
    json.BeginObject();
    const bool allRead = ImportAll(session, doc, json);
    if (session.summary) {
        WriteSummary(json, doc.Pages());
    } else {
        json.Key("pages");
        WritePages(json, doc.Pages());
    }
    json.EndObject();
    Print(json);
    return allRead ? kExitOk : kExitFailed;
}

} // namespace

void AddImportCommand(CLI::App& cli, CliSession& session)
{
    CLI::App& command =
        AddCommand(cli, session, "import", "read plot files into one page list and print it as JSON", RunImport);
    AddSettingOption(command, session);
    command.add_flag("--summary", session.summary, "print the counts of pages, curves and points, not the pages");
    AddPlotFiles(command, session);
}

} // namespace vantrel
