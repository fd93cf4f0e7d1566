// A DXF marker of 100,000 vertices against an HP-GL file of the same points, both read through the
// import door into pages; an SVG of the same points beside them. The ratio of the fastest DXF
// read to the fastest HP-GL read is the figure to watch.
#include "doc/ImportDoor.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPieces = 1000;
constexpr int kVerticesPerPiece = 100; // 100,000 vertices in all
// DXF to HP-GL in CPU time, fastest to fastest. Measured 2.7 to 3.0: the reader reads the groups of
// LINE, LWPOLYLINE and VERTEX itself, a few nanoseconds each, and leaves only the other entities to
// libdxflib, which takes half a microsecond a group. The limit catches a reader slower than that.
constexpr double kAllowedRatio = 5.0;
constexpr int kUnitsPerMm = 40;

// A marker: pattern pieces as closed outlines, each a wobbly ring of points in whole plotter
// units (so that the three files hold exactly the same points), laid out on a 20 by 50 grid.
std::vector<std::vector<std::pair<int, int>>> Pieces()
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> wobble(-200, 200);
    std::vector<std::vector<std::pair<int, int>>> pieces;
    for (int p = 0; p < kPieces; ++p) {
        const int cx = (p % 50) * 12000 + 6000, cy = (p / 50) * 12000 + 6000;
        auto& piece = pieces.emplace_back();
        for (int v = 0; v < kVerticesPerPiece; ++v) {
            const double a = 6.283185307179586 * v / kVerticesPerPiece;
            const int r = 4000 + wobble(random);
            piece.emplace_back(cx + static_cast<int>(r * std::cos(a)), cy + static_cast<int>(r * std::sin(a)));
        }
    }
    return pieces;
}

std::string Mm(int units)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(units) / kUnitsPerMm);
    return text;
}

std::string MakeDxf()
{
    std::string dxf = "  0\nSECTION\n  2\nHEADER\n  9\n$INSUNITS\n 70\n4\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
    for (const auto& piece : Pieces()) {
        dxf += "  0\nLWPOLYLINE\n  8\n1\n 90\n" + std::to_string(piece.size()) + "\n 70\n1\n";
        for (const auto& [x, y] : piece)
            dxf += " 10\n" + Mm(x) + "\n 20\n" + Mm(y) + "\n";
    }
    return dxf + "  0\nENDSEC\n  0\nEOF\n";
}

std::string MakeHpgl()
{
    std::string plt = "IN;SP4;";
    for (const auto& piece : Pieces()) {
        plt += "PU" + std::to_string(piece[0].first) + "," + std::to_string(piece[0].second) + ";PD";
        for (size_t i = 1; i <= piece.size(); ++i) {
            const auto& [x, y] = piece[i % piece.size()];
            plt += std::to_string(x) + "," + std::to_string(y) + (i < piece.size() ? "," : ";");
        }
    }
    return plt + "PU;";
}

std::string MakeSvg()
{
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"15000mm\" height=\"6000mm\" viewBox=\"0 0 600000 240000\">";
    for (const auto& piece : Pieces()) {
        svg += "<path stroke=\"red\" fill=\"none\" d=\"M";
        for (const auto& [x, y] : piece)
            svg += " " + std::to_string(x) + " " + std::to_string(y);
        svg += " Z\"/>";
    }
    return svg + "</svg>";
}

class Files {
public:
    Files()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_dir = pattern;
        Write("marker.dxf", MakeDxf());
        Write("marker.plt", MakeHpgl());
        Write("marker.svg", MakeSvg());
        vantrel::SetDefaults(m_settings, m_display);
        m_settings.MakePathsIn(m_dir.string());
        m_settings.WriteFontFiles();
    }
    ~Files() { std::filesystem::remove_all(m_dir); }
    std::string Path(const char* name) const { return (m_dir / name).string(); }
    const vantrel::CSettings& Settings() const { return m_settings; }

private:
    void Write(const char* name, const std::string& bytes)
    {
        std::ofstream((m_dir / name).string(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::path m_dir;
    vantrel::CSettings m_settings;
    vantrel::CSetDisp m_display;
};

const Files& TheFiles()
{
    static const Files files;
    return files;
}

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct ReadTime {
    double wall = 0, cpu = 0; // seconds
};

ReadTime TimeRead(const std::string& path)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    const vantrel::ImportedPages read = vantrel::ReadPlotFile(path, TheFiles().Settings());
    const ReadTime time{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                        ThreadCpuSeconds() - cpuStart};
    size_t points = 0;
    for (const auto& page : read.pages)
        for (const auto& curve : page.m_Curves)
            points += curve.m_pPoints.size();
    if (read.result != vantrel::kImportLoaded || points != static_cast<size_t>(kPieces) * (kVerticesPerPiece + 1))
        std::abort();
    return time;
}

void Read(benchmark::State& state, const char* name)
{
    const std::string path = TheFiles().Path(name);
    for (auto _ : state)
        state.SetIterationTime(TimeRead(path).wall);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}

void BM_ReadHpgl(benchmark::State& state) { Read(state, "marker.plt"); }
void BM_ReadDxf(benchmark::State& state) { Read(state, "marker.dxf"); }
void BM_ReadSvg(benchmark::State& state) { Read(state, "marker.svg"); }

// The fastest of several reads of each, taken in turns so that all meet the same load; wall time
// and the reading thread's CPU time, which a loaded machine disturbs less.
void BM_DxfToHpglRatio(benchmark::State& state)
{
    constexpr int kRounds = 7;
    ReadTime hpgl{1e9, 1e9}, dxf{1e9, 1e9}, svg{1e9, 1e9};
    const auto keepFastest = [](ReadTime& best, const char* name) {
        const ReadTime t = TimeRead(TheFiles().Path(name));
        best = {std::min(best.wall, t.wall), std::min(best.cpu, t.cpu)};
    };
    for (auto _ : state) {
        for (int i = 0; i < kRounds; ++i) {
            keepFastest(hpgl, "marker.plt");
            keepFastest(dxf, "marker.dxf");
            keepFastest(svg, "marker.svg");
        }
    }
    state.counters["hpgl_ms"] = hpgl.wall * 1e3;
    state.counters["dxf_ms"] = dxf.wall * 1e3;
    state.counters["svg_ms"] = svg.wall * 1e3;
    state.counters["hpgl_cpu_ms"] = hpgl.cpu * 1e3;
    state.counters["dxf_cpu_ms"] = dxf.cpu * 1e3;
    state.counters["svg_cpu_ms"] = svg.cpu * 1e3;
    state.counters["dxf_x_hpgl"] = dxf.wall / hpgl.wall;
    state.counters["svg_x_hpgl"] = svg.wall / hpgl.wall;
    state.counters["dxf_x_hpgl_cpu"] = dxf.cpu / hpgl.cpu;
    state.counters["svg_x_hpgl_cpu"] = svg.cpu / hpgl.cpu;
    if (dxf.cpu / hpgl.cpu > kAllowedRatio)
        state.SkipWithError(("the DXF read took " + std::to_string(dxf.cpu / hpgl.cpu) + " times the CPU time of the HP-GL read").c_str());
}

BENCHMARK(BM_ReadHpgl)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ReadDxf)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ReadSvg)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DxfToHpglRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
