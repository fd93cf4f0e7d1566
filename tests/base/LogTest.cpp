/*
 * Checks the log through what reaches its sink: which levels pass, what a rotating file holds
 * after several threads wrote to it, and which targets such a file refuses. The sink is shared by
 * the whole program, so a test that sets one first takes a SinkGuard to put the default back.
 * Files are made in a temporary folder of the test's own.
 */
#include "base/Log.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace vantrel;
using vantrel::test::TempDir;

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Puts standard error back as the sink when a test ends.
struct SinkGuard {
    ~SinkGuard() { SetLogSink(nullptr); }
};

} // namespace

TEST(Log, DropsLinesBelowTheLevelAndHandsTheRestOn)
{
    const SinkGuard guard;
    std::vector<std::string> seen;
    SetLogSink([&](LogLevel level, std::string_view text) { seen.push_back(LevelName(level) + std::string(" ") + std::string(text)); },
               LogLevel::Warning);
    Log(LogLevel::Info, "not kept");
    Log(LogLevel::Warning, "kept");
    Log(LogLevel::Error, "kept too");
    EXPECT_EQ(seen, (std::vector<std::string>{"warning kept", "error kept too"}));
}

// Lines from many threads arrive whole, and the file never grows past its limit: the one before
// it is kept beside it.
TEST(Log, RotatingFileKeepsWholeLinesWithinItsLimit)
{
    const SinkGuard guard;
    TempDir dir;
    const fs::path path = dir.Path() / "vantrel.log";
    constexpr size_t kLimit = 4096;
    LogSink sink;
    const Result opened = OpenRotatingLog(path.string(), kLimit, sink);
    ASSERT_TRUE(opened.ok()) << opened.message;
    SetLogSink(sink);

    // The 800 lines hold at least 19 characters each, over 15,000 bytes in all. Two files of 4096
    // cannot keep that, so the log has to rotate more than once.
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                Log(LogLevel::Info, "thread " + std::to_string(t) + " line " + std::to_string(i) + " end");
        });
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_LE(fs::file_size(path), kLimit);
    // file_size throws when the file is missing, so this also proves that a rotation took place.
    EXPECT_LE(fs::file_size(path.string() + ".1"), kLimit);
    const std::vector<std::string> lines = Lines(path);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_NE(line.find(" info thread "), std::string::npos) << line;
        EXPECT_TRUE(line.ends_with(" end")) << line;
    }
    EXPECT_NE(lines.back().find(" line " + std::to_string(kLines - 1) + " end"), std::string::npos);
}

TEST(Log, RefusesALinkOrAFifoForItsFile)
{
    TempDir dir;
    const std::string target = dir.Write("elsewhere", "theirs");
    fs::create_symlink(target, dir.Path() / "link.log");
    ASSERT_EQ(::mkfifo((dir.Path() / "fifo.log").c_str(), 0600), 0);
    for (const char* name : {"link.log", "fifo.log"}) {
        LogSink sink;
        EXPECT_FALSE(OpenRotatingLog((dir.Path() / name).string(), 4096, sink).ok()) << name;
        // A refused file must leave the sink empty, so that a caller cannot install it by mistake.
        EXPECT_FALSE(sink) << name;
    }
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "theirs");
}
