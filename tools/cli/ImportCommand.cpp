/*
 * Reads the files into one page list and prints one object: the "loads" report, then the pages in
 * full or, with --summary, only their totals.
 */
#include "CliCommands.h"
#include "PageJson.h"

#include "doc/VantrelDoc.h"

namespace vantrel {

namespace {

// Adds three keys to the caller's open object. Two pages with one 5-point curve each give pages 2,
// curves 2 and points 10.
void WriteSummary(JsonWriter& json, const std::vector<COnePage>& pages)
{
    size_t curves = 0, points = 0;
    for (const COnePage& page : pages) {
        curves += page.m_Curves.size();
        for (const CCurve& c : page.m_Curves)
            points += c.m_pPoints.size();
    }
    json.Key("pages");
    json.Int(static_cast<int64_t>(pages.size()));
    json.Raw(",");
    json.Key("curves");
    json.Int(static_cast<int64_t>(curves));
    json.Raw(",");
    json.Key("points");
    json.Int(static_cast<int64_t>(points));
}

} // namespace

int RunImport(CliSession& session)
{
    if (session.files.empty())
        return Usage();
    CVantrelDoc doc(session.settings);
    doc.HashImportedFiles(false); // nothing is recorded
    JsonWriter json;
    json.Raw("{");
    // The result is not used: a failed file shows in its "loads" entry, and the exit code stays 0.
    ImportAll(session, doc, json);
    json.Raw(",");
    if (session.summary) {
        WriteSummary(json, doc.m_Pages);
    } else {
        json.Key("pages");
        WritePages(json, doc.m_Pages);
    }
    json.Raw("}");
    Print(json);
    return kExitOk;
}

} // namespace vantrel
