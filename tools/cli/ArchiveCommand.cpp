/*
 * Opens exactly one archive into a new document and prints its pages as JSON. On failure the
 * object holds only "error", the reason also goes to stderr, and the exit code says the same.
 */
#include "CliCommands.h"
#include "PageJson.h"

#include "doc/VantrelDoc.h"

namespace vantrel {

int RunOpenArchive(CliSession& session)
{
    if (session.files.size() != 1)
        return Usage();
    CVantrelDoc doc(session.settings);
    const Result result = doc.OpenArchive(session.files[0]);
    JsonWriter json;
    json.Raw("{");
    if (result.ok()) {
        json.Key("pages");
        WritePages(json, doc.m_Pages);
    } else {
        Complain(result.message);
        json.Key("error");
        json.String(result.message);
    }
    json.Raw("}");
    Print(json);
    return result.ok() ? kExitOk : kExitFailed;
}

} // namespace vantrel
