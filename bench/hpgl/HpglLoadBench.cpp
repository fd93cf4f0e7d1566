// Reading an 8 MB plot file: Load + BuildPages against a floor that only reads the same file in
// the same blocks and touches every byte, measured in the same run; and hp2xx, an established
// HP-GL reader, on the same file for comparison.
#include "BenchPlot.h"
#include "hpgl/HpglFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using vantrel::bench::Plot;

// The reader takes every byte apart and builds every point; the floor only adds the bytes up, at
// the speed of the machine's memory, so the ratio follows the machine: measured 4.9-5.2 times on a
// 15-core EPYC (on 2 of its cores as on all 15) and 11.3-11.7 times on a 2-core virtual machine.
// A third above the highest, the bound holds on both and still fails a reader grown a third slower
// there, three times slower here.
constexpr double kAllowedFloorRatio = 16.0;
constexpr int kFullCutPen = 4; // the settings' defaults
constexpr int kHalfCutPen = 9;

uint64_t ReadAndSum(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::array<unsigned char, vantrel::kHpglBlockSize> block;
    uint64_t sum = 0;
    ssize_t got = 0;
    while ((got = read(fd, block.data(), block.size())) > 0)
        for (ssize_t i = 0; i < got; ++i)
            sum += block[static_cast<std::size_t>(i)];
    close(fd);
    return sum;
}

double TimeFloor(const std::string& path)
{
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ReadAndSum(path));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReadFloor(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadAndSum(Plot().Path()));
    const auto size = static_cast<int64_t>(std::filesystem::file_size(Plot().Path()));
    state.SetBytesProcessed(state.iterations() * size);
}

// Load and BuildPages on a fresh reader; freeing the records and pages afterwards is not counted.
double TimeLoadAndBuild(const std::string& path)
{
    vantrel::CHpglFile file;
    std::vector<vantrel::COnePage> pages;
    const auto start = std::chrono::steady_clock::now();
    file.SetPath(path);
    if (file.Load() != vantrel::kHpglLoaded)
        std::abort();
    file.BuildPages(pages, kFullCutPen, kHalfCutPen);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_LoadAndBuildPages(benchmark::State& state)
{
    const std::string& path = Plot().Path();
    for (auto _ : state)
        state.SetIterationTime(TimeLoadAndBuild(path));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}

// The fastest Load+BuildPages against the fastest floor, the two taken in turns so that both
// meet the same load on the machine.
void BM_RatioToFloor(benchmark::State& state)
{
    const std::string& path = Plot().Path();
    constexpr int kRounds = 15;
    double load = 1e9;
    double floor = 1e9;
    for (auto _ : state) {
        for (int i = 0; i < kRounds; ++i) {
            floor = std::min(floor, TimeFloor(path));
            load = std::min(load, TimeLoadAndBuild(path));
        }
    }
    state.counters["load_ms"] = load * 1e3;
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["x_floor"] = load / floor;
    if (load / floor > kAllowedFloorRatio)
        state.SkipWithError(("Load+BuildPages took " + std::to_string(load * 1e3) + " ms, "
                             + std::to_string(load / floor) + " times the floor of "
                             + std::to_string(floor * 1e3) + " ms")
                                .c_str());
}

// hp2xx's CPU time (user and system) as the iteration time.
void BM_Hp2xx(benchmark::State& state)
{
    const std::string& path = Plot().Path();
    for (auto _ : state) {
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execlp("hp2xx", "hp2xx", "-q", "-m", "hpgl", "-f", "/dev/null", path.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage {};
        wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) {
            state.SkipWithError("hp2xx did not run (apt-get install hp2xx)");
            break;
        }
        const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                           + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
        state.SetIterationTime(cpu);
    }
}

BENCHMARK(BM_ReadFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndBuildPages)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_RatioToFloor)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Hp2xx)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
