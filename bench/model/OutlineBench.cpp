// FindOutlines on 3000 concentric circles of 1217 points each (3.65 million points, as a DXF of
// 3000 circles flattens), innermost first and outermost first: every circle lies inside every
// larger one, so the nesting tests are as many as the pairs.
#include "model/Page.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace {

using namespace vantrel;

constexpr int kCircles = 3000;
constexpr int kPointsPerCircle = 1217;
constexpr double kGapUnits = 40; // 1 mm between neighbouring circles

COnePage NestedCircles(bool innermostFirst)
{
    COnePage page;
    for (int i = 0; i < kCircles; ++i) {
        const double radius = kGapUnits * (innermostFirst ? i + 1 : kCircles - i);
        CCurve& c = page.m_Curves.emplace_back();
        c.m_nKind = kKindHalfCut;
        for (int k = 0; k < kPointsPerCircle; ++k) {
            const double a = 2 * std::numbers::pi * k / (kPointsPerCircle - 1);
            c.m_pPoints.push_back({static_cast<int32_t>(std::lround(radius * std::cos(a))),
                                   static_cast<int32_t>(std::lround(radius * std::sin(a)))});
        }
    }
    return page;
}

void BM_FindOutlinesNestedCircles(benchmark::State& state)
{
    const COnePage source = NestedCircles(state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        COnePage page = source;
        state.ResumeTiming();
        page.FindOutlines();
        benchmark::DoNotOptimize(page.m_Curves.front().m_nKind);
    }
    state.SetLabel(state.range(0) != 0 ? "innermost first" : "outermost first");
}

} // namespace

BENCHMARK(BM_FindOutlinesNestedCircles)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
