/*
 * Turns pages into JSON by chained calls on one shared JsonOut, which places the commas.
 * WritePages hands each page to WritePage, which hands each curve to WriteCurve. Each function
 * closes what it opens, so it adds exactly one complete value and can follow a Key or stand in an
 * array.
 */
#include "PageJson.h"

namespace vantrel {

namespace {

void WriteCurve(JsonOut& json, const CCurve& curve)
{
    json.BeginObject().Key("kind").Int(curve.m_nKind).Key("points").BeginArray();
    // Points (1,2) and (3,4) give [[1,2],[3,4]]; a curve without points gives [].
    for (const auto& point : curve.m_pPoints)
        json.Pair(point.x, point.y);
    json.EndArray().EndObject();
}

} // namespace

void WritePage(JsonOut& json, const COnePage& page)
{
    json.BeginObject()
        .Key("name")
        .String(page.m_strName)
        .Key("pageNo")
        .Int(page.m_nPageNo)
        .Key("copies")
        .Int(page.m_nCopies)
        .Key("box")
        .BeginArray()
        .Int(page.m_nMinX)
        .Int(page.m_nMinY)
        .Int(page.m_nMaxX)
        .Int(page.m_nMaxY)
        .EndArray()
        .Key("penMax")
        .Pair(page.m_nPenMaxX, page.m_nPenMaxY)
        .Key("cutMax")
        .Pair(page.m_nCutMaxX, page.m_nCutMaxY)
        .Key("curves")
        .BeginArray();
    for (const CCurve& curve : page.m_Curves)
        WriteCurve(json, curve);
    json.EndArray().EndObject();
}

void WritePages(JsonOut& json, const std::vector<COnePage>& pages)
{
    json.BeginArray();
    for (const COnePage& page : pages)
        WritePage(json, page);
    json.EndArray();
}

} // namespace vantrel
