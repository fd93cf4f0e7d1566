// The production record's two costs: recording one page into a record that already holds
// 100,000, which must stay far below a page's own seconds on the machine (limit 1 ms), and
// printing all 100,000 as vantrel-cli log does, as JSON and as the table (limit 100 ms each).
// The thread's CPU time (the machine is shared with builds), the fastest of the repetitions; a
// case above its limit is reported as an error. The record's commit does not wait for the disk
// (WAL with synchronous=NORMAL), so its CPU time is its time.
#include "record/JsonWriter.h"
#include "record/ProductionRecord.h"
#include "record/RecordText.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace vantrel;

constexpr int kRecordedPages = 100000;
constexpr double kRecordLimitMs = 1.0;
constexpr double kLogLimitMs = 100.0;

// The run's own folder, removed at the end.
struct BenchFolder {
    BenchFolder() : path(std::filesystem::temp_directory_path() / ("vantrel-record-bench-" + std::to_string(getpid())))
    {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~BenchFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

// A record of 100,000 pages over about 70 days, made once per run.
const std::string& RecordPath()
{
    static const BenchFolder bench;
    static const std::string path = [] {
        const std::filesystem::path& folder = bench.path;
        const std::string file = (folder / "vantrel.db").string();
        ProductionRecord record;
        if (!record.Open(file, ProductionRecord::Mode::ReadWrite).ok())
            return std::string();
        record.Close();
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        const std::string fill =
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(kRecordedPages) +
            ") INSERT INTO pages(file, file_path, file_hash, page_index, page_name, copies_left, started_ms, ended_ms,"
            " result, code, text, records, blocks, pen_m, half_m, full_m, travel_m, link, estimated_s, source)"
            " SELECT 'pattern-' || (i / 7) || '.plt', '/home/cut/plot/.claimed/pattern-' || (i / 7) || '.plt',"
            " hex(randomblob(32)), i % 7 + 1, 'pattern-' || (i / 7) || '.plt', 0, 1700000000000 + i * 60000,"
            " 1700000000000 + i * 60000 + 45000, CASE WHEN i % 50 = 0 THEN 'failed' ELSE 'done' END,"
            " CASE WHEN i % 50 = 0 THEN -2 ELSE 6 END, '', 4000 + i % 900, 16 + i % 4, 1.25, 0.5, 6.75, 3.5,"
            " '192.168.1.219:5737', 44.0, '' FROM n";
        sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return file;
    }();
    return path;
}

PageRecord Page()
{
    PageRecord page;
    page.file = page.pageName = "pattern.plt";
    page.filePath = "/home/cut/plot/.claimed/pattern.plt";
    page.fileHash = std::string(64, 'c');
    page.pageIndex = 1;
    page.startedMs = 1'800'000'000'000;
    page.endedMs = page.startedMs + 45'000;
    page.records = 4096;
    page.blocks = 16;
    page.metres = {1.25, 0.5, 6.75, 3.5};
    page.link = "192.168.1.219:5737";
    page.estimatedSeconds = 44.0;
    return page;
}

// The thread's own CPU time, so that other programs on the shared machine do not count.
double ThreadMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

void Verdict(benchmark::State& state, double fastestMs, double limitMs)
{
    state.counters["fastest_ms"] = fastestMs;
    state.counters["limit_ms"] = limitMs;
    if (fastestMs > limitMs)
        state.SkipWithError(("above the limit: " + std::to_string(fastestMs) + " ms").c_str());
}

// One page: the insert and the knife-life update in one committed transaction.
void BM_RecordPage(benchmark::State& state)
{
    ProductionRecord record;
    if (RecordPath().empty() || !record.Open(RecordPath(), ProductionRecord::Mode::ReadWrite).ok()) {
        state.SkipWithError("no record");
        return;
    }
    double fastest = 1e9;
    for (auto _ : state) {
        PageRecord page = Page();
        const double start = ThreadMs();
        const bool ok = record.Add(page).ok();
        fastest = std::min(fastest, ThreadMs() - start);
        if (!ok)
            state.SkipWithError("not recorded");
    }
    Verdict(state, fastest, kRecordLimitMs);
}

// vantrel-cli log: open, read every page and format it (the blocks are counted, not printed).
void BM_LogAllPages(benchmark::State& state)
{
    const bool json = state.range(0) != 0;
    double fastest = 1e9;
    size_t bytes = 0;
    for (auto _ : state) {
        const double start = ThreadMs();
        ProductionRecord record;
        if (!record.Open(RecordPath(), ProductionRecord::Mode::ReadOnly).ok()) {
            state.SkipWithError("no record");
            return;
        }
        size_t out = 0;
        const bool read = WriteLog(record, {}, json, RecordPath(), [&out](std::string_view block) {
            out += block.size();
            benchmark::DoNotOptimize(block.data());
        }).ok();
        fastest = std::min(fastest, ThreadMs() - start);
        bytes = out;
        if (!read)
            state.SkipWithError("not read");
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    Verdict(state, fastest, kLogLimitMs);
}

// The floor of log: the same rows read, nothing formatted.
void BM_ReadAllPages(benchmark::State& state)
{
    double fastest = 1e9;
    for (auto _ : state) {
        const double start = ThreadMs();
        ProductionRecord record;
        int64_t pages = 0;
        if (!record.Open(RecordPath(), ProductionRecord::Mode::ReadOnly).ok() ||
            !record.Query({}, [&pages](const PageRecord&) { return ++pages > 0; }).ok()) {
            state.SkipWithError("not read");
            return;
        }
        benchmark::DoNotOptimize(pages);
        fastest = std::min(fastest, ThreadMs() - start);
    }
    state.counters["fastest_ms"] = fastest;
}

BENCHMARK(BM_ReadAllPages)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordPage)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogAllPages)->Arg(1)->Arg(0)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
