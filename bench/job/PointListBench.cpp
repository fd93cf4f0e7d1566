// From a page to the bytes on the wire: PrepareWorkPage, BuildPointList and the conversion into
// point records, on pages of 10^4 to 5*10^5 points with gentle bends and sharp corners, against a
// floor measured in the same run: a plain copy of the same points into a buffer that is already
// allocated. Time per point must stay flat as pages grow; the ratio to the floor is reported.
// Where the processors are not alike (a virtual machine's may differ by half), runs compare only
// when pinned to the same one: taskset -c N job_bench.
#include "job/PointList.h"
#include "link/PointRecord.h"
#include "model/CutPath.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <time.h>

namespace {

using namespace vantrel;

// Time per point on the largest page against the smallest.
constexpr double kAllowedGrowth = 1.5;
constexpr int64_t kSmallPage = 10000;
constexpr int64_t kLargePage = 500000;
constexpr int kRounds = 9;

// How the vertices of a page turn. Gentle bends (4 to 11 degrees) are chamfered by the smoothing,
// each sharp corner (50 to 150 degrees) gets a loop of about ten points, the rest barely turn
// (0 to 3 degrees). The shares keep the prepared page of 500,000 points within the 524,286 the
// machine takes: 15,000 bends and 2,000 corners.
constexpr double kGentleShare = 0.006;
constexpr double kSharpShare = 0.0012;

// Curves of 20 to 400 points on a 1.5 m square, a fifth pen, the rest knife curves, some closed,
// with segments of 2 to 75 mm.
COnePage MakePage(int64_t points)
{
    std::mt19937 random(static_cast<unsigned>(points));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto pick = [&](double lo, double hi) { return lo + (hi - lo) * unit(random); };
    COnePage page;
    int64_t total = 0;
    while (total < points) {
        CCurve& curve = page.m_Curves.emplace_back();
        curve.m_nKind = unit(random) < 0.2 ? kKindPen : unit(random) < 0.4 ? kKindHalfCut : kKindFullCut;
        const auto count = std::min<int64_t>(points - total, static_cast<int64_t>(pick(20, 400)));
        double x = pick(0, 60000), y = pick(0, 60000), heading = pick(0, 2 * std::numbers::pi);
        const bool closed = unit(random) < 0.3;
        for (int64_t i = 0; i < count; ++i) {
            if (closed && i + 1 == count && count > 2) {
                curve.m_pPoints.push_back(curve.m_pPoints.front());
                break;
            }
            curve.m_pPoints.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y)});
            const double what = unit(random);
            const double sign = unit(random) < 0.5 ? -1.0 : 1.0;
            const double turn = what < kGentleShare                ? pick(4, 11)
                                 : what < kGentleShare + kSharpShare ? pick(50, 150)
                                                                     : pick(0, 3);
            heading += sign * turn * std::numbers::pi / 180;
            const double length = pick(80, 3000);
            x += length * std::cos(heading);
            y += length * std::sin(heading);
        }
        total += static_cast<int64_t>(curve.m_pPoints.size());
    }
    return page;
}

const COnePage& Page(int64_t points)
{
    static std::map<int64_t, COnePage> pages;
    auto it = pages.find(points);
    if (it == pages.end())
        it = pages.emplace(points, MakePage(points)).first;
    return it->second;
}

size_t PointCount(const COnePage& page)
{
    size_t n = 0;
    for (const CCurve& curve : page.m_Curves)
        n += curve.m_pPoints.size();
    return n;
}

// A machine with a 10 m table, slightly off in its calibration and squareness, with knife offsets.
MachinePara Machine()
{
    MachinePara para;
    para.xPulsesPerMm = 104.16;
    para.yPulsesPerMm = 104.16;
    para.xOutputPerMetre = 10010;
    para.yOutputPerMetre = 9995;
    para.tableLengthX = 10000;
    para.tableLengthY = 10000;
    para.fullKnifeOffsetX = -15;
    para.fullKnifeOffsetY = 20;
    para.halfKnifeOffsetX = 7;
    para.squareness = 101;
    return para;
}

// The thread's own CPU time, so that other programs on the machine do not count.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double CopySeconds(const COnePage& page, std::vector<Point>& buffer)
{
    const double start = ThreadSeconds();
    auto out = buffer.begin();
    for (const CCurve& curve : page.m_Curves)
        out = std::copy(curve.m_pPoints.begin(), curve.m_pPoints.end(), out);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
    return ThreadSeconds() - start;
}

// The buffers live across rounds as the job runner keeps them; the copy into WorkPage is not
// counted.
struct Pipeline {
    std::vector<PlotPoint> points;
    std::vector<uint8_t> wire;
};

// The seconds of each stage.
struct Stages {
    double prepare = 0;
    double build = 0;
    double encode = 0;
    double Total() const { return prepare + build + encode; }
};

// False when the prepared page is more than the machine takes.
bool RunPipeline(const COnePage& page, const PrepareInputs& inputs, const MachinePara& para, Pipeline& p,
                 Stages& stages)
{
    COnePage work;
    work.CopyFrom(page);
    const double start = ThreadSeconds();
    PrepareWorkPage(work, inputs);
    const double prepared = ThreadSeconds();
    if (BuildPointList(work, para, p.points) != kPointListOk)
        return false;
    const double built = ThreadSeconds();
    EncodePage(p.points, para.Pulses(), p.wire);
    benchmark::DoNotOptimize(p.wire.data());
    benchmark::ClobberMemory();
    stages = {prepared - start, built - prepared, ThreadSeconds() - built};
    return true;
}

struct Fastest {
    Stages stages{1e9, 1e9, 1e9};
    double pipeline = 1e9;
    double copy = 1e9;
    size_t records = 0;
    bool overflow = false;
};

// The fastest pipeline and the fastest copy, taken in turns so that both meet the same load on
// the machine and the same caches.
Fastest MeasureInTurns(const COnePage& page)
{
    PrepareInputs inputs;
    inputs.xOutputPerMetre = Machine().xOutputPerMetre;
    inputs.yOutputPerMetre = Machine().yOutputPerMetre;
    inputs.squareness = Machine().squareness;
    std::vector<Point> buffer(PointCount(page));
    Pipeline pipeline;
    Fastest fastest;
    for (int i = 0; i < kRounds && !fastest.overflow; ++i) {
        fastest.copy = std::min(fastest.copy, CopySeconds(page, buffer));
        Stages stages;
        fastest.overflow = !RunPipeline(page, inputs, Machine(), pipeline, stages);
        if (stages.Total() < fastest.pipeline) {
            fastest.pipeline = stages.Total();
            fastest.stages = stages;
        }
    }
    fastest.records = pipeline.points.size();
    return fastest;
}

void BM_PageToWire(benchmark::State& state)
{
    const COnePage& page = Page(state.range(0));
    Fastest fastest;
    for (auto _ : state)
        fastest = MeasureInTurns(page);
    if (fastest.overflow) {
        state.SkipWithError("the prepared page is more than the machine takes");
        return;
    }
    state.counters["records"] = static_cast<double>(fastest.records);
    const double points = static_cast<double>(PointCount(page));
    state.counters["pipeline_ns_per_point"] = fastest.pipeline * 1e9 / points;
    state.counters["copy_ns_per_point"] = fastest.copy * 1e9 / points;
    state.counters["x_floor"] = fastest.pipeline / fastest.copy;
    state.counters["prepare_share"] = fastest.stages.prepare / fastest.pipeline;
    state.counters["build_ns_per_point"] = fastest.stages.build * 1e9 / points;
    state.counters["encode_ns_per_point"] = fastest.stages.encode * 1e9 / points;
}

void BM_FlatPerPoint(benchmark::State& state)
{
    double small = 0;
    double large = 0;
    for (auto _ : state) {
        small = MeasureInTurns(Page(kSmallPage)).pipeline / static_cast<double>(kSmallPage);
        large = MeasureInTurns(Page(kLargePage)).pipeline / static_cast<double>(kLargePage);
    }
    state.counters["small_ns_per_point"] = small * 1e9;
    state.counters["large_ns_per_point"] = large * 1e9;
    state.counters["growth"] = large / small;
    if (large / small > kAllowedGrowth)
        state.SkipWithError(("time per point grew " + std::to_string(large / small) + " times").c_str());
}

BENCHMARK(BM_PageToWire)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(kSmallPage)->Arg(100000)->Arg(kLargePage);
BENCHMARK(BM_FlatPerPoint)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
