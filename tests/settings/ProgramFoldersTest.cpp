#include "settings/Settings.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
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


// An installed copy writes nothing beside the program: its folders follow the XDG variables (a
// relative value is ignored for HOME's default), are made closed to others, hold the data
// folder, and are never taken as the data folder; the fonts are the built-in ones.
TEST(ProgramFolders, AnInstalledCopyKeepsItsFilesInTheXdgFolders)
{
    TempDir dir;
    const std::string root = dir.Path().string();
    fs::create_directories(dir.Path() / "usr/bin");
    const test::ScopedVariable home("HOME", root + "/home");
    const test::ScopedVariable config("XDG_CONFIG_HOME", root + "/config");
    const test::ScopedVariable data("XDG_DATA_HOME", "relative/data");
    const test::ScopedVariable state("XDG_STATE_HOME", root + "/state/");
    CSettings settings;
    settings.MakePathsIn(root + "/usr/bin", CopyKind::Installed);
    EXPECT_EQ(settings.ConfigDir, root + "/config/vantrel/");
    EXPECT_EQ(settings.DataHome, root + "/home/.local/share/vantrel/");
    EXPECT_EQ(settings.StateDir, root + "/state/vantrel/");
    EXPECT_EQ(settings.ShareDir, root + "/usr/share/vantrel/");
    EXPECT_EQ(settings.SettingsFilePath(), root + "/config/vantrel/setting.ini");
    EXPECT_EQ(settings.LogFilePath(), root + "/state/vantrel/vantrel.log");
    EXPECT_TRUE(settings.FontEnPath.empty() && settings.FontHzPath.empty());
    for (const std::string* folder : {&settings.ConfigDir, &settings.DataHome, &settings.StateDir})
        EXPECT_EQ(fs::status(*folder).permissions(), fs::perms::owner_all) << *folder;

    settings.WriteFontFiles();
    EXPECT_TRUE(fs::is_empty(dir.Path() / "usr/bin"));
    ASSERT_TRUE(settings.EnsureDataDir().ok());
    EXPECT_EQ(settings.DataDir, settings.DataHome + "plot/");
    settings.DataDir = settings.DataHome;
    ASSERT_TRUE(settings.EnsureDataDir().ok());
    EXPECT_EQ(settings.DataDir, settings.DataHome + "plot/") << "the record's own folder is no drop folder";
    EXPECT_TRUE(settings.IsOwnFolder(root + "/config/./vantrel")); // as the data folder dialog may spell it
    EXPECT_FALSE(settings.IsOwnFolder(settings.DataHome + "plot/"));
}

TEST(ProgramFolders, APortableCopyKeepsEverythingBesideTheProgram)
{
    TempDir dir;
    CSettings settings;
    settings.MakePathsIn(dir.Path().string(), CopyKindOf(dir.Path().string()));
    EXPECT_EQ(settings.Copy, CopyKind::Portable);
    for (const std::string* folder : {&settings.ConfigDir, &settings.DataHome, &settings.StateDir, &settings.ShareDir})
        EXPECT_EQ(*folder, settings.ExeDir);
    EXPECT_EQ(settings.FontEnPath, settings.ExeDir + "fon_en.bin");
}
