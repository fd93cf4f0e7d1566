/*
 * Writes pages as nested JSON, from the list down through page and curve to number pairs, all
 * appended to the one writer passed along. Each function writes a complete value, so its caller
 * adds only the key or comma before it.
 */
#include "PageJson.h"

namespace vantrel {

namespace {

void WritePair(JsonWriter& json, int64_t a, int64_t b)
{
    json.Raw("[");
    json.Int(a);
    json.Raw(",");
    json.Int(b);
    json.Raw("]");
}

void WriteCurve(JsonWriter& json, const CCurve& curve)
{
    json.Raw("{");
    json.Key("kind");
    json.Int(curve.m_nKind);
    json.Raw(",");
    json.Key("points");
    json.Raw("[");
    // Points keep their stored order, which is the order of the path; a curve without points gives
    // an empty array.
    for (size_t i = 0; i < curve.m_pPoints.size(); ++i) {
        if (i)
            json.Raw(",");
        WritePair(json, curve.m_pPoints[i].x, curve.m_pPoints[i].y);
    }
    json.Raw("]}");
}

} // namespace

// Keys and their order follow the format given in the header, so the two must change together.
void WritePage(JsonWriter& json, const COnePage& page)
{
    json.Raw("{");
    json.Key("name");
    json.String(page.m_strName);
    json.Raw(",");
    json.Key("pageNo");
    json.Int(page.m_nPageNo);
    json.Raw(",");
    json.Key("copies");
    json.Int(page.m_nCopies);
    json.Raw(",");
    json.Key("box");
    json.Raw("[");
    json.Int(page.m_nMinX);
    json.Raw(",");
    json.Int(page.m_nMinY);
    json.Raw(",");
    json.Int(page.m_nMaxX);
    json.Raw(",");
    json.Int(page.m_nMaxY);
    json.Raw("],");
    json.Key("penMax");
    WritePair(json, page.m_nPenMaxX, page.m_nPenMaxY);
    json.Raw(",");
    json.Key("cutMax");
    WritePair(json, page.m_nCutMaxX, page.m_nCutMaxY);
    json.Raw(",");
    json.Key("curves");
    json.Raw("[");
    for (size_t i = 0; i < page.m_Curves.size(); ++i) {
        if (i)
            json.Raw(",");
        WriteCurve(json, page.m_Curves[i]);
    }
    json.Raw("]}");
}

void WritePages(JsonWriter& json, const std::vector<COnePage>& pages)
{
    json.Raw("[");
    // The comma goes before each page but the first, so no trailing comma can appear and an empty
    // list gives [].
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i)
            json.Raw(",");
        WritePage(json, pages[i]);
    }
    json.Raw("]");
}

} // namespace vantrel
