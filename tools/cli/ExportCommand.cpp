/*
 * Merges the input files into one page list, writes it as a single plot file and prints the page
 * and byte counts. One unread input ends the command before ExportPlt is called.
 */
#include "CliCommands.h"

#include "doc/VantrelDoc.h"

namespace vantrel {

int RunExport(CliSession& session)
{
    if (session.files.empty() || session.output.empty())
        return Usage();
    CVantrelDoc doc(session.settings);
    doc.HashImportedFiles(false); // nothing is recorded
    // Takes the load report ImportAll has to write; it is never printed.
    JsonWriter ignored;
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
    JsonWriter json;
    json.Raw("{");
    json.Key("pages");
    json.Int(static_cast<int64_t>(doc.m_Pages.size()));
    json.Raw(",");
    json.Key("bytes");
    json.Int(static_cast<int64_t>(bytes));
    json.Raw("}");
    Print(json);
    return kExitOk;
}

} // namespace vantrel
