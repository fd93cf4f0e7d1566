// The guard over the reader's growth: every generated and shared plot file that uses only the
// instructions the reader has always carried out imports into the same pages as before, page for
// page and point for point. The pages the reader built before it learnt more instructions are
// kept as digests in data/reader-reference.txt.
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
        {"generated/labels", test::MakeLabelPlot()},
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

std::string ImportDigest(const GuardFile& file, const test::TempDir& dir)
{
    const std::string fonts = VANTREL_FONT_DIR;
    CHpglFile reader(std::make_unique<StrokeFontRenderer>(fonts + "/fon_en.bin", fonts + "/fon_hz.bin"));
    reader.SetPath(dir.Write("guard.plt", file.bytes));
    const int result = reader.Load();
    std::vector<COnePage> pages;
    if (result == kHpglLoaded)
        reader.BuildPages(pages, kFullCutPen, kHalfCutPen);
    return PagesDigest(result, pages);
}

// Whether the file holds an instruction that the reader once read differently, as the
// tokenizer reads it (DF and IN restore the label terminator, as the reader does).
bool UsesNewlyReadInstructions(const std::string& bytes)
{
    HpglTokenizer tokenizer;
    tokenizer.SetInput(bytes.data(), bytes.size());
    bool newlyRead = false;
    const auto see = [&](const HpglInstruction& instruction) {
        const std::string mnemonic(instruction.Mnemonic());
        newlyRead = newlyRead || kNewlyRead.contains(mnemonic);
        if (mnemonic == "DF" || mnemonic == "IN")
            tokenizer.ResetTerminator();
    };
    while (const HpglInstruction* instruction = tokenizer.Next())
        see(*instruction);
    if (tokenizer.Rejected())
        return newlyRead;
    if (const HpglInstruction* last = tokenizer.Finish())
        see(*last);
    return newlyRead;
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
    for (const GuardFile& file : GuardFiles()) {
        const auto it = reference.find(file.name);
        if (it == reference.end() || UsesNewlyReadInstructions(file.bytes))
            continue;
        ++compared;
        EXPECT_EQ(ImportDigest(file, dir), it->second) << file.name;
    }
    EXPECT_GT(compared, 200);
}

} // namespace
