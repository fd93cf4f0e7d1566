// export: the files read into one page list and written as one HP-GL file, replacing it safely;
// nothing is written unless every input was read. Prints {"pages":N,"bytes":N}; with -o - the
// HP-GL goes to standard output instead, and nothing else does.
#include "CliCommands.h"

#include "doc/VantrelDoc.h"
#include "hpgl/PltExport.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vantrel {

namespace {

int WriteToStandardOutput(const CliSession& session, const CVantrelDoc& doc)
{
    std::string text;
    if (const Result made = PltText(doc.Pages(), session.settings, text); !made.ok()) {
        Complain(made.message);
        return kExitFailed;
    }
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        Complain(std::string("standard output: ") + std::strerror(errno));
        return kExitFailed;
    }
    return kExitOk;
}

int RunExport(CliSession& session)
{
    CVantrelDoc doc(session.settings);
    doc.HashImportedFiles(false); // nothing is recorded
    JsonOut ignored;
    if (!ImportAll(session, doc, ignored)) {
        Complain("nothing written to " + session.output + ": not every input was read");
        return kExitFailed;
    }
    if (session.output == kStandardStream)
        return WriteToStandardOutput(session, doc);
    size_t bytes = 0;
    const Result result = doc.ExportPlt(session.output, &bytes);
    if (!result.ok()) {
        Complain(result.message);
        return kExitFailed;
    }
    JsonOut json;
    json.BeginObject()
        .Key("pages")
        .Int(static_cast<int64_t>(doc.Pages().size()))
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
    command.add_option("-o", session.output, "the HP-GL file written, - for standard output")->type_name("OUT")->required();
    AddPlotFiles(command, session);
}

} // namespace vantrel
