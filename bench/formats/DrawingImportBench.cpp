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
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPieces = 1000;
constexpr int kVerticesPerPiece = 100; // 100,000 vertices in all
// DXF to HP-GL, fastest to fastest. Measured about 40: libdxflib spends about a microsecond on each
// of the 200,000 groups (two line buffers allocated per group, a map of values per entity), where
// the HP-GL reader takes a few nanoseconds a byte. The limit catches a reader slower than that.
constexpr double kAllowedRatio = 60.0;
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

double TimeRead(const std::string& path)
{
    const auto start = std::chrono::steady_clock::now();
    const vantrel::ImportedPages read = vantrel::ReadPlotFile(path, TheFiles().Settings());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    size_t points = 0;
    for (const auto& page : read.pages)
        for (const auto& curve : page.m_Curves)
            points += curve.m_pPoints.size();
    if (read.result != vantrel::kImportLoaded || points != static_cast<size_t>(kPieces) * (kVerticesPerPiece + 1))
        std::abort();
    return seconds;
}

void Read(benchmark::State& state, const char* name)
{
    const std::string path = TheFiles().Path(name);
    for (auto _ : state)
        state.SetIterationTime(TimeRead(path));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}

void BM_ReadHpgl(benchmark::State& state) { Read(state, "marker.plt"); }
void BM_ReadDxf(benchmark::State& state) { Read(state, "marker.dxf"); }
void BM_ReadSvg(benchmark::State& state) { Read(state, "marker.svg"); }

// The fastest of several reads of each, taken in turns so that all meet the same load.
void BM_DxfToHpglRatio(benchmark::State& state)
{
    constexpr int kRounds = 7;
    double hpgl = 1e9, dxf = 1e9, svg = 1e9;
    for (auto _ : state) {
        for (int i = 0; i < kRounds; ++i) {
            hpgl = std::min(hpgl, TimeRead(TheFiles().Path("marker.plt")));
            dxf = std::min(dxf, TimeRead(TheFiles().Path("marker.dxf")));
            svg = std::min(svg, TimeRead(TheFiles().Path("marker.svg")));
        }
    }
    state.counters["hpgl_ms"] = hpgl * 1e3;
    state.counters["dxf_ms"] = dxf * 1e3;
    state.counters["svg_ms"] = svg * 1e3;
    state.counters["dxf_x_hpgl"] = dxf / hpgl;
    state.counters["svg_x_hpgl"] = svg / hpgl;
    if (dxf / hpgl > kAllowedRatio)
        state.SkipWithError(("the DXF read took " + std::to_string(dxf / hpgl) + " times the HP-GL read").c_str());
}

BENCHMARK(BM_ReadHpgl)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ReadDxf)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ReadSvg)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DxfToHpglRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
