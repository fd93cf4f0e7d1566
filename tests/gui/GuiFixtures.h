#pragma once

#include "doc/VantrelDoc.h"
#include "model/Page.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

#include <initializer_list>

namespace vantrel::test {

// A curve of the given kind through points given in millimetres, with its box.
inline CCurve CurveMm(int kind, std::initializer_list<Point> pointsMm)
{
    CCurve curve;
    curve.m_nKind = kind;
    for (const Point p : pointsMm)
        curve.m_pPoints.push_back({p.x * kUnitsPerMm, p.y * kUnitsPerMm});
    curve.CalcBoundingBox();
    return curve;
}

inline CCurve Selected(CCurve curve)
{
    curve.m_bSelected = 1;
    return curve;
}

inline COnePage PageOf(std::initializer_list<CCurve> curves, const char* name = "page.plt", int pageNo = 1)
{
    COnePage page;
    page.m_Curves = curves;
    page.m_strName = name;
    page.m_nPageNo = pageNo;
    page.CalcBoundingBox();
    return page;
}

// The records and the document as the program holds them, every setting at its default.
struct DocumentFixture {
    CSettings settings;
    CSetDisp display;
    CVantrelDoc doc{settings};

    DocumentFixture() { SetDefaults(settings, display); }

    // The list as the operator fills it.
    void Add(COnePage page) { doc.AddPages({std::move(page)}, PageCommandKind::AddFiles); }
    void SetPages(std::vector<COnePage> pages)
    {
        doc.DeleteAllPages();
        doc.AddPages(std::move(pages), PageCommandKind::AddFiles);
    }
};

} // namespace vantrel::test
