#include "job/DropFolder.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace vantrel;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A drop folder whose clock stands still until the test moves it.
class DropFolderTest : public ::testing::Test {
protected:
    DropFolderTest() : now(fs::file_time_type::clock::now()), folder([this] { return now; }) {}

    fs::path Write(const std::string& name, std::string_view bytes, fs::file_time_type modified)
    {
        const fs::path file = dir.Write(name, bytes);
        fs::last_write_time(file, modified);
        return file;
    }

    std::vector<fs::path> Scan() { return folder.CompleteFiles(dir.Path()); }

    test::TempDir dir;
    fs::file_time_type now;
    DropFolder folder;
};

} // namespace

TEST_F(DropFolderTest, FileIsTakenAtTheSecondScanThatFindsItUnchanged)
{
    const fs::path b = Write("b.plt", "IN;PD0,0;", now - 5s);
    const fs::path a = Write("a.plt", "IN;PD0,0;", now - 5s);
    EXPECT_TRUE(Scan().empty());
    EXPECT_EQ(Scan(), (std::vector<fs::path>{a, b}));
    EXPECT_EQ(Scan(), (std::vector<fs::path>{a, b}));
}

TEST_F(DropFolderTest, FileStillChangingIsNotTaken)
{
    const fs::path file = Write("a.plt", "IN;", now - 5s);
    Scan();
    std::ofstream(file, std::ios::app) << "PD0,0;";
    fs::last_write_time(file, now - 5s);
    EXPECT_TRUE(Scan().empty()) << "the size changed";
    fs::last_write_time(file, now - 4s);
    EXPECT_TRUE(Scan().empty()) << "the modification time changed";
    EXPECT_EQ(Scan(), std::vector<fs::path>{file});
}

TEST_F(DropFolderTest, FileMustBeASecondOld)
{
    const fs::path file = Write("a.plt", "IN;PD0,0;", now - 999ms);
    Scan();
    EXPECT_TRUE(Scan().empty());
    now += 1ms;
    EXPECT_EQ(Scan(), std::vector<fs::path>{file});
}

TEST_F(DropFolderTest, OnlyRegularFilesAreTaken)
{
    const fs::path file = Write("a.plt", "IN;PD0,0;", now - 5s);
    fs::create_directory(dir.Path() / "folder.plt");
    fs::create_symlink(file, dir.Path() / "link.plt");
    ASSERT_EQ(mkfifo((dir.Path() / "pipe.plt").c_str(), 0600), 0);
    Scan();
    EXPECT_EQ(Scan(), std::vector<fs::path>{file});
}

TEST_F(DropFolderTest, HeldBackFileReturnsOnlyOnceItChanged)
{
    const fs::path file = Write("a.plt", "IN;PD0,0;", now - 5s);
    Scan();
    ASSERT_EQ(Scan().size(), 1u);
    folder.HoldBack(file);
    EXPECT_TRUE(Scan().empty());
    Write("a.plt", "IN;PD0,0,1,1;", now - 3s);
    Scan();
    EXPECT_EQ(Scan(), std::vector<fs::path>{file});
}

TEST_F(DropFolderTest, FailureIsReportedOnceWhileTheFileStays)
{
    const fs::path file = Write("a.plt", "IN;PD0,0;", now - 5s);
    Scan();
    EXPECT_TRUE(folder.FirstReport(file));
    Scan();
    EXPECT_FALSE(folder.FirstReport(file));
    fs::remove(file);
    Scan();
    Write("a.plt", "IN;PD0,0;", now - 5s);
    Scan();
    EXPECT_TRUE(folder.FirstReport(file));
}

TEST_F(DropFolderTest, MissingFolderHoldsNothing)
{
    EXPECT_TRUE(folder.CompleteFiles(dir.Path() / "none").empty());
}
