/*
 * Checks the folders and font files the program keeps beside itself. MakePaths takes the folder
 * from the running program, while MakePathsIn takes one from the caller, which lets the other
 * cases work in a temporary folder. The paths are set first, because EnsureDataDir falls back to a
 * folder under ExeDir and WriteFontFiles writes to the two font paths.
 */
#include "settings/Settings.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vantrel;
using vantrel::test::TempDir;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(ProgramFolders, MakePathsFindsTheRunningProgram)
{
    CSettings settings;
    ASSERT_TRUE(settings.MakePaths().ok());
    EXPECT_TRUE(settings.ExeDir.ends_with('/'));
    // The test program must be built under this name, since its presence shows that ExeDir is the
    // right folder.
    EXPECT_TRUE(fs::exists(settings.ExeDir + "settings_tests"));
    EXPECT_EQ(settings.FontEnPath, settings.ExeDir + "fon_en.bin");
    EXPECT_EQ(settings.FontHzPath, settings.ExeDir + "fon_hz.bin");
}

TEST(ProgramFolders, EnsureDataDirKeepsOnlyAnExistingFolderApartFromTheProgram)
{
    enum Outcome { kPlot, kKept };
    const struct {
        const char* name;
        const char* dataDir; // "@" stands for the temporary folder, "=" for ExeDir
        Outcome outcome;
        // Stays empty for the rows that fall back to the plot folder.
        const char* kept = "";
    } cases[] = {
        {"empty", "", kPlot},
        {"missing folder", "@/gone/", kPlot},
        {"the program folder", "=", kPlot},
        {"the program folder without slash", "@/prog", kPlot},
        {"the program folder spelt otherwise", "@/prog/./", kPlot},
        {"too short", "/", kPlot},
        {"relative", "data/", kPlot},
        {"a file", "@/data/file/", kPlot},
        {"fine", "@/data/", kKept, "@/data/"},
        {"fine without slash", "@/data", kKept, "@/data/"},
    };
    for (const auto& c : cases) {
        // Each row gets a fresh folder, so that a plot folder made for one cannot help the next.
        TempDir dir;
        const std::string root = dir.Path().string();
        fs::create_directories(dir.Path() / "prog");
        fs::create_directories(dir.Path() / "data");
        // Makes the path of the row "a file" exist, so that it is turned down for its kind and not
        // for being missing.
        dir.Write("data/file", "x");
        const auto expand = [&](std::string text) {
            if (text == "=")
                return root + "/prog/";
            if (text.starts_with('@'))
                text.replace(0, 1, root);
            return text;
        };
        CSettings settings;
        settings.MakePathsIn(root + "/prog");
        settings.DataDir = expand(c.dataDir);

        // Falling back counts as success too; what tells the outcomes apart is the value left in
        // DataDir.
        EXPECT_TRUE(settings.EnsureDataDir().ok()) << c.name;
        if (c.outcome == kKept) {
            EXPECT_EQ(settings.DataDir, expand(c.kept)) << c.name;
        } else {
            EXPECT_EQ(settings.DataDir, root + "/prog/plot/") << c.name;
            EXPECT_TRUE(fs::is_directory(dir.Path() / "prog" / "plot")) << c.name;
        }
    }
}

TEST(ProgramFolders, EnsureDataDirReportsAPlotFolderThatIsAFile)
{
    TempDir dir;
    dir.Write("plot", "x");
    CSettings settings;
    settings.MakePathsIn(dir.Path().string());
    EXPECT_FALSE(settings.EnsureDataDir().ok());
    // DataDir already names the plot folder even though making it failed.
    EXPECT_EQ(settings.DataDir, settings.ExeDir + "plot/");
}

TEST(ProgramFolders, WriteFontFilesWritesOnlyMissingFiles)
{
    const uint8_t latin[] = {1, 2, 3};
    const uint8_t chinese[] = {4, 5};
    TempDir dir;
    CSettings settings;
    settings.MakePathsIn(dir.Path().string());
    // Only the Latin file is missing now, so the old text in the other one shows whether it was
    // overwritten.
    dir.Write("fon_hz.bin", "old");

    settings.WriteFontFiles({latin, chinese});
    EXPECT_EQ(ReadFile(settings.FontEnPath), "\x01\x02\x03");
    EXPECT_EQ(ReadFile(settings.FontHzPath), "old");

    // Removed first, because a file that is still there would be left alone whatever the resource
    // holds.
    fs::remove(settings.FontEnPath);
    settings.WriteFontFiles({});
    EXPECT_FALSE(fs::exists(settings.FontEnPath)); // an empty resource is not written

    // Missing parent folders are not created, so the write fails.
    EXPECT_FALSE(WriteResourceToFile(latin, settings.ExeDir + "no/such/folder/fon_en.bin"));
}
