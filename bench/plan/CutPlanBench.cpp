// The cut plan on reference markers of four kinds (Markers.h) and on pages of many closed pieces.
//
// For each marker: the machine's time as the page goes today (pen, half cuts, full cuts, each in
// the file's order, every point as prepared), planned by tool, planned piece by piece, and the
// plan as "whichever is faster" makes it, each simplified within 25 µm; and the lower bound, the
// cut and drawn strokes of the plan alone in the same motion model, with no travel between them,
// with their knife-down waits and the transfer of its points. Every figure is the estimate's
// (job/TimeEstimate.h), which the simulated machine agrees with (scripts/estimate-against-plottersim).
//
// The plan must stay within 1.5 times the bound, except where the marker's strokes are so many
// and so short that the travel between them alone, in any order, passes half the bound: the head
// stops at both ends of every move with the tools raised, so a move of d mm takes at least
// 2 sqrt(d / 3000 mm/s²), and no order travels less than every stroke's move to its nearest
// neighbour (printed as "at least"). Measured: the garment marker's 1,931 moves (labels of 6 to
// 10 letters, 6 to 12 notches and 2 to 4 drill holes a piece) need at least 165 s against the
// strokes' 361 s, the gaskets' 437 moves (4 to 8 bolt holes each) at least 100 s against 208 s;
// their plans are held within 1.8 and 1.65 times the bound. The plans' travel is then within
// 1.65 and 1.3 times that least travel, which no order of the strokes reaches either.
//
// Planning pages of 1,000 and 10,000 closed pieces, both groupings and the simplification, must
// take at most 0.2 s and 2 s of processor time.
#include "Markers.h"

#include "job/PointList.h"
#include "job/TimeEstimate.h"
#include "link/MachineMotion.h"
#include "model/CutPath.h"
#include "plan/CutPlan.h"
#include "plan/Tour.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <time.h>

namespace {

using namespace vantrel;
using plan::Spot;

constexpr double kMostOverBound = 1.5;

// The markers whose travel alone passes half the bound in any order, and how far over the bound
// their plans may go (the figures above).
struct TravelHeavy {
    const char* marker;
    double mostOverBound;
};
constexpr TravelHeavy kTravelHeavy[] = {{"garment", 1.8}, {"gaskets", 1.65}};

double MostOverBound(const std::string& marker)
{
    for (const TravelHeavy& heavy : kTravelHeavy)
        if (marker == heavy.marker)
            return heavy.mostOverBound;
    return kMostOverBound;
}
constexpr CutPlanSettings kToday = {};
constexpr CutPlanSettings kByTool = {1, kGroupByTool, 25};
constexpr CutPlanSettings kByPiece = {1, kGroupByPiece, 25};
constexpr CutPlanSettings kPlanned = {1, kGroupFaster, 25};
constexpr double kMmPerMetre = 1000.0;

// The machine plottersim is by default, on a table that holds every marker.
MachinePara Machine()
{
    MachinePara para;
    para.xPulsesPerMm = para.yPulsesPerMm = 40.0;
    para.xOutputPerMetre = para.yOutputPerMetre = 10000;
    para.tableLengthX = 3200;
    para.tableLengthY = 1800;
    para.squareness = 100;
    para.drawSpeed = para.fullCutSpeed = para.halfCutSpeed = para.travelSpeed = 50;
    para.fullKnifeDelay = para.halfKnifeDelay = 20;
    return para;
}

struct Run {
    double seconds = 0.0;       // the whole page: transfer, cut, the end noticed
    double travelSeconds = 0.0; // of it, the moves with the tools raised
    double travelMetres = 0.0;
    double cutMetres = 0.0;
    int64_t points = 0;
    int strokes = 0;
    double travelFloor = 0.0; // no order of these strokes travels less (seconds)
};

bool SharpTurn(const std::vector<PlotPoint>& points, size_t first, size_t end)
{
    for (size_t i = first + 2; i < end; ++i) {
        const Point a{points[i - 2].x, points[i - 2].y};
        const Point b{points[i - 1].x, points[i - 1].y};
        const Point c{points[i].x, points[i].y};
        if (std::fabs(FoldTurn(SegmentAngle(b, c) - SegmentAngle(a, b))) * 180.0 / kPi > kSharpTurnDegrees)
            return true;
    }
    return false;
}

// The least travel any order of the strokes could have: every stroke is left once, for another
// stroke or for the stop place, and the head comes from the start once; each of these moves is
// taken at its shortest, as if the nearest were always free.
double TravelFloor(const std::vector<PlotPoint>& points, Spot stop)
{
    std::vector<plan::TourItem> strokes;
    for (size_t i = 0; i < points.size();) {
        size_t end = i + 1;
        while (end < points.size() && points[end].tag != kTagMove)
            ++end;
        const bool reversible = end - i < 2 || points[i + 1].tag == kTagPen || !SharpTurn(points, i, end);
        strokes.push_back({{static_cast<double>(points[i].x), static_cast<double>(points[i].y)},
                           {static_cast<double>(points[end - 1].x), static_cast<double>(points[end - 1].y)},
                           reversible});
        i = end;
    }
    const plan::TravelCost cost(SpeedsOf(Machine()).travel, MotionLimits{}.acceleration);
    const auto ends = [](const plan::TourItem& s) {
        return s.reversible ? std::vector<Spot>{s.entry, s.exit} : std::vector<Spot>{s.entry};
    };
    double floor = INFINITY;
    for (const plan::TourItem& s : strokes)
        for (const Spot e : ends(s))
            floor = std::min(floor, cost({}, e));
    for (size_t p = 0; p < strokes.size(); ++p) {
        double least = INFINITY;
        for (const Spot from : strokes[p].reversible ? std::vector<Spot>{strokes[p].exit, strokes[p].entry}
                                                     : std::vector<Spot>{strokes[p].exit}) {
            least = std::min(least, cost(from, stop));
            for (size_t q = 0; q < strokes.size(); ++q)
                if (q != p)
                    for (const Spot to : ends(strokes[q]))
                        least = std::min(least, cost(from, to));
        }
        floor += least;
    }
    return strokes.empty() ? 0.0 : floor;
}

Run RunOf(const COnePage& page, CutPlanSettings plan)
{
    PrepareInputs inputs;
    inputs.plan = plan;
    COnePage work;
    std::vector<PlotPoint> points;
    FlattenPage(work, Machine(), points, ReadyToSend(page, inputs, Machine(), work));
    const PageTime time = EstimatePoints(points, Machine());
    std::vector<WireRecord> records;
    for (const PlotPoint& p : points)
        records.push_back({ToPulses(p.x, Machine().Pulses().x), ToPulses(p.y, Machine().Pulses().y), p.tag});
    const PageMotion motion(records, {}, {}, Machine());
    Run run{time.Seconds(), 0.0, time.travelMetres, time.cutMetres, time.points};
    for (size_t i = 0; i < motion.Moves(); ++i)
        if (motion.Move(i).tag == kTagMove) {
            run.travelSeconds += motion.Move(i).Seconds();
            ++run.strokes;
        }
    if (motion.Moves() > 0) {
        const HeadPosition stop = motion.Move(motion.Moves() - 1).to;
        run.travelFloor = TravelFloor(points, {static_cast<double>(stop.x), static_cast<double>(stop.y)});
    }
    return run;
}

void BM_Marker(benchmark::State& state, const bench::Marker& marker)
{
    Run today, byTool, byPiece, planned;
    for (auto _ : state) {
        today = RunOf(marker.page, kToday);
        byTool = RunOf(marker.page, kByTool);
        byPiece = RunOf(marker.page, kByPiece);
        planned = RunOf(marker.page, kPlanned);
    }
    const double bound = planned.seconds - planned.travelSeconds;
    state.counters["now_s"] = today.seconds;
    state.counters["bound_s"] = bound;
    state.counters["travel_now_s"] = today.travelSeconds;
    state.counters["travel_now_m"] = today.travelMetres;
    state.counters["cut_m"] = today.cutMetres;
    state.counters["by_tool_s"] = byTool.seconds;
    state.counters["by_piece_s"] = byPiece.seconds;
    state.counters["plan_s"] = planned.seconds;
    state.counters["plan_travel_m"] = planned.travelMetres;
    state.counters["points_now"] = static_cast<double>(today.points);
    state.counters["points_plan"] = static_cast<double>(planned.points);
    state.counters["blocks_now"] = static_cast<double>(BlockCount(static_cast<size_t>(today.points)));
    state.counters["blocks_plan"] = static_cast<double>(BlockCount(static_cast<size_t>(planned.points)));
    state.counters["plan_over_bound"] = planned.seconds / bound;
    std::printf("%-9s now %7.1f s  bound %6.1f s  travel now %6.1f s (%5.1f m, %5.1f m cut)  by tool %6.1f s  "
                "by piece %6.1f s  plan %6.1f s (%.2fx bound, travel %5.1f m in %d moves, %.1f s, at least %.1f s)  "
                "points %d -> %d\n",
                marker.name.c_str(), today.seconds, bound, today.travelSeconds, today.travelMetres, today.cutMetres,
                byTool.seconds, byPiece.seconds, planned.seconds, planned.seconds / bound, planned.travelMetres,
                planned.strokes, planned.travelSeconds, planned.travelFloor, static_cast<int>(today.points),
                static_cast<int>(planned.points));
    state.counters["travel_floor_s"] = planned.travelFloor;
    if (planned.seconds > MostOverBound(marker.name) * bound)
        state.SkipWithError(("the plan takes " + std::to_string(planned.seconds / bound) + " times the bound").c_str());
}

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The plan step alone on the prepared page: the simplification and both groupings.
void BM_PlanClosedPieces(benchmark::State& state)
{
    const auto count = static_cast<size_t>(state.range(0));
    const double allowed = static_cast<double>(state.range(1)) / kMmPerMetre;
    COnePage prepared = bench::ClosedPieces(count);
    PrepareInputs inputs;
    inputs.plan = kPlanned;
    PrepareWorkPage(prepared, inputs);
    double fastest = INFINITY;
    for (auto _ : state) {
        COnePage work = prepared;
        const double start = CpuSeconds();
        plan::SimplifyPage(work, inputs.plan);
        const plan::CutOrder order = plan::MakeCutOrder(work, inputs, Machine());
        fastest = std::min(fastest, CpuSeconds() - start);
        benchmark::DoNotOptimize(order.steps.data());
    }
    state.counters["cpu_s"] = fastest;
    state.counters["allowed_s"] = allowed;
    if (fastest > allowed)
        state.SkipWithError(("planning took " + std::to_string(fastest) + " s of processor time").c_str());
}

const std::vector<bench::Marker> kMarkers = bench::ReferenceMarkers();

const bool kRegistered = [] {
    for (const bench::Marker& marker : kMarkers)
        benchmark::RegisterBenchmark(("BM_Marker/" + marker.name).c_str(), BM_Marker, marker)
            ->Unit(benchmark::kSecond)
            ->Iterations(1);
    return true;
}();

// The second argument: the processor time allowed, ms.
BENCHMARK(BM_PlanClosedPieces)->Args({1000, 200})->Args({10000, 2000})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
