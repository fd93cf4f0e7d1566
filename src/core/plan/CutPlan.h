#pragma once

#include "link/MachinePara.h"
#include "model/CutPath.h"
#include "model/Page.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

// The cut plan: after the preparation and before the point list, the order in which a page's
// strokes go to the machine, and fewer points for them.
//
// The plan keeps every stroke exactly as the preparation made it (corner loops, overcuts,
// chamfers, lengthened ends), except for three things: the order of the strokes, the direction of
// those that run the same backwards (pen strokes, and knife strokes without a corner sharper than
// 45 degrees, where the preparation shaped nothing for the direction), and, with a tolerance, the
// points each stroke needs to stay within it (plan/Simplify.h).
//
// Whatever the order, nothing is cut free before what lies inside it: every stroke inside a closed
// full cut, by geometry (plan/Strokes.h), comes before that cut. By tool, the pen strokes go first,
// then the half cuts, then the full cuts; piece by piece, each outline with everything inside it
// (its pen strokes, then its half cuts, then the full cuts inside it, then the outline), one piece
// after another. Planned, each group goes in the order of the shortest travel the plan finds,
// from where the head starts to where it stops after the page (plan/Tour.h), each piece entered
// where the head comes from; otherwise in page order. "Whichever is faster" plans both groupings
// and keeps the one with less travel: the strokes and their points are the same in both, so the
// travel is all that differs in the machine's time.
//
// A page gives the same plan every time, on every machine: the improvement is bounded by a count
// of steps, never by a clock.
namespace vantrel {

inline constexpr int32_t kGroupByTool = 0;
inline constexpr int32_t kGroupByPiece = 1;
inline constexpr int32_t kGroupFaster = 2;

// What the start dialog's saving is worked out with while planning is off.
inline constexpr CutPlanSettings kSuggestedPlan = {1, kGroupFaster, 25};

namespace plan {

struct CurveStep {
    uint32_t curve = 0;
    bool reversed = false;
};

// The plan of one prepared page: its sent curves in the order they go.
struct CutOrder {
    size_t curves = 0; // of the prepared page it was made for
    std::vector<CurveStep> steps;
    int32_t grouping = kGroupByTool; // the grouping it took
    double travelSeconds = 0.0;      // of the head between the strokes, by the motion model
};

// Each sent curve of a prepared page without its repeated points and, with a tolerance,
// simplified; the boxes made again.
void SimplifyPage(COnePage& page, const CutPlanSettings& settings);

// The order of a prepared and simplified page.
CutOrder MakeCutOrder(const COnePage& page, const PrepareInputs& inputs, const MachinePara& para);

// The page's curves in the order; curves the machine is not sent are left out.
void ApplyCutOrder(COnePage& page, const CutOrder& order);

// Orders made before, known again by the digest of what the preparation and the plan depend on
// (job/KnifePath.h PageDigest), so that each page is planned once whoever asks: the list's
// estimate, the knife path, the check against the table, the start. Any thread may use it.
class CutOrderCache {
public:
    static CutOrderCache& Shared();
    std::shared_ptr<const CutOrder> Find(uint64_t digest) const;
    void Keep(uint64_t digest, std::shared_ptr<const CutOrder> order);

private:
    // More pages than a list holds: beyond it the cache starts again.
    static constexpr size_t kMostEntries = 4096;
    mutable std::mutex m_mutex;
    std::unordered_map<uint64_t, std::shared_ptr<const CutOrder>> m_orders;
};

} // namespace plan

// The plan step on a prepared page: simplified, and put into its order, made or taken from the
// cache under the digest of its source. The point list then takes the curves as they stand
// (job/PointList.h CurveOrder::AsListed).
void PlanWorkPage(COnePage& workPage, const PrepareInputs& inputs, const MachinePara& para, uint64_t digest);

} // namespace vantrel
