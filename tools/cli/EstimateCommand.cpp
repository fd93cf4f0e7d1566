// estimate: how long each page of the list takes and how long the list takes with its copies,
// without a machine. Each page is prepared and flattened as a start would do it:
//   {"pages":[{"index":I,"points":N,"blocks":B,"transferSeconds":T,"cutSeconds":C,"seconds":S},...],
//    "seconds":TOTAL}
// A page without curves is never sent and takes 0 s; a page over the machine's point limit is
// estimated as it would go. The exit code is 1 when a file could not be read.
#include "CliCommands.h"

#include "doc/VantrelDoc.h"
#include "job/PointList.h"
#include "job/TimeEstimate.h"

#include <cstdio>
#include <vector>

namespace vantrel {

namespace {

void Seconds(JsonWriter& json, std::string_view key, double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    json.Key(key);
    json.Raw(text);
}

void WritePageTime(JsonWriter& json, size_t index, const PageTime& time)
{
    json.Raw("{");
    json.Key("index");
    json.Int(static_cast<int64_t>(index));
    json.Raw(",");
    json.Key("points");
    json.Int(time.points);
    json.Raw(",");
    json.Key("blocks");
    json.Int(time.blocks);
    json.Raw(",");
    Seconds(json, "transferSeconds", time.transferSeconds);
    json.Raw(",");
    Seconds(json, "cutSeconds", time.cutSeconds);
    json.Raw(",");
    Seconds(json, "seconds", time.Seconds());
    json.Raw("}");
}

} // namespace

int RunEstimate(CliSession& session)
{
    if (session.files.empty())
        return Usage();
    CVantrelDoc doc(session.settings);
    doc.HashImportedFiles(false); // nothing is recorded
    JsonWriter ignored;
    const bool allRead = ImportAll(session, doc, ignored);
    const PrepareInputs inputs = PrepareInputsFor(session.settings, session.para);
    std::vector<PageTime> times;
    std::vector<int> copies;
    JsonWriter json;
    json.Raw("{");
    json.Key("pages");
    json.Raw("[");
    for (size_t i = 0; i < doc.m_Pages.size(); ++i) {
        times.push_back(EstimatePage(doc.m_Pages[i], inputs, session.para));
        copies.push_back(doc.m_Pages[i].m_nCopies);
        if (i > 0)
            json.Raw(",");
        WritePageTime(json, i, times.back());
    }
    json.Raw("],");
    Seconds(json, "seconds", QueueSeconds(times, copies));
    json.Raw("}");
    Print(json);
    return allRead ? kExitOk : kExitFailed;
}

} // namespace vantrel
