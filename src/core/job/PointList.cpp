#include "job/PointList.h"

#include "model/Geometry.h"
#include "settings/Settings.h"

#include <algorithm>

namespace vantrel {

namespace {

struct Pass {
    bool (*takes)(int kind);
    char tag;
    int32_t dx;
    int32_t dy;
};

bool IsPenKind(int kind)
{
    return kind <= kKindPen;
}

bool IsHalfCutKind(int kind)
{
    return kind == kKindHalfCut;
}

bool IsFullCutKind(int kind)
{
    return kind == kKindFullCut;
}

bool IsSent(int kind)
{
    return IsPenKind(kind) || IsHalfCutKind(kind) || IsFullCutKind(kind);
}

int32_t OffsetUnits(int16_t tenthsOfMm)
{
    return int32_t{tenthsOfMm} * kOffsetUnitsPerTenthMm;
}

void AppendCurve(const CCurve& curve, const Pass& pass, std::vector<PlotPoint>& points)
{
    char tag = kTagMove;
    for (const Point& p : curve.m_pPoints) {
        points.push_back({SaturatingAdd(p.x, pass.dx), SaturatingAdd(p.y, pass.dy), tag});
        tag = pass.tag;
    }
}

// Pen curves, then half cuts, then full cuts, each in page order.
void AppendPasses(const COnePage& page, const MachinePara& para, std::vector<PlotPoint>& points)
{
    const Pass passes[] = {
        {IsPenKind, kTagPen, 0, 0},
        {IsHalfCutKind, kTagHalfCut, OffsetUnits(para.halfKnifeOffsetX), OffsetUnits(para.halfKnifeOffsetY)},
        {IsFullCutKind, kTagFullCut, OffsetUnits(para.fullKnifeOffsetX), OffsetUnits(para.fullKnifeOffsetY)},
    };
    for (const Pass& pass : passes) {
        for (const CCurve& curve : page.m_Curves)
            if (pass.takes(curve.m_nKind))
                AppendCurve(curve, pass, points);
    }
}

} // namespace

std::string_view PageCheckText(PageCheck check)
{
    switch (check) {
    case PageCheck::DataOverflow:
        return kDataOverflowText;
    case PageCheck::OutofSizeX:
        return kOutofSizeXText;
    case PageCheck::OutofSizeY:
        return kOutofSizeYText;
    case PageCheck::Ok:
        break;
    }
    return {};
}

// The three passes of the page are made after one count, so that a page above the limit is
// refused before its points are copied. CalcLength once per curve gives what it gives in every
// pass: after the first it finds nothing more to drop.
int BuildPointList(COnePage& page, const MachinePara& para, std::vector<PlotPoint>& points)
{
    points.clear();
    size_t count = 0;
    for (CCurve& curve : page.m_Curves) {
        curve.CalcLength();
        if (IsSent(curve.m_nKind))
            count += curve.m_pPoints.size();
    }
    if (count > static_cast<size_t>(kMaxPagePoints))
        return kPointListTooLong;
    points.reserve(count);
    AppendPasses(page, para, points);
    return kPointListOk;
}

void FlattenPage(COnePage& page, const MachinePara& para, std::vector<PlotPoint>& points)
{
    points.clear();
    for (CCurve& curve : page.m_Curves)
        curve.CalcLength();
    AppendPasses(page, para, points);
}

PageExtents ComputeExtents(std::span<const PlotPoint> points)
{
    PageExtents extents;
    for (const PlotPoint& p : points) {
        extents.PageMaxX = std::max(extents.PageMaxX, p.x);
        extents.PageMaxY = std::max(extents.PageMaxY, p.y);
    }
    return extents;
}

int32_t TableLimit(uint16_t lengthMm, double pulsesPerMm)
{
    return TruncToInt(static_cast<double>(lengthMm) * pulsesPerMm);
}

PageCheck BuildAndCheck(COnePage& workPage, const MachinePara& para, HeadPosition start,
                        std::vector<PlotPoint>& points, PageExtents& extents)
{
    if (BuildPointList(workPage, para, points) != kPointListOk)
        return PageCheck::DataOverflow;
    const int32_t limX = TableLimit(para.tableLengthX, para.xPulsesPerMm);
    const int32_t limY = TableLimit(para.tableLengthY, para.yPulsesPerMm);
    extents = ComputeExtents(points);
    if (int64_t{extents.PageMaxX} + start.x > limX)
        return PageCheck::OutofSizeX;
    if (int64_t{extents.PageMaxY} + start.y > limY)
        return PageCheck::OutofSizeY;
    return PageCheck::Ok;
}

PrepareInputs PrepareInputsFor(const CSettings& settings, const MachinePara& para)
{
    PrepareInputs inputs;
    inputs.YStartPlotPos = settings.YStartPlotPos;
    inputs.CutUpAtSA = settings.CutUpAtSA;
    inputs.SharpAngleCompensite = settings.SharpAngleCompensite;
    inputs.StartEndCompensite = settings.StartEndCompensite;
    inputs.xOutputPerMetre = para.xOutputPerMetre;
    inputs.yOutputPerMetre = para.yOutputPerMetre;
    inputs.squareness = para.squareness;
    return inputs;
}

} // namespace vantrel
