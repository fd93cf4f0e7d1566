// The document's page pipeline: PreparePages and SplitLastPage per point on pages from 10^4 to
// 5·10^5 points (the time per point must stay flat), and the whole import path (Load,
// BuildPages, PreparePages, split) on the 8 MB plot file.
#include "BenchPlot.h"
#include "doc/VantrelDoc.h"
#include "settings/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <memory>

#include <cstdlib>
#include <random>

namespace {

using namespace vantrel;

// Curves of 50 points as an import leaves them before clean-up: mostly gentle turns, some
// straight runs (collinear points to drop) and some repeated points.
COnePage MakePage(int64_t points)
{
    std::mt19937 random(3);
    std::uniform_int_distribution<int> step(1, 400);
    std::uniform_int_distribution<int> what(0, 9);
    COnePage page;
    page.m_strName = "bench.plt";
    int32_t x = 0, y = 0;
    for (int64_t made = 0; made < points;) {
        CCurve& curve = page.m_Curves.emplace_back();
        curve.m_nKind = made % 3 == 0 ? kKindFullCut : kKindPen;
        for (int i = 0; i < 50 && made < points; ++i, ++made) {
            const int w = what(random);
            if (w > 1)
                x += step(random), y += step(random) - 200;
            else if (w == 1)
                x += 100;
            curve.m_pPoints.push_back({x % 2000000, y});
        }
    }
    return page;
}

struct Settings {
    Settings()
    {
        SetDefaults(settings, display);
        if (!settings.MakePaths().ok()) // the stroke fonts beside the benchmark program
            std::abort();
        settings.WriteFontFiles();
    }
    CSettings settings;
    CSetDisp display;
};

void BM_PreparePages(benchmark::State& state)
{
    Settings s;
    s.settings.FindOutline = static_cast<int32_t>(state.range(1));
    const COnePage page = MakePage(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<COnePage> pages{page};
        state.ResumeTiming();
        PreparePageList(pages, s.settings);
        benchmark::DoNotOptimize(pages.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0)); // items: points
}

void BM_SplitLastPage(benchmark::State& state)
{
    Settings s;
    COnePage page = MakePage(state.range(0));
    page.CalcBoundingBox();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<COnePage> pages{page};
        state.ResumeTiming();
        SplitLastPage(pages, 4040); // 101 mm pages
        benchmark::DoNotOptimize(pages.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0)); // items: points
}

void BM_ImportWholePath(benchmark::State& state)
{
    Settings s;
    s.settings.PLTFilePageLen = 1000;
    const std::string& path = bench::Plot().Path();
    for (auto _ : state) {
        auto doc = std::make_unique<CVantrelDoc>(s.settings);
        if (doc->ImportPltFile(path) != kHpglLoaded) {
            state.SkipWithError("the plot file did not load");
            break;
        }
        benchmark::DoNotOptimize(doc->Pages().data());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_PreparePages)->ArgsProduct({{10000, 100000, 500000}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SplitLastPage)->Arg(10000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportWholePath)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
