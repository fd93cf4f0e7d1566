// vantrel-cli: the core's own code paths from the command line, JSON on standard output.
#include "CliSession.h"
#include "JsonWriter.h"
#include "PageJson.h"

#include "hpgl/VantrelDoc.h"

#include <iostream>
#include <string_view>

namespace vantrel {
namespace {

constexpr std::string_view kUsage =
    "usage: vantrel-cli import [--set KEY=VALUE]... [--summary] FILE...\n"
    "       vantrel-cli export [--set KEY=VALUE]... -o OUT FILE...\n"
    "       vantrel-cli open-archive FILE\n";

int Usage()
{
    std::cerr << kUsage;
    return kExitUsage;
}

void Print(const JsonWriter& json)
{
    std::cout << json.Text() << '\n';
}

// Reads every file in order into one page list, as the add-file command does, and writes the
// "loads" list of {file, result}.
void ImportAll(CliSession& session, CVantrelDoc& doc, JsonWriter& json)
{
    json.Key("loads");
    json.Raw("[");
    for (size_t i = 0; i < session.files.size(); ++i) {
        const int result = doc.ImportPltFile(session.files[i]);
        if (result != 0)
            Complain(session.files[i] + ": " + doc.LastImportError());
        json.Raw(i ? ",{" : "{");
        json.Key("file");
        json.String(session.files[i]);
        json.Raw(",");
        json.Key("result");
        json.Int(result);
        json.Raw("}");
    }
    json.Raw("]");
}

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

int RunImport(CliSession& session)
{
    if (session.files.empty())
        return Usage();
    CVantrelDoc doc(session.settings);
    JsonWriter json;
    json.Raw("{");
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

int RunExport(CliSession& session)
{
    if (session.files.empty() || session.output.empty())
        return Usage();
    CVantrelDoc doc(session.settings);
    JsonWriter ignored;
    ImportAll(session, doc, ignored);
    const ExportResult result = doc.ExportPlt(session.output);
    if (!result.ok) {
        Complain(result.error);
        return kExitFailed;
    }
    JsonWriter json;
    json.Raw("{");
    json.Key("pages");
    json.Int(static_cast<int64_t>(doc.m_Pages.size()));
    json.Raw(",");
    json.Key("bytes");
    json.Int(static_cast<int64_t>(result.bytes));
    json.Raw("}");
    Print(json);
    return kExitOk;
}

int RunOpenArchive(CliSession& session)
{
    if (session.files.size() != 1)
        return Usage();
    CVantrelDoc doc(session.settings);
    const ArchiveResult result = doc.OpenArchive(session.files[0]);
    JsonWriter json;
    json.Raw("{");
    if (result.ok) {
        json.Key("pages");
        WritePages(json, doc.m_Pages);
    } else {
        Complain(result.error);
        json.Key("error");
        json.String(result.error);
    }
    json.Raw("}");
    Print(json);
    return result.ok ? kExitOk : kExitFailed;
}

} // namespace
} // namespace vantrel

int main(int argc, char** argv)
{
    using namespace vantrel;
    if (argc < 2)
        return Usage();
    const std::string_view command = argv[1];
    CliSession session;
    if (!session.Parse(std::span<char*>(argv + 2, static_cast<size_t>(argc - 2))))
        return kExitUsage;
    if (command == "import")
        return RunImport(session);
    if (command == "export")
        return RunExport(session);
    if (command == "open-archive")
        return RunOpenArchive(session);
    return Usage();
}
