// export: the files read into one page list and written as one HP-GL file, replacing it safely;
// nothing is written unless every input was read. Prints {"pages":N,"bytes":N}.
#include "CliCommands.h"

#include "doc/VantrelDoc.h"

#include <CLI/CLI.hpp>

namespace vantrel {

namespace {

int RunExport(CliSession& session)
{
    CVantrelDoc doc(session.settings);
    doc.HashImportedFiles(false); // nothing is recorded
    JsonOut ignored;
    if (!ImportAll(session, doc, ignored)) {
        Complain("nothing written to " + session.output + ": not every input was read");
        return kExitFailed;
    }
    size_t bytes = 0;
    const Result result = doc.ExportPlt(session.output, &bytes);
    if (!result.ok()) {
        Complain(result.message);
        return kExitFailed;
    }
    JsonOut json;
    json.BeginObject()
        .Key("pages")
        .Int(static_cast<int64_t>(doc.m_Pages.size()))
        .Key("bytes")
        .Int(static_cast<int64_t>(bytes))
        .EndObject();
    Print(json);
    return kExitOk;
}

} // namespace

void AddExportCommand(CLI::App& cli, CliSession& session)
{
    CLI::App& command = AddCommand(cli, session, "export", "write the files' pages as one HP-GL file", RunExport);
    AddSettingOption(command, session);
    command.add_option("-o", session.output, "the HP-GL file written")->type_name("OUT")->required();
    AddPlotFiles(command, session);
}

} // namespace vantrel
