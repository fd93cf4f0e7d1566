// The guard over the reader's growth: every generated and shared plot file that uses only the
// instructions the reader has always carried out imports into the same pages as before, page for
// page and point for point, except where a label is followed by drawing or another label from
// where it left the pen, which it once left where the label began. The pages the reader built
// before it learnt more are kept as digests in data/reader-reference.txt.
#include "HpglTestSupport.h"
#include "PlotGenerators.h"
#include "TestFiles.h"

#include "hpgl/StrokeFontRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

using namespace vantrel;

namespace {

namespace fs = std::filesystem;

constexpr int kFullCutPen = 4; // the settings' defaults
constexpr int kHalfCutPen = 9;
constexpr int kGeneratedLabels = 300;

// Instructions the reader once skipped and now carries out, and those read with a syntax of
// their own (a comment, an encoded polyline): a file that holds one of them reads differently.
const std::set<std::string> kNewlyRead = {"AA", "AR", "CI", "CO", "CP", "EA", "ER", "EW", "IP",
                                          "PE", "PR", "RA", "RO", "RR", "SC", "WG"};

struct GuardFile {
    std::string name; // as the reference file names it
    std::string bytes;
};

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void AddFolder(std::vector<GuardFile>& files, const std::string& prefix, const fs::path& dir)
{
    if (!fs::is_directory(dir))
        return;
    std::vector<fs::path> paths;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().extension() != ".md")
            paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths)
        files.push_back({prefix + path.filename().string(), ReadBytes(path)});
}

std::vector<GuardFile> GuardFiles()
{
    std::vector<GuardFile> files = {
        {"generated/plot", test::MakePlot(kHpglMaxFileSize)},
        {"generated/labels", test::MakeLabelPlot(kGeneratedLabels)},
        {"data/labels.plt", ReadBytes(VANTREL_LABEL_FILE)},
    };
    AddFolder(files, "testplt/", VANTREL_TEST_PLOT_DIR);
    AddFolder(files, "fuzz/", VANTREL_FUZZ_HPGL_DIR);
    if (!test::SharedDir().empty())
        AddFolder(files, "corpus/", test::SharedDir() / "corpus" / "hpgl");
    return files;
}

// FNV-1a over the load result and every page, curve and point the load built.
class Digest {
public:
    void Add(const void* data, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i) {
            m_hash ^= static_cast<const uint8_t*>(data)[i];
            m_hash *= kPrime;
        }
    }
    void Add(int64_t v) { Add(&v, sizeof v); }
    uint64_t Value() const { return m_hash; }

private:
    static constexpr uint64_t kPrime = 0x100000001b3;
    uint64_t m_hash = 0xcbf29ce484222325;
};

std::string Hex(uint64_t v)
{
    std::ostringstream out;
    out << std::hex << v;
    return out.str();
}

std::string PagesDigest(int result, const std::vector<COnePage>& pages)
{
    Digest digest;
    digest.Add(result);
    digest.Add(static_cast<int64_t>(pages.size()));
    for (const COnePage& page : pages) {
        digest.Add(page.m_strName.data(), page.m_strName.size() + 1);
        digest.Add(page.m_nPageNo);
        digest.Add(static_cast<int64_t>(page.m_Curves.size()));
        for (const CCurve& curve : page.m_Curves) {
            digest.Add(curve.m_nKind);
            digest.Add(static_cast<int64_t>(curve.m_pPoints.size()));
            for (const Point p : curve.m_pPoints) {
                digest.Add(p.x);
                digest.Add(p.y);
            }
        }
    }
    return Hex(digest.Value());
}

// The built-in fonts; with holdPen, a label leaves the pen where it began, as it once did.
class GuardRenderer final : public LabelRenderer {
public:
    explicit GuardRenderer(bool holdPen) : m_holdPen(holdPen) {}

    Result LoadFontIndexes() override { return m_fonts.LoadFontIndexes(); }
    Point LayoutLabel(std::string_view text, Point position, const LabelSettings& settings,
                      HpglRecordList& records) override
    {
        const Point end = m_fonts.LayoutLabel(text, position, settings, records);
        return m_holdPen ? position : end;
    }
    Point MoveByCharacters(Point from, double spaces, double lines, const LabelSettings& settings) override
    {
        return m_fonts.MoveByCharacters(from, spaces, lines, settings);
    }

private:
    StrokeFontRenderer m_fonts{std::string(VANTREL_FONT_DIR) + "/fon_en.bin",
                               std::string(VANTREL_FONT_DIR) + "/fon_hz.bin"};
    bool m_holdPen;
};

std::string ImportDigest(const GuardFile& file, const test::TempDir& dir, bool holdPen)
{
    CHpglFile reader(std::make_unique<GuardRenderer>(holdPen));
    reader.SetPath(dir.Write("guard.plt", file.bytes));
    const int result = reader.Load();
    std::vector<COnePage> pages;
    if (result == kHpglLoaded)
        reader.BuildPages(pages, kFullCutPen, kHalfCutPen);
    return PagesDigest(result, pages);
}

struct Scan {
    bool newlyRead = false; // an instruction that the reader once read differently
    bool labelRun = false;  // a label followed by drawing or a label from where it left the pen
};

// Reads the file's instructions as the tokenizer hands them over (DF and IN restore the label
// terminator, as the reader does), with the little of the plotting state a label run needs.
Scan ScanInstructions(const std::string& bytes)
{
    Scan scan;
    bool penDown = false;
    bool afterLabel = false; // no position set since the last label
    HpglTokenizer tokenizer;
    const auto see = [&](const HpglInstruction& instruction) {
        const std::string mnemonic(instruction.Mnemonic());
        const bool pair = instruction.params.size() >= 2;
        scan.newlyRead = scan.newlyRead || kNewlyRead.contains(mnemonic);
        if (mnemonic == "DF" || mnemonic == "IN")
            tokenizer.ResetTerminator();
        if (mnemonic == "LB") {
            scan.labelRun = scan.labelRun || afterLabel;
            afterLabel = true;
        } else if (mnemonic == "IN") {
            afterLabel = penDown = false;
        } else if (mnemonic == "PU" || mnemonic == "PD" || mnemonic == "PA") {
            penDown = mnemonic == "PA" ? penDown : mnemonic == "PD";
            scan.labelRun = scan.labelRun || (pair && penDown && afterLabel);
            afterLabel = afterLabel && !pair;
        }
    };
    tokenizer.SetInput(bytes.data(), bytes.size());
    while (const HpglInstruction* instruction = tokenizer.Next())
        see(*instruction);
    if (!tokenizer.Rejected())
        if (const HpglInstruction* last = tokenizer.Finish())
            see(*last);
    return scan;
}

std::map<std::string, std::string> Reference()
{
    std::map<std::string, std::string> digests;
    std::ifstream in(VANTREL_READER_REFERENCE);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t space = line.rfind(' ');
        digests[line.substr(0, space)] = line.substr(space + 1);
    }
    return digests;
}

TEST(ReaderGuard, FilesOfTheFirstInstructionsImportAsBefore)
{
    const std::map<std::string, std::string> reference = Reference();
    ASSERT_FALSE(reference.empty()) << VANTREL_READER_REFERENCE;
    const test::TempDir dir;
    int compared = 0;
    int withLabelRuns = 0;
    for (const GuardFile& file : GuardFiles()) {
        const auto it = reference.find(file.name);
        const Scan scan = ScanInstructions(file.bytes);
        if (it == reference.end() || scan.newlyRead)
            continue;
        ++compared;
        // With the pen left where each label began everything is as it was, so the pen's
        // advance is all that can differ, and only where a label run occurs.
        EXPECT_EQ(ImportDigest(file, dir, true), it->second) << file.name;
        if (scan.labelRun)
            ++withLabelRuns;
        else
            EXPECT_EQ(ImportDigest(file, dir, false), it->second) << file.name;
    }
    EXPECT_GT(compared, 200);
    EXPECT_GT(withLabelRuns, 0);
}

} // namespace
