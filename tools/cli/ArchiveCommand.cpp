// open-archive: the pages of a page archive, as import prints them, or the reason it cannot be
// read: {"pages":[PAGE,...]} or {"error":TEXT}.
#include "CliCommands.h"
#include "PageJson.h"

#include "doc/VantrelDoc.h"

#include <CLI/CLI.hpp>

namespace vantrel {

namespace {

int RunOpenArchive(CliSession& session)
{
    CVantrelDoc doc(session.settings);
    const Result result = doc.OpenArchive(InputPath(session, session.files[0]));
    JsonOut json;
    json.BeginObject();
    if (result.ok()) {
        json.Key("pages");
        WritePages(json, doc.Pages());
    } else {
        Complain(result.message);
        json.Key("error").String(result.message);
    }
    json.EndObject();
    Print(json);
    return result.ok() ? kExitOk : kExitFailed;
}

} // namespace

void AddOpenArchiveCommand(CLI::App& cli, CliSession& session)
{
    CLI::App& command =
        AddCommand(cli, session, "open-archive", "print the pages of a page archive as JSON", RunOpenArchive);
    command.add_option("FILE", session.files, "the page archive")->required()->expected(1);
}

} // namespace vantrel
