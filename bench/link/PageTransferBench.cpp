// A page of 256 blocks sent to the simulated machine over TCP with the protocol's own pauses:
// 80 ms after each block announcement and after the end mark, 1 ms after each acknowledged
// quarter. The time beyond those fixed waits must stay under 5% of the whole. The same waits
// slept alone, in the same run, show how much of that is the sleeping itself. The two figures the
// time estimate takes from it (job/TimeEstimate.h): what one exchange costs (the time beyond the
// sleeps, over the exchanges made) and what a pause sleeps beyond its length.
#include "Machine.h"
#include "TcpServer.h"
#include "link/CMyCommu.h"
#include "link/CMyEth.h"
#include "link/LinkState.h"
#include "link/PageTransfer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace vantrel;
using Clock = std::chrono::steady_clock;

constexpr int kBlocks = 256;
constexpr double kAllowedShare = 0.05;
constexpr int32_t kLoopbackIp = 127 | (1 << 24);
constexpr int kQuarters = kBlocks * kBlockSize / kQuarterSize;
// Each block's announcement and quarters, the end mark and the page header.
constexpr int kExchanges = kBlocks + kQuarters + 2;
constexpr int kPauses = kBlocks + 1 + kQuarters;
constexpr double kMsPerSecond = 1000.0;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

std::chrono::duration<double> FixedWaits()
{
    return kBlockAnnouncePause * (kBlocks + 1) + kQuarterPause * kQuarters;
}

// Makes the same sleeps as FixedWaits counts, one by one, because sleep_for may return late but
// not early and the lateness adds up over more than a thousand calls. A change to the pauses
// counted there has to be made here too.
double SleepFloor()
{
    const auto start = Clock::now();
    for (int b = 0; b < kBlocks; ++b) {
        std::this_thread::sleep_for(kBlockAnnouncePause);
        for (int q = 0; q < kBlockSize / kQuarterSize; ++q)
            std::this_thread::sleep_for(kQuarterPause);
    }
    std::this_thread::sleep_for(kBlockAnnouncePause);
    return Seconds(Clock::now() - start);
}

std::vector<PlotPoint> Page()
{
    std::vector<PlotPoint> points;
    // Fills every block to its last record, so that the page takes exactly the kBlocks that the
    // waits are computed from.
    for (int k = 0; k < kBlocks * kRecordsPerBlock; ++k)
        points.push_back({(k * 37) % 100000, (k * 53) % 60000, k % 50 == 0 ? kTagMove : kTagFullCut});
    return points;
}

void BM_PageTransferAgainstItsWaits(benchmark::State& state)
{
    sim::MachineConfig config;
    config.speed = 1000.0;
    config.bootTime = std::chrono::milliseconds(0);
    config.autoConfirm = true;
    std::string error;
    const auto machine = sim::Machine::Start(config, error);
    const auto server = machine ? sim::TcpServer::Start(*machine, "127.0.0.1", 0, error) : nullptr;
    if (!server) {
        state.SkipWithError(error.c_str());
        return;
    }
    machine->WaitForState(mstate::Ready, std::chrono::seconds(10));
    LinkState linkState;
    CMyEth eth(linkState, [] { return kLoopbackIp; }, {.port = server->Port()});
    CMyCommu link(eth);
    PageSender sender(link, linkState);
    const std::atomic<int32_t> firstPageConfirm{0};
    const auto points = Page();
    link.Command(cmd::QueryState);

    double transfer = 0;
    double floor = 0;
    for (auto _ : state) {
        floor = SleepFloor();
        const auto start = Clock::now();
        if (sender.SendPage(points, {40.0, 40.0}, firstPageConfirm) != kPageOk) {
            state.SkipWithError("the page did not go through");
            return;
        }
        transfer = Seconds(Clock::now() - start);
    }
    const double waits = FixedWaits().count();
    const double share = (transfer - waits) / transfer;
    state.counters["transfer_s"] = transfer;
    state.counters["fixed_waits_s"] = waits;
    state.counters["sleep_floor_s"] = floor;
    state.counters["beyond_waits_pct"] = share * 100.0;
    state.counters["beyond_floor_pct"] = (transfer - floor) / transfer * 100.0;
    state.counters["exchange_ms"] = (transfer - floor) / kExchanges * kMsPerSecond;
    state.counters["pause_overshoot_ms"] = (floor - waits) / kPauses * kMsPerSecond;
    if (share >= kAllowedShare)
        state.SkipWithError(("time beyond the fixed waits is " + std::to_string(share * 100.0) + "%").c_str());
}

// Real time, because the thread mostly sleeps and CPU time would leave that out.
BENCHMARK(BM_PageTransferAgainstItsWaits)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
