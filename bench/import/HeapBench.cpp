// The import of the 8 MB plot file, each in a process of its own as a program's first import is:
// with the heap prepared for huge pages as the programs prepare it at their start
// (base/HugePageHeap.h), and on the heap as the C library leaves it. The CPU time (user and
// system) of each, the fastest of rounds taken in turns so that both meet the same load, and their
// ratio. The programs prepare the heap only because it makes the import cheaper, so the ratio
// must stay below 1; measured 0.81-0.87 on a 15-core EPYC, on 2 of its cores and on all 15 alike.
#include "BenchPlot.h"
#include "base/HugePageHeap.h"
#include "doc/VantrelDoc.h"
#include "hpgl/HpglFile.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kRounds = 15;

// The CPU seconds of a child that imports the file, or a negative number when it failed.
double ImportCpuSeconds(const std::string& path, bool prepareHeap)
{
    const pid_t child = fork();
    if (child == 0) {
        if (prepareHeap && !vantrel::PrepareHugePageHeap(vantrel::kImportHeapBytes))
            _exit(2);
        vantrel::CSettings settings;
        vantrel::CSetDisp display;
        vantrel::SetDefaults(settings, display);
        _exit(vantrel::ImportPages(path, settings).result == vantrel::kImportLoaded ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void BM_PreparedHeapToPlain(benchmark::State& state)
{
    const std::string& path = vantrel::bench::Plot().Path();
    double prepared = 1e9;
    double plain = 1e9;
    for (auto _ : state)
        for (int i = 0; i < kRounds; ++i) {
            const double withHeap = ImportCpuSeconds(path, true);
            const double without = ImportCpuSeconds(path, false);
            if (withHeap < 0 || without < 0) {
                state.SkipWithError("the import, or the heap's preparation, failed");
                return;
            }
            prepared = std::min(prepared, withHeap);
            plain = std::min(plain, without);
        }
    state.counters["prepared_ms"] = prepared * 1e3;
    state.counters["plain_ms"] = plain * 1e3;
    state.counters["x_plain"] = prepared / plain;
    if (prepared >= plain)
        state.SkipWithError(("the prepared heap made the import no cheaper: " + std::to_string(prepared * 1e3) +
                             " ms against " + std::to_string(plain * 1e3) + " ms")
                                .c_str());
}

BENCHMARK(BM_PreparedHeapToPlain)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
