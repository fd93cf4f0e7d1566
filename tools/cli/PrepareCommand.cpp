// prepare: what starting a page does, without a machine. The page is copied and prepared, its
// point list built and checked against the table from the given start point, and all of it printed:
//   {"result":"ok"|"Data Overflow"|"OutofSize X"|"OutofSize Y", "workPage":PAGE,
//    "points":[[x,y,"M"|"P"|"H"|"F"],...], "pageMax":[x,y], "records":N, "blocks":B}
// A start gives up a list of too many points before copying them; here the list is built all the
// same, so that the result shows what was too long.
#include "CliCommands.h"
#include "PageJson.h"

#include "doc/VantrelDoc.h"
#include "job/PointList.h"
#include "model/CutPath.h"

namespace vantrel {

namespace {

constexpr std::string_view kResultOk = "ok";

void WritePoints(JsonWriter& json, const std::vector<PlotPoint>& points)
{
    json.Key("points");
    json.Raw("[");
    for (size_t i = 0; i < points.size(); ++i) {
        json.Raw(i ? ",[" : "[");
        json.Int(points[i].x);
        json.Raw(",");
        json.Int(points[i].y);
        json.Raw(",");
        json.String(std::string_view(&points[i].tag, 1));
        json.Raw("]");
    }
    json.Raw("]");
}

void WriteResult(JsonWriter& json, const PageFit& fit, const COnePage& workPage, const std::vector<PlotPoint>& points)
{
    const PageCheck check = fit.check;
    const PageExtents& extents = fit.extents;
    json.Key("result");
    json.String(check == PageCheck::Ok ? kResultOk : PageCheckText(check));
    json.Raw(",");
    json.Key("workPage");
    WritePage(json, workPage);
    json.Raw(",");
    WritePoints(json, points);
    json.Raw(",");
    json.Key("pageMax");
    json.Raw("[");
    json.Int(extents.PageMaxX);
    json.Raw(",");
    json.Int(extents.PageMaxY);
    json.Raw("]");
    json.Raw(",");
    json.Key("records");
    json.Int(static_cast<int64_t>(points.size()));
    json.Raw(",");
    json.Key("blocks");
    json.Int(BlockCount(points.size()));
}

} // namespace

int RunPrepare(CliSession& session)
{
    if (session.files.empty())
        return Usage();
    CVantrelDoc doc(session.settings);
    doc.HashImportedFiles(false); // nothing is recorded
    JsonWriter ignored;
    ImportAll(session, doc, ignored);
    if (session.page >= doc.m_Pages.size()) {
        Complain("there is no page " + std::to_string(session.page) + " among the " +
                 std::to_string(doc.m_Pages.size()) + " pages read");
        return kExitFailed;
    }
    COnePage workPage;
    std::vector<PlotPoint> points;
    PageFit fit = FitOnTable(doc.m_Pages[session.page], PrepareInputsFor(session.settings, session.para),
                             session.para, session.start, workPage, points);
    if (fit.check == PageCheck::DataOverflow) {
        points.clear();
        FlattenPage(workPage, session.para, points);
        fit.extents = ComputeExtents(points);
    }
    JsonWriter json;
    json.Raw("{");
    WriteResult(json, fit, workPage, points);
    json.Raw("}");
    Print(json);
    return kExitOk;
}

} // namespace vantrel
