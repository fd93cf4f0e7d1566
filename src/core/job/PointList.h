#pragma once

#include "link/MachinePara.h"
#include "link/PointRecord.h"
#include "link/Protocol.h"
#include "model/CutPath.h"
#include "model/Page.h"
#include "plan/CutPlan.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// From a prepared page to the points the machine receives, and the checks made before a page is
// sent. The job runner and vantrel-cli's prepare share them.
namespace vantrel {

class CSettings;

inline constexpr int kPointListOk = 0;
inline constexpr int kPointListTooLong = -1;

// The largest x and the largest y over a point list, never below 0. Plotter units.
struct PageExtents {
    int32_t PageMaxX = 0;
    int32_t PageMaxY = 0;
};

// The outcome of the checks made before a page is sent.
enum class PageCheck { Ok, DataOverflow, OutofSizeX, OutofSizeY };

inline constexpr std::string_view kDataOverflowText = "Data Overflow";
inline constexpr std::string_view kOutofSizeXText = "OutofSize X";
inline constexpr std::string_view kOutofSizeYText = "OutofSize Y";

// The text shown for a failed check, the same in both languages; empty for Ok.
std::string_view PageCheckText(PageCheck check);

// How the point list takes a page's curves: by tool, as prepared pages go, or as they stand, in
// the order a cut plan gave them.
enum class CurveOrder { ByTool, AsListed };

// Flattens the page into points: by tool, every pen curve (kind 1 or lower) unchanged, then every
// half-cut curve (kind 2) moved by 4 x the half-cut offset, then every full-cut curve (kind 4)
// moved by 4 x the full-cut offset, each group in page order; as listed, the same curves in
// page order. A curve's first point is a move ('M'), the others strokes of its tool ('P', 'H',
// 'F'); curves of any other kind are not sent. Each curve first drops its consecutive repeated
// points (CalcLength), which changes the page. kPointListTooLong, with the list empty, when more
// than 524,286 points would be sent.
int BuildPointList(COnePage& page, const MachinePara& para, std::vector<PlotPoint>& points,
                   CurveOrder order = CurveOrder::ByTool);

// The same points without the limit, for a page that is only looked at (its time, its knife
// path): a page above the limit is still shown as it would go.
void FlattenPage(COnePage& page, const MachinePara& para, std::vector<PlotPoint>& points,
                 CurveOrder order = CurveOrder::ByTool);

// The order of the point list of a page readied with these inputs.
inline CurveOrder SendOrderOf(const PrepareInputs& inputs)
{
    return inputs.plan.Active() ? CurveOrder::AsListed : CurveOrder::ByTool;
}

// A copy of the page in work (emptied first), ready for its point list as a start makes it:
// prepared, then, when the settings plan at all, planned (plan/CutPlan.h). The order its point
// list takes.
CurveOrder ReadyToSend(const COnePage& page, const PrepareInputs& inputs, const MachinePara& para, COnePage& work);

// Makes the page's plan under these inputs, so that whoever asks for it next finds it made.
void PlanAhead(const COnePage& page, const PrepareInputs& inputs, const MachinePara& para);

PageExtents ComputeExtents(std::span<const PlotPoint> points);

// The frame of a page's points: travel moves around their box, from its lower left corner
// counterclockwise back to it. Empty for no points.
std::vector<PlotPoint> FrameOf(std::span<const PlotPoint> points);

// A table length in mm times the pulses per mm, in double, truncated.
int32_t TableLimit(uint16_t lengthMm, double pulsesPerMm);

// How a page lies on the machine's table, as the check before a page is sent finds it.
struct PageFit {
    PageCheck check = PageCheck::Ok;
    size_t points = 0;            // points the page sends (for DataOverflow, would send)
    PageExtents extents;          // of the point list, plotter units; 0 for DataOverflow
    HeadPosition start;           // the machine's start point the check assumed, in pulses
    int32_t limitX = 0;           // the table, in pulses
    int32_t limitY = 0;
    uint16_t tableMmX = 0;        // the table, in mm
    uint16_t tableMmY = 0;
    double pulsesPerMmX = 0.0;
    double pulsesPerMmY = 0.0;

    bool Fits() const { return check == PageCheck::Ok; }
};

// BuildPointList, ComputeExtents and the table check of a prepared page. The start point is added
// to the extents as it comes from the machine, and the sums are compared with the table limits in
// pulses; equality passes, and Y is checked only when X passed.
PageFit BuildAndCheck(COnePage& workPage, const MachinePara& para, HeadPosition start,
                      std::vector<PlotPoint>& points, CurveOrder order = CurveOrder::ByTool);

// The one check of a page against the table: a copy of the page is prepared into workPage (which
// is emptied first), its point list built into points and checked from the start point. Starting
// a page makes it; so does the list, beforehand, for every page once the machine's parameters are
// known, and the views mark what it finds. Touches nothing shared: any thread may run it.
PageFit FitOnTable(const COnePage& page, const PrepareInputs& inputs, const MachinePara& para, HeadPosition start,
                   COnePage& workPage, std::vector<PlotPoint>& points);
// The same on scratch copies, for a page that is only looked at.
PageFit FitOnTable(const COnePage& page, const PrepareInputs& inputs, const MachinePara& para, HeadPosition start);

// The check's text with the room the page takes on the table against the table, in whole mm
// truncated, for example "OutofSize X: 3000*120 mm from (10, 0) on a 2500*1600 mm table" or
// "Data Overflow: 600000 points, at most 524286"; the same in Chinese unless english. The room
// taken counts the margin and the knife offsets, so it may be larger than the page's own box. Empty
// when the page fits.
std::string FitText(const PageFit& fit, bool english = true);

// The cut plan the settings ask for (the section "CutPlan").
CutPlanSettings PlanSettingsOf(const CSettings& settings);

// What the preparation and the plan read, from the settings and the machine's parameters of the
// moment.
PrepareInputs PrepareInputsFor(const CSettings& settings, const MachinePara& para);

} // namespace vantrel
