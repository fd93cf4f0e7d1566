// The saved queue's bytes, as the writer makes them at every save (every change of the list, and
// every two seconds while a page is cut): the entries with their geometry already made, laid out
// one after another, and the checksum over all of it. Against a floor measured in the same run: a
// plain copy of as many bytes. The queue holds the machine's largest page (524,286 points) and 20
// pages of 1,000; reading it back, checksum and all, is measured beside it.
#include "job/QueueFile.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vantrel;

constexpr int kLargePoints = 524286;
constexpr int kSmallPages = 20;
constexpr int kSmallPoints = 1000;

COnePage PageOf(int points, int curveLength)
{
    COnePage page;
    page.m_strName = "marker.plt";
    for (int i = 0; i < points; i += curveLength) {
        CCurve& curve = page.m_Curves.emplace_back();
        curve.m_nKind = kKindFullCut;
        for (int k = 0; k < curveLength && i + k < points; ++k)
            curve.m_pPoints.push_back({(i + k) % 60000, (i + k) / 60000 * 40 + k % 2});
    }
    page.CalcBoundingBox();
    return page;
}

// The entries as the queue keeps them, the large page being worked with a stop point.
std::vector<QueueEntry> Entries()
{
    std::vector<QueueEntry> entries;
    COnePage large = PageOf(kLargePoints, 200);
    large.m_queue.mark = {PageOutcome::Working, 0, {}};
    large.m_queue.stop = StopPoint{.place = {1000, {5, 5}}, .points = kLargePoints, .permille = 2};
    entries.push_back(EntryOf(large));
    for (int i = 0; i < kSmallPages; ++i)
        entries.push_back(EntryOf(PageOf(kSmallPoints, 50)));
    return entries;
}

void BM_WriteQueue(benchmark::State& state)
{
    const std::vector<QueueEntry> entries = Entries();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string written = WriteQueue(entries, {});
        bytes = written.size();
        benchmark::DoNotOptimize(written.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_WriteQueue)->Unit(benchmark::kMillisecond);

// The floor: as many bytes copied into a new string.
void BM_CopyFloor(benchmark::State& state)
{
    const std::string source = WriteQueue(Entries(), {});
    for (auto _ : state) {
        std::string copy(source.size(), '\0');
        std::memcpy(copy.data(), source.data(), source.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMillisecond);

void BM_ReadQueue(benchmark::State& state)
{
    const std::string written = WriteQueue(Entries(), {});
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(written.data()), written.size());
    for (auto _ : state) {
        SavedQueue queue;
        const QueueReadResult read = ReadQueue(bytes, queue);
        benchmark::DoNotOptimize(read.ok);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written.size()));
}
BENCHMARK(BM_ReadQueue)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
