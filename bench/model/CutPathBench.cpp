// PrepareWorkPage on pages of 10^4 to 5*10^5 points, against a floor measured in the same run: a
// plain copy of the same points into a buffer that is already allocated. The time per point must
// stay flat as pages grow.
#include "model/CutPath.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <time.h>
#include <utility>

namespace {

// Time per point on the largest page against the smallest, measured in the same run.
constexpr double kAllowedGrowth = 1.5;
constexpr std::size_t kSmallPage = 10000;
constexpr std::size_t kLargePage = 500000;

// How the vertices of a page turn. Outlines: mostly finely digitised arcs (short segments, which
// only the finest smoothing pass touches) between long edges with gentle bends and sharp corners.
// Bends: long segments only, three vertices in four a gentle bend or a sharp corner, far more
// work for smoothing and corner loops than real outlines give.
enum Mix : int64_t { kOutlines = 0, kBends = 1 };

struct Step {
    double turnDeg;
    double length;
};

Step RandomStep(Mix mix, std::mt19937& random)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto pick = [&](double lo, double hi) { return lo + (hi - lo) * unit(random); };
    const double sign = unit(random) < 0.5 ? -1 : 1;
    const double what = unit(random);
    if (mix == kOutlines && what < 0.6)
        return {sign * pick(0, 10), pick(8, 60)};
    if (what < (mix == kOutlines ? 0.8 : 0.5))
        return {sign * pick(4, 11), pick(700, 3000)};
    if (what < (mix == kOutlines ? 0.9 : 0.75))
        return {sign * pick(0, 3), pick(80, 3000)};
    return {sign * pick(50, 150), pick(200, 3000)};
}

// A page as a pattern cutter sends it: curves of 20 to 400 points on a 10 m by 10 m table, most
// of them knife curves, some closed.
vantrel::COnePage MakePage(std::size_t points, Mix mix)
{
    std::mt19937 random(static_cast<unsigned>(points));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto pick = [&](double lo, double hi) { return lo + (hi - lo) * unit(random); };
    vantrel::COnePage page;
    std::size_t total = 0;
    while (total < points) {
        vantrel::CCurve& curve = page.m_Curves.emplace_back();
        const double kind = unit(random);
        curve.m_nKind = kind < 0.2 ? vantrel::kKindPen : kind < 0.5 ? vantrel::kKindHalfCut : vantrel::kKindFullCut;
        const auto count = std::min(points - total, static_cast<std::size_t>(pick(20, 400)));
        double x = pick(0, 400000);
        double y = pick(0, 400000);
        double heading = pick(0, 2 * std::numbers::pi);
        const bool closed = unit(random) < 0.3;
        for (std::size_t i = 0; i < count; ++i) {
            if (closed && i + 1 == count && count > 2) {
                curve.m_pPoints.push_back(curve.m_pPoints.front());
                break;
            }
            curve.m_pPoints.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y)});
            const Step step = RandomStep(mix, random);
            heading += step.turnDeg * std::numbers::pi / 180;
            x += step.length * std::cos(heading);
            y += step.length * std::sin(heading);
        }
        total += curve.m_pPoints.size();
    }
    page.CalcBoundingBox();
    return page;
}

const vantrel::COnePage& Page(std::size_t points, Mix mix)
{
    static std::map<std::pair<std::size_t, Mix>, vantrel::COnePage> pages;
    const std::pair key = {points, mix};
    auto it = pages.find(key);
    if (it == pages.end())
        it = pages.emplace(key, MakePage(points, mix)).first;
    return it->second;
}

const vantrel::COnePage& Page(const benchmark::State& state)
{
    return Page(static_cast<std::size_t>(state.range(0)), static_cast<Mix>(state.range(1)));
}

vantrel::PrepareInputs Inputs(bool cutApart)
{
    vantrel::PrepareInputs inputs;
    inputs.CutUpAtSA = cutApart ? 1 : 0;
    inputs.xOutputPerMetre = 10010;
    inputs.yOutputPerMetre = 9995;
    inputs.squareness = 101;
    return inputs;
}

// The thread's own CPU time, so that other programs on the machine do not count.
double ThreadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double CopySeconds(const vantrel::COnePage& page, std::vector<vantrel::Point>& buffer)
{
    const double start = ThreadSeconds();
    auto out = buffer.begin();
    for (const vantrel::CCurve& curve : page.m_Curves)
        out = std::copy(curve.m_pPoints.begin(), curve.m_pPoints.end(), out);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
    return ThreadSeconds() - start;
}

// The copy into WorkPage is the job runner's and is not counted.
double PrepareSeconds(const vantrel::COnePage& page, const vantrel::PrepareInputs& inputs)
{
    vantrel::COnePage work;
    work.CopyFrom(page);
    const double start = ThreadSeconds();
    vantrel::PrepareWorkPage(work, inputs);
    benchmark::DoNotOptimize(work.m_Curves.data());
    return ThreadSeconds() - start;
}

std::size_t PointCount(const vantrel::COnePage& page)
{
    std::size_t n = 0;
    for (const vantrel::CCurve& curve : page.m_Curves)
        n += curve.m_pPoints.size();
    return n;
}

// Seconds per point of the source page, shown with an SI prefix ("12.3n" is 12.3 ns).
void SetPerPoint(benchmark::State& state, std::size_t points)
{
    state.counters["per_point"] = benchmark::Counter(
        static_cast<double>(points), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CopyFloor(benchmark::State& state)
{
    const vantrel::COnePage& page = Page(state);
    std::vector<vantrel::Point> buffer(PointCount(page));
    for (auto _ : state)
        state.SetIterationTime(CopySeconds(page, buffer));
    SetPerPoint(state, buffer.size());
}

void BM_PrepareWorkPage(benchmark::State& state)
{
    const vantrel::COnePage& page = Page(state);
    const vantrel::PrepareInputs inputs = Inputs(state.range(2) != 0);
    for (auto _ : state)
        state.SetIterationTime(PrepareSeconds(page, inputs));
    SetPerPoint(state, PointCount(page));
}

struct Fastest {
    double prepare = 1e9;
    double copy = 1e9;
};

// The fastest preparation and the fastest copy, taken in turns so that both meet the same load on
// the machine and the same caches.
Fastest MeasureInTurns(const vantrel::COnePage& page, const vantrel::PrepareInputs& inputs)
{
    constexpr int kRounds = 15;
    std::vector<vantrel::Point> buffer(PointCount(page));
    Fastest fastest;
    for (int i = 0; i < kRounds; ++i) {
        fastest.copy = std::min(fastest.copy, CopySeconds(page, buffer));
        fastest.prepare = std::min(fastest.prepare, PrepareSeconds(page, inputs));
    }
    return fastest;
}

void BM_RatioToFloor(benchmark::State& state)
{
    const vantrel::COnePage& page = Page(state);
    Fastest fastest;
    for (auto _ : state)
        fastest = MeasureInTurns(page, Inputs(state.range(2) != 0));
    const double points = static_cast<double>(PointCount(page));
    state.counters["prepare_ns_per_point"] = fastest.prepare * 1e9 / points;
    state.counters["copy_ns_per_point"] = fastest.copy * 1e9 / points;
    state.counters["x_floor"] = fastest.prepare / fastest.copy;
}

void BM_FlatPerPoint(benchmark::State& state)
{
    const auto mix = static_cast<Mix>(state.range(0));
    const vantrel::PrepareInputs inputs = Inputs(false);
    double small = 0;
    double large = 0;
    for (auto _ : state) {
        small = MeasureInTurns(Page(kSmallPage, mix), inputs).prepare / kSmallPage;
        large = MeasureInTurns(Page(kLargePage, mix), inputs).prepare / kLargePage;
    }
    state.counters["small_ns_per_point"] = small * 1e9;
    state.counters["large_ns_per_point"] = large * 1e9;
    state.counters["growth"] = large / small;
    if (large / small > kAllowedGrowth)
        state.SkipWithError(("time per point grew " + std::to_string(large / small) + " times").c_str());
}

// Points and mix.
void CopySizes(benchmark::internal::Benchmark* b)
{
    for (const int64_t mix : {kOutlines, kBends}) {
        for (const int64_t points : {10000, 100000, 500000})
            b->Args({points, mix});
    }
}

// Points, mix, and cut apart (1) or corner loops (0).
void Sizes(benchmark::internal::Benchmark* b)
{
    for (const int64_t mix : {kOutlines, kBends}) {
        for (const int64_t points : {10000, 100000, 500000})
            b->Args({points, mix, 0});
        b->Args({500000, mix, 1});
    }
}

BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMicrosecond)->UseManualTime()->Apply(CopySizes);
BENCHMARK(BM_PrepareWorkPage)->Unit(benchmark::kMicrosecond)->UseManualTime()->Apply(Sizes);
BENCHMARK(BM_RatioToFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->Apply(Sizes);
BENCHMARK(BM_FlatPerPoint)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(kOutlines)->Arg(kBends);

} // namespace

BENCHMARK_MAIN();
