#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> CorpusFiles()
{
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(VANTREL_FUZZ_CORPUS))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> Bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// A broken check, or a sanitizer's finding, ends the program: the last input named before the
// report is the one that broke it.
TEST(VANTREL_FUZZ_SUITE, EveryKeptInputRunsClean)
{
    const std::vector<fs::path> files = CorpusFiles();
    ASSERT_FALSE(files.empty()) << "no inputs in " << VANTREL_FUZZ_CORPUS;
    for (const fs::path& file : files) {
        std::fprintf(stderr, "input %s\n", file.filename().c_str());
        const std::vector<uint8_t> bytes = Bytes(file);
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0) << file;
    }
}
