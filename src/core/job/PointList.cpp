/*
 * Turns a page into the point list the machine receives and judges whether that list fits the
 * table. ReadyToSend copies, prepares and, if asked, plans the page; BuildAndCheck then flattens
 * the copy through AppendPasses, takes the extents and compares them with the table limits in a
 * PageFit, which FitText puts into words. FitOnTable runs these steps in that order, so the
 * caller's page stays as it was. BuildPointList and FlattenPage, by contrast, change the page they
 * are given.
 */
#include "job/PointList.h"

#include "job/KnifePath.h"
#include "model/Geometry.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// One tool's share of the list: which curve kinds it takes, the tag of its strokes and the shift
// added to its points, in plotter units.
struct Pass {
    bool (*takes)(int kind);
    char tag;
    int32_t dx;
    int32_t dy;
};

// Widened to 32 bits before multiplying; an offset of 15, that is 1.5 mm, gives 60 units at 4
// units per tenth.
int32_t OffsetUnits(int16_t tenthsOfMm)
{
    return int32_t{tenthsOfMm} * kOffsetUnitsPerTenthMm;
}

void AppendCurve(const CCurve& curve, const Pass& pass, std::vector<PlotPoint>& points)
{
    // Only the first point goes out as a move, which brings the head to the curve without joining
    // it to the one before. A curve of one point yields just that move, an empty one nothing.
    char tag = kTagMove;
    for (const Point& p : curve.m_pPoints) {
        points.push_back({SaturatingAdd(p.x, pass.dx), SaturatingAdd(p.y, pass.dy), tag});
        tag = pass.tag;
    }
}

// Pen curves, then half cuts, then full cuts, each in page order; or every curve sent in page
// order, with its tool's pass.
void AppendPasses(const COnePage& page, const MachinePara& para, std::vector<PlotPoint>& points, CurveOrder order)
{
    // The order of the rows is the sending order when the list goes by tool. Pen curves are not
    // shifted: the offsets are those of the knives.
    const Pass passes[] = {
        {IsPenGroup, kTagPen, 0, 0},
        {IsHalfCutTool, kTagHalfCut, OffsetUnits(para.halfKnifeOffsetX), OffsetUnits(para.halfKnifeOffsetY)},
        {IsFullCutTool, kTagFullCut, OffsetUnits(para.fullKnifeOffsetX), OffsetUnits(para.fullKnifeOffsetY)},
    };
    // Here the curves are the outer loop, so a plan's order survives even where tools alternate:
    // half, full, half stays so, while the loop below would send both half cuts first.
    if (order == CurveOrder::AsListed) {
        for (const CCurve& curve : page.m_Curves)
            for (const Pass& pass : passes)
                if (pass.takes(curve.m_nKind))
                    AppendCurve(curve, pass, points);
        return;
    }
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
int BuildPointList(COnePage& page, const MachinePara& para, std::vector<PlotPoint>& points, CurveOrder order)
{
    points.clear();
    size_t count = 0;
    for (CCurve& curve : page.m_Curves) {
        curve.CalcLength();
        // IsSentKind must accept just the kinds the passes take; otherwise the count checked
        // against the limit would differ from the points appended.
        if (IsSentKind(curve.m_nKind))
            count += curve.m_pPoints.size();
    }
    // A page with exactly kMaxPagePoints points still passes.
    if (count > static_cast<size_t>(kMaxPagePoints))
        return kPointListTooLong;
    points.reserve(count);
    AppendPasses(page, para, points, order);
    return kPointListOk;
}

void FlattenPage(COnePage& page, const MachinePara& para, std::vector<PlotPoint>& points, CurveOrder order)
{
    points.clear();
    for (CCurve& curve : page.m_Curves)
        curve.CalcLength();
    AppendPasses(page, para, points, order);
}

CurveOrder ReadyToSend(const COnePage& page, const PrepareInputs& inputs, const MachinePara& para, COnePage& work)
{
    // The caller may hand in a work page still holding an earlier page, so it is emptied before
    // the copy.
    work.RemoveAll();
    work.CopyFrom(page);
    PrepareWorkPage(work, inputs);
    // The digest is taken from the page as given, not from the prepared copy, together with the
    // inputs and parameters the plan depends on.
    if (inputs.plan.Active())
        PlanWorkPage(work, inputs, para, PageDigest(page, inputs, para));
    return SendOrderOf(inputs);
}

void PlanAhead(const COnePage& page, const PrepareInputs& inputs, const MachinePara& para)
{
    COnePage work;
    if (!page.m_Curves.empty())
        ReadyToSend(page, inputs, para, work);
}

PageExtents ComputeExtents(std::span<const PlotPoint> points)
{
    // Both maxima start at 0, so points (-5, 30) and (-2, 10) give 0 and 30.
    PageExtents extents;
    for (const PlotPoint& p : points) {
        extents.PageMaxX = std::max(extents.PageMaxX, p.x);
        extents.PageMaxY = std::max(extents.PageMaxY, p.y);
    }
    return extents;
}

std::vector<PlotPoint> FrameOf(std::span<const PlotPoint> points)
{
    // The iterators below are dereferenced, which an empty list would not allow.
    if (points.empty())
        return {};
    const auto [minX, maxX] = std::minmax_element(points.begin(), points.end(),
                                                  [](const PlotPoint& a, const PlotPoint& b) { return a.x < b.x; });
    const auto [minY, maxY] = std::minmax_element(points.begin(), points.end(),
                                                  [](const PlotPoint& a, const PlotPoint& b) { return a.y < b.y; });
    const int32_t left = minX->x;
    const int32_t right = maxX->x;
    const int32_t bottom = minY->y;
    const int32_t top = maxY->y;
    // Five points, the first repeated to close the box: (10, 20) and (50, 5) give (10, 5), (50,
    // 5), (50, 20), (10, 20), (10, 5). All are moves, so no tool's stroke is among them.
    return {{left, bottom, kTagMove}, {right, bottom, kTagMove}, {right, top, kTagMove}, {left, top, kTagMove},
            {left, bottom, kTagMove}};
}

int32_t TableLimit(uint16_t lengthMm, double pulsesPerMm)
{
    // 1601 mm at 2.5 pulses per mm is 4002.5, so the limit is 4002.
    return TruncToInt(static_cast<double>(lengthMm) * pulsesPerMm);
}

PageFit BuildAndCheck(COnePage& workPage, const MachinePara& para, HeadPosition start,
                      std::vector<PlotPoint>& points, CurveOrder order)
{
    PageFit fit;
    // The start and table figures are filled in before the list is built, so a refused page
    // carries them too.
    fit.start = start;
    fit.limitX = TableLimit(para.tableLengthX, para.xPulsesPerMm);
    fit.limitY = TableLimit(para.tableLengthY, para.yPulsesPerMm);
    fit.tableMmX = para.tableLengthX;
    fit.tableMmY = para.tableLengthY;
    fit.pulsesPerMmX = para.xPulsesPerMm;
    fit.pulsesPerMmY = para.yPulsesPerMm;
    if (BuildPointList(workPage, para, points, order) != kPointListOk) {
        fit.check = PageCheck::DataOverflow;
        // The refused list is empty, so the points are counted again from the curves, whose
        // repeated points are already dropped.
        for (const CCurve& curve : workPage.m_Curves)
            fit.points += IsSentKind(curve.m_nKind) ? curve.m_pPoints.size() : 0;
        return fit;
    }
    fit.points = points.size();
    fit.extents = ComputeExtents(points);
    // The sum is made in 64 bits because a saturated coordinate plus the start could overflow 32.
    // With a limit of 100000, an extent of 99000 passes from start 1000 and fails from 1001.
    if (int64_t{fit.extents.PageMaxX} + start.x > fit.limitX)
        fit.check = PageCheck::OutofSizeX;
    else if (int64_t{fit.extents.PageMaxY} + start.y > fit.limitY)
        fit.check = PageCheck::OutofSizeY;
    return fit;
}

PageFit FitOnTable(const COnePage& page, const PrepareInputs& inputs, const MachinePara& para, HeadPosition start,
                   COnePage& workPage, std::vector<PlotPoint>& points)
{
    points.clear();
    const CurveOrder order = ReadyToSend(page, inputs, para, workPage);
    return BuildAndCheck(workPage, para, start, points, order);
}

PageFit FitOnTable(const COnePage& page, const PrepareInputs& inputs, const MachinePara& para, HeadPosition start)
{
    COnePage workPage;
    std::vector<PlotPoint> points;
    return FitOnTable(page, inputs, para, start, workPage, points);
}

namespace {

// The checks' names in the Chinese window; the English ones are the machine's own.
constexpr std::string_view kDataOverflowChinese = "点数超出";
constexpr std::string_view kOutofSizeXChinese = "X 向超出机台";
constexpr std::string_view kOutofSizeYChinese = "Y 向超出机台";

std::string Millimetres(double value)
{
    // Truncates toward zero: 2999.9 shows as 2999, and -0.5 as 0 without a sign.
    return std::to_string(static_cast<int64_t>(std::trunc(value)));
}

// A start point in pulses, in whole mm; a machine that reports no pulses per mm shows pulses.
std::string StartMillimetres(int32_t pulses, double pulsesPerMm)
{
    // 405 pulses at 40 per mm show as 10. The test also keeps a factor of 0 out of the division.
    return Millimetres(pulsesPerMm > 0.0 ? pulses / pulsesPerMm : double(pulses));
}

} // namespace

std::string FitText(const PageFit& fit, bool english)
{
    if (fit.check == PageCheck::Ok)
        return {};
    if (fit.check == PageCheck::DataOverflow) {
        const std::string points = std::to_string(fit.points);
        const std::string limit = std::to_string(kMaxPagePoints);
        return english ? std::string(kDataOverflowText) + ": " + points + " points, at most " + limit
                       : std::string(kDataOverflowChinese) + ": " + points + " 个点, 最多 " + limit + " 个";
    }
    // The size leaves out the start point, which is named separately; the check failed on the two
    // together.
    const std::string size = Millimetres(double(fit.extents.PageMaxX) / kUnitsPerMm) + "*" +
                             Millimetres(double(fit.extents.PageMaxY) / kUnitsPerMm) + " mm";
    const std::string start = "(" + StartMillimetres(fit.start.x, fit.pulsesPerMmX) + ", " +
                              StartMillimetres(fit.start.y, fit.pulsesPerMmY) + ")";
    const std::string table = std::to_string(fit.tableMmX) + "*" + std::to_string(fit.tableMmY) + " mm";
    if (english)
        return std::string(PageCheckText(fit.check)) + ": " + size + " from " + start + " on a " + table + " table";
    // Ok and DataOverflow have returned above, so only the X and Y checks remain here.
    const std::string_view check = fit.check == PageCheck::OutofSizeX ? kOutofSizeXChinese : kOutofSizeYChinese;
    return std::string(check) + "：从起点 " + start + " 起需要 " + size + "（含边距和刀偏），机台 " + table;
}

// The file is read as it stands: a value the settings do not take plans as the nearest they do,
// an unknown grouping by tool.
CutPlanSettings PlanSettingsOf(const CSettings& settings)
{
    const int32_t grouping = settings.Grouping;
    // An Order of 7 becomes 1, and a Simplify of -3 becomes 0.
    return {settings.Order != 0 ? 1 : 0, grouping == kGroupByPiece || grouping == kGroupFaster ? grouping : kGroupByTool,
            std::clamp<int32_t>(settings.Simplify, 0, kMostSimplify)};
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
    // The plan part also decides, through SendOrderOf, whether the point list goes by tool or as
    // listed.
    inputs.plan = PlanSettingsOf(settings);
    return inputs;
}

} // namespace vantrel
