// Claims in a busy room: four stations claiming at once, each claim followed by the page's end as
// a station's loop has it, on a server of the benchmark's own that commits to the disk as a
// room's server does. The room holds 20,000 pages of 20 KB each behind 50 that fit no station's
// table. Reported: the claims a second the four reach together, and the claim's latency (median,
// 95th percentile, worst) over every claim of the run; a 95th percentile above 100 ms is an error.
// Wall time, since a claim's time is mostly the server's and the round trips to it.
#include "PostgresServer.h"
#include "room/RoomDatabase.h"
#include "room/RoomIntake.h"
#include "room/RoomStation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vantrel;
using Clock = std::chrono::steady_clock;

constexpr int kStations = 4;
constexpr int kQueuedPages = 20000;
constexpr int kPagesPerFile = 100;
constexpr int kTooWidePages = 50;
constexpr int kClaimsPerStation = 500;
constexpr size_t kGeometryBytes = 20000;
constexpr double kP95LimitMs = 100.0;
constexpr int32_t kTable = 16000;

struct Room {
    test::PostgresServer server{test::PostgresServer::Commits::Durable};
    std::string conninfo;
    bool ready = false;
};

Room& TheRoom()
{
    static Room room;
    static const bool filled = [] {
        if (!room.server.Error().empty())
            return false;
        room.conninfo = room.server.NewRoomDatabase().conninfo;
        RoomDatabase db;
        if (!db.Open(room.conninfo).ok())
            return false;
        const auto add = [&](int file, int count, int32_t width) {
            std::vector<RoomPageIn> pages;
            for (int i = 1; i <= count; ++i)
                pages.push_back({i, "page", std::string(kGeometryBytes, 'g'), width, 8000, 0, 1});
            int64_t id = 0;
            bool added = false;
            return AddRoomFile(db, {"file " + std::to_string(file), "pattern.plt", "/drops", std::string(4096, 'b')},
                               pages, 0, id, added)
                .ok();
        };
        bool ok = add(0, kTooWidePages, kTable + 1);
        for (int file = 1; ok && file <= kQueuedPages / kPagesPerFile; ++file)
            ok = add(file, kPagesPerFile, 12000);
        return ok;
    }();
    room.ready = filled;
    return room;
}

double Ms(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

double Percentile(std::vector<double>& values, double fraction)
{
    if (values.empty())
        return 0.0;
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

void BM_FourStationsClaiming(benchmark::State& state)
{
    Room& room = TheRoom();
    if (!room.ready) {
        state.SkipWithError("no room");
        return;
    }
    std::vector<double> latencies;
    std::mutex latenciesLock;
    int64_t claims = 0;
    double seconds = 0.0;
    int run = 0;
    for (auto _ : state) {
        ++run;
        std::vector<std::thread> stations;
        std::atomic<int> failures{0};
        std::atomic<int64_t> claimed{0};
        const auto begun = Clock::now();
        for (int s = 0; s < kStations; ++s)
            stations.emplace_back([&, s] {
                RoomDatabase db;
                RoomStation station(db, {"station " + std::to_string(s) + "/" + std::to_string(run), kTable, kTable});
                if (!db.Open(room.conninfo).ok() || !station.Join().ok()) {
                    ++failures;
                    return;
                }
                std::vector<double> mine;
                for (int i = 0; i < kClaimsPerStation; ++i) {
                    std::optional<RoomClaim> claim;
                    const auto asked = Clock::now();
                    const bool ok = station.Claim(claim).ok();
                    mine.push_back(Ms(Clock::now() - asked));
                    if (!ok || !claim || !station.Done(*claim).ok()) {
                        ++failures;
                        return;
                    }
                    ++claimed;
                }
                std::lock_guard lock(latenciesLock);
                latencies.insert(latencies.end(), mine.begin(), mine.end());
            });
        for (std::thread& station : stations)
            station.join();
        seconds += std::chrono::duration<double>(Clock::now() - begun).count();
        claims += claimed;
        if (failures > 0)
            state.SkipWithError("a claim failed");
    }
    const double p95 = Percentile(latencies, 0.95);
    state.counters["claims_per_s"] = seconds > 0 ? static_cast<double>(claims) / seconds : 0.0;
    state.counters["p50_ms"] = Percentile(latencies, 0.50);
    state.counters["p95_ms"] = p95;
    state.counters["max_ms"] = latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end());
    state.counters["limit_ms"] = kP95LimitMs;
    if (p95 > kP95LimitMs)
        state.SkipWithError(("p95 above the limit: " + std::to_string(p95) + " ms").c_str());
}

BENCHMARK(BM_FourStationsClaiming)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
