// Importing a plot file of 300 labels of 50 characters, Latin and Chinese mixed, against
// importing the strokes those labels became: the labels are imported, exported as plain HP-GL,
// and that drawing is imported again. The export is far above the reader's 8,000,000-byte limit,
// so it is cut between curves into files under the limit, each imported into a document of its
// own (one document would prepare its earlier pages again at every import).
#include "PlotGenerators.h"
#include "hpgl/HpglFile.h"
#include "hpgl/StrokeFontRenderer.h"
#include "doc/VantrelDoc.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kAllowedRatio = 3.0;
// As many labels as an import of their file may draw with room to spare (its memory bound).
constexpr int kLabels = 300;

void WriteFile(const fs::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Cuts plain HP-GL before a "PU" into pieces under the reader's size limit.
std::vector<std::string> CutBetweenCurves(const std::string& plot)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (plot.size() - start > vantrel::kHpglMaxFileSize) {
        const std::size_t cut = plot.rfind("PU", start + vantrel::kHpglMaxFileSize);
        if (cut == std::string::npos || cut <= start)
            std::abort();
        pieces.push_back(plot.substr(start, cut - start));
        start = cut;
    }
    pieces.push_back(plot.substr(start));
    return pieces;
}

std::size_t CountPoints(const std::vector<vantrel::COnePage>& pages)
{
    std::size_t points = 0;
    for (const vantrel::COnePage& page : pages)
        for (const vantrel::CCurve& curve : page.m_Curves)
            points += curve.m_pPoints.size();
    return points;
}

class LabelFiles {
public:
    LabelFiles()
    {
        std::string pattern = (fs::temp_directory_path() / "vantrel-label-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_dir = pattern;
        vantrel::CSetDisp display;
        vantrel::SetDefaults(m_settings, display);
        m_settings.MakePathsIn(m_dir.string());
        m_settings.WriteFontFiles();

        m_labels = (m_dir / "labels.plt").string();
        WriteFile(m_labels, vantrel::test::MakeLabelPlot(kLabels));
        vantrel::CVantrelDoc doc(m_settings);
        if (doc.ImportPltFile(m_labels) != vantrel::kHpglLoaded)
            std::abort();
        m_labelPoints = CountPoints(doc.Pages());
        const fs::path exported = m_dir / "strokes.plt";
        if (!doc.ExportPlt(exported.string()).ok())
            std::abort();
        m_exportedBytes = fs::file_size(exported);
        const std::vector<std::string> pieces = CutBetweenCurves(ReadFile(exported));
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            m_strokes.push_back((m_dir / ("strokes-" + std::to_string(i) + ".plt")).string());
            WriteFile(m_strokes.back(), pieces[i]);
        }
    }
    ~LabelFiles() { fs::remove_all(m_dir); }

    const vantrel::CSettings& Settings() const { return m_settings; }
    const std::string& Labels() const { return m_labels; }
    const std::vector<std::string>& Strokes() const { return m_strokes; }
    std::size_t LabelPoints() const { return m_labelPoints; }
    std::uintmax_t ExportedBytes() const { return m_exportedBytes; }

private:
    fs::path m_dir;
    vantrel::CSettings m_settings;
    std::string m_labels;
    std::vector<std::string> m_strokes;
    std::size_t m_labelPoints = 0;
    std::uintmax_t m_exportedBytes = 0;
};

const LabelFiles& Files()
{
    static const LabelFiles files;
    return files;
}

struct Imported {
    double seconds = 0;
    std::size_t points = 0;
};

// Each file into a fresh document; freeing the documents is not counted.
Imported TimeImports(const std::vector<std::string>& paths)
{
    std::deque<vantrel::CVantrelDoc> docs;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& path : paths)
        if (docs.emplace_back(Files().Settings()).ImportPltFile(path) != vantrel::kHpglLoaded)
            std::abort();
    Imported result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const vantrel::CVantrelDoc& doc : docs)
        result.points += CountPoints(doc.Pages());
    return result;
}

void BM_ImportLabels(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(TimeImports({Files().Labels()}).seconds);
    state.counters["points"] = static_cast<double>(Files().LabelPoints());
}

void BM_ImportTheirStrokes(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(TimeImports(Files().Strokes()).seconds);
    state.counters["files"] = static_cast<double>(Files().Strokes().size());
    state.counters["MB"] = static_cast<double>(Files().ExportedBytes()) / 1e6;
}

// Reading both built-in fonts, which every import does before it reads the plot file.
void BM_LoadFontIndexes(benchmark::State& state)
{
    vantrel::StrokeFontRenderer renderer(Files().Settings().FontEnPath, Files().Settings().FontHzPath);
    for (auto _ : state)
        if (!renderer.LoadFontIndexes().ok())
            std::abort();
}

// The fastest label import against the fastest import of its strokes, taken in turns so that
// both meet the same load on the machine.
void BM_LabelsToStrokesRatio(benchmark::State& state)
{
    constexpr int kRounds = 7;
    double labels = 1e9;
    double strokes = 1e9;
    for (auto _ : state) {
        for (int i = 0; i < kRounds; ++i) {
            const Imported fromStrokes = TimeImports(Files().Strokes());
            if (fromStrokes.points != Files().LabelPoints())
                state.SkipWithError("the strokes imported again differ from the labels' strokes");
            strokes = std::min(strokes, fromStrokes.seconds);
            labels = std::min(labels, TimeImports({Files().Labels()}).seconds);
        }
    }
    state.counters["labels_ms"] = labels * 1e3;
    state.counters["strokes_ms"] = strokes * 1e3;
    state.counters["x_strokes"] = labels / strokes;
    if (labels / strokes > kAllowedRatio)
        state.SkipWithError(("the label import took " + std::to_string(labels * 1e3) + " ms, "
                             + std::to_string(labels / strokes) + " times the "
                             + std::to_string(strokes * 1e3) + " ms of importing its strokes")
                                .c_str());
}

BENCHMARK(BM_ImportLabels)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ImportTheirStrokes)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LoadFontIndexes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LabelsToStrokesRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
