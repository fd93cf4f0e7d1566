/*
 * Builds one page from successive polylines: points gather in an open curve, which moves to the
 * page when the next curve starts, the drawing is flipped or the page is taken.
 */
#include "formats/Drawing.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

int32_t ToUnits(double mm)
{
    const double units = mm * kUnitsPerMm;
    // NaN would pass through std::clamp unchanged, and std::lround has no defined result for it.
    if (std::isnan(units))
        return 0;
    return static_cast<int32_t>(std::lround(std::clamp(units, -kCoordLimit, kCoordLimit)));
}

Drawing::Drawing(std::string name)
{
    m_page.m_strName = std::move(name);
    m_page.m_nPageNo = 1;
}

void Drawing::EndCurve()
{
    if (m_curve.m_pPoints.size() >= 2)
        m_page.m_Curves.push_back(std::move(m_curve));
    m_curve = CCurve{};
}

void Drawing::Start(int tool, Vec2 p)
{
    EndCurve();
    m_curve.m_nKind = tool;
    To(p);
}

bool Drawing::To(Vec2 p)
{
    // The count also includes points of curves that EndCurve dropped.
    if (m_points >= kMaxDrawingPoints) {
        m_full = true;
        return false;
    }
    ++m_points;
    m_curve.m_pPoints.push_back({ToUnits(p.x), ToUnits(p.y)});
    return true;
}

void Drawing::FlipY(double top)
{
    // The open curve is not yet in the page and would miss the flip.
    EndCurve();
    const int64_t t = ToUnits(top);
    for (CCurve& curve : m_page.m_Curves)
        for (Point& p : curve.m_pPoints)
            p.y = static_cast<int32_t>(std::clamp<int64_t>(t - p.y, static_cast<int64_t>(-kCoordLimit),
                                                           static_cast<int64_t>(kCoordLimit)));
}

COnePage Drawing::TakePage()
{
    EndCurve();
    return std::move(m_page);
}

} // namespace vantrel
