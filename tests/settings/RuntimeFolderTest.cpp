#include "settings/RuntimeFolder.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>

using namespace vantrel;
using vantrel::test::TempDir;

namespace fs = std::filesystem;

namespace {


mode_t ModeOf(const fs::path& path)
{
    // lstat does not follow links, so a link would show its own mode and not its target's.
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode;
}

} // namespace

// Every folder in the way is made by this user; a case that stands for another user's folder
// asks on behalf of a user who owns none of them.
TEST(RuntimeFolder, TakesOnlyAFolderOfThisUserClosedToOthers)
{
    const uid_t me = ::getuid();
    const std::string own = "vantrel-" + std::to_string(me);
    struct Case {
        const char* name;
        const char* runtime; // XDG_RUNTIME_DIR within the case's folder; "" unset, "/" relative
        std::function<void(const fs::path&)> make;
        uid_t user;
        const char* found; // within the case's folder; "" when none is to be found
        const char* says;
    };
    const auto folder = [](const char* name, fs::perms perms) {
        return [=](const fs::path& root) {
            fs::create_directories(root / name);
            fs::permissions(root / name, perms);
        };
    };
    const auto both = [](auto first, auto second) {
        return [=](const fs::path& root) {
            first(root);
            second(root);
        };
    };
    const auto tmp = folder("tmp", fs::perms::all);
    const auto ownFolder = [&](fs::perms perms) {
        return both(tmp, [=](const fs::path& root) {
            fs::create_directory(root / "tmp" / own);
            fs::permissions(root / "tmp" / own, perms);
        });
    };
    const auto ownLink = both(both(tmp, folder("elsewhere", fs::perms(0700))), [&](const fs::path& root) {
        fs::create_directory_symlink(root / "elsewhere", root / "tmp" / own);
    });
    const std::string made = "tmp/" + own;
    const Case cases[] = {
        {"private runtime folder", "run", folder("run", fs::perms(0700)), me, "run", ""},
        {"runtime folder open to others", "run", both(folder("run", fs::perms(0755)), tmp), me, made.c_str(), ""},
        {"relative runtime folder", "/", tmp, me, made.c_str(), ""},
        {"no runtime folder, own folder made", "", tmp, me, made.c_str(), ""},
        {"own folder already there", "", ownFolder(fs::perms(0700)), me, made.c_str(), ""},
        {"own folder is a link", "", ownLink, me, "", "is a link"},
        {"own folder open to others", "", ownFolder(fs::perms::all), me, "", "is open to other users"},
        {"another user's folders", "run", both(folder("run", fs::perms(0700)), tmp), me + 1, "",
         "belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.make(dir.Path());
        const std::string runtime = std::string(c.runtime) == "/" ? std::string("run")
                                    : *c.runtime                 ? (dir.Path() / c.runtime).string()
                                                                 : std::string();
        const test::ScopedVariable xdg("XDG_RUNTIME_DIR", runtime);
        const test::ScopedVariable tmpdir("TMPDIR", (dir.Path() / "tmp").string());
        std::string found = "left over";
        const Result result = FindRuntimeFolder(found, c.user);
        if (*c.found) {
            ASSERT_TRUE(result.ok()) << result.message;
            EXPECT_EQ(found, (dir.Path() / c.found).string());
            EXPECT_EQ(ModeOf(found) & 07777, 0700u);
        } else {
            EXPECT_FALSE(result.ok());
            EXPECT_EQ(found, "");
            EXPECT_NE(result.message.find(c.says), std::string::npos) << result.message;
        }
    }
}
