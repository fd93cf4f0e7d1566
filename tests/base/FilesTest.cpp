// Reading and writing whole files: every kind of thing a path can name, a write that fails half
// way, and a program ended by a signal while it writes.
#include "base/Files.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace vantrel;
using vantrel::test::TempDir;

namespace fs = std::filesystem;

namespace {

constexpr const char* kOld = "old contents\n";
constexpr const char* kNew = "new contents, longer than the old\n";
// A regression that opens a FIFO would block for ever; the test ends instead.
constexpr unsigned kBlockedSeconds = 20;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

mode_t ModeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

// The names in the folder, so that a temporary file left behind shows.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A character device of our own, with the numbers of /dev/null, so that a fault can never touch
// the real one; empty when this user may not make device nodes.
std::string MakeDevice(const TempDir& dir)
{
    const std::string path = (dir.Path() / "device").string();
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? path : std::string();
}

class AlarmGuard {
public:
    AlarmGuard() { ::alarm(kBlockedSeconds); }
    ~AlarmGuard() { ::alarm(0); }
};

} // namespace

TEST(ReadWholeFile, TakesRegularFilesAndRefusesTheRestWithoutBlocking)
{
    TempDir dir;
    const std::string regular = dir.Write("regular", kOld);
    fs::create_symlink(regular, dir.Path() / "link");
    ASSERT_EQ(::mkfifo((dir.Path() / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir.Path() / "folder");
    const std::string device = MakeDevice(dir);

    struct Case {
        std::string name;
        size_t maxBytes;
        int code;
        const char* says;
    };
    std::vector<Case> cases = {
        {"regular", 100, kOk, ""},
        {"link", 100, kOk, ""},
        {"regular", 5, kFileRefused, "13 bytes, more than the 5"},
        {"missing", 100, kFileMissing, "No such file"},
        {"fifo", 100, kFileRefused, "a FIFO"},
        {"folder", 100, kFileRefused, "a folder"},
    };
    if (!device.empty())
        cases.push_back({"device", 100, kFileRefused, "a character device"});
    const AlarmGuard guard;
    for (const Case& c : cases) {
        const std::string path = (dir.Path() / c.name).string();
        std::string bytes = "left over";
        const Result result = ReadWholeFile(path, c.maxBytes, bytes);
        EXPECT_EQ(result.code, c.code) << c.name << ": " << result.message;
        EXPECT_EQ(bytes, result.ok() ? kOld : "") << c.name;
        if (!result.ok()) {
            EXPECT_TRUE(result.message.starts_with(path)) << result.message;
            EXPECT_NE(result.message.find(c.says), std::string::npos) << result.message;
        }
    }
}

// What is in the folder before the write and what the write must leave there.
struct TargetCase {
    const char* name;
    std::function<void(const TempDir&)> make;
    const char* path; // written, within the folder
    int code;
    const char* says;   // in the message of a failure
    const char* holder; // what must then hold the new contents, or after a failure still the old
    mode_t mode;        // the mode of the holder, or of "out" when there is none
};

bool HoldsTemporaryFile(const fs::path& folder)
{
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".tmp")
            return true;
    return false;
}

TEST(WriteFileSafely, EveryKindOfTarget)
{
    const mode_t umask = ::umask(022);
    const auto regular = [](const char* name, mode_t mode) {
        return [=](const TempDir& dir) {
            dir.Write(name, kOld);
            fs::permissions(dir.Path() / name, static_cast<fs::perms>(mode));
        };
    };
    const auto link = [](const char* name, const char* to) {
        return [=](const TempDir& dir) { fs::create_symlink(to, dir.Path() / name); };
    };
    const auto both = [](auto first, auto second) {
        return [=](const TempDir& dir) {
            first(dir);
            second(dir);
        };
    };
    const auto subfolder = [](const TempDir& dir) { fs::create_directories(dir.Path() / "real"); };
    const auto fifo = [](const TempDir& dir) { ASSERT_EQ(::mkfifo((dir.Path() / "out").c_str(), 0600), 0); };
    const auto folder = [](const TempDir& dir) { fs::create_directories(dir.Path() / "out"); };
    const auto nothing = [](const TempDir&) {};

    const TargetCase cases[] = {
        {"missing", nothing, "out", kOk, "", "out", S_IFREG | 0644},
        {"regular 0640", regular("out", 0640), "out", kOk, "", "out", S_IFREG | 0640},
        {"regular 0600", regular("out", 0600), "out", kOk, "", "out", S_IFREG | 0600},
        {"link to a file in another folder", both(both(subfolder, regular("real/file", 0600)), link("out", "real/file")),
         "out", kOk, "", "real/file", S_IFREG | 0600},
        {"chain of links", both(both(subfolder, regular("real/file", 0664)), both(link("real/hop", "file"), link("out", "real/hop"))),
         "out", kOk, "", "real/file", S_IFREG | 0664},
        {"link to nothing", link("out", "made"), "out", kOk, "", "made", S_IFREG | 0644},
        {"read-only", regular("out", 0444), "out", kFileRefused, "read-only", "out", S_IFREG | 0444},
        {"FIFO", fifo, "out", kFileRefused, "a FIFO", "", S_IFIFO | 0600},
        {"link to a FIFO", both(fifo, link("via", "out")), "via", kFileRefused, "a FIFO", "", S_IFIFO | 0600},
        {"folder", folder, "out", kFileRefused, "a folder", "", S_IFDIR | 0755},
        {"link loop", both(link("out", "back"), link("back", "out")), "out", kFailed, "Too many levels", "", 0},
        {"missing folder", nothing, "none/out", kFailed, "No such file", "", 0},
    };
    const AlarmGuard guard;
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.make(dir);
        const std::string path = (dir.Path() / c.path).string();
        const bool wasLink = fs::is_symlink(fs::symlink_status(path));
        const Result result = WriteFileSafely(path, kNew);
        EXPECT_EQ(result.code, c.code) << result.message;
        if (!result.ok()) {
            EXPECT_TRUE(result.message.starts_with(path)) << result.message;
            EXPECT_NE(result.message.find(c.says), std::string::npos) << result.message;
        }
        if (*c.holder) {
            EXPECT_EQ(ReadFile(dir.Path() / c.holder), result.ok() ? kNew : kOld);
            EXPECT_EQ(ModeOf(dir.Path() / c.holder), c.mode);
        } else if (c.mode) {
            EXPECT_EQ(ModeOf(dir.Path() / "out"), c.mode);
        }
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(path)), wasLink);
        EXPECT_FALSE(HoldsTemporaryFile(dir.Path()));
    }
    ::umask(umask);
}

TEST(WriteFileSafely, RefusesADeviceWithoutTouchingIt)
{
    TempDir dir;
    const std::string device = MakeDevice(dir);
    if (device.empty())
        GTEST_SKIP() << "this user may not make device nodes";
    const AlarmGuard guard;
    const Result result = WriteFileSafely(device, kNew);
    EXPECT_EQ(result.code, kFileRefused);
    EXPECT_NE(result.message.find("a character device"), std::string::npos) << result.message;
    EXPECT_TRUE(S_ISCHR(ModeOf(device)));
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"device"});
}

namespace {

// Writes of more than kFileSizeLimit bytes fail part way: the kernel refuses to grow the file
// further (EFBIG), and first raises SIGXFSZ, which the callers here turn into what they test.
constexpr rlim_t kFileSizeLimit = 4096;
const std::string kLarge(1 << 20, 'x');

class FileSizeLimit {
public:
    FileSizeLimit()
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = kFileSizeLimit;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old{};
};

int g_endingSignal = 0;
volatile sig_atomic_t g_handled = 0;

void EndBySignal(int)
{
    ::raise(g_endingSignal);
}

void NoteSignal(int)
{
    g_handled = 1;
}

} // namespace

TEST(WriteFileSafely, AWriteThatFailsHalfWayChangesNothing)
{
    TempDir dir;
    const std::string path = dir.Write("out", kOld);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    Result result;
    {
        const FileSizeLimit limit;
        result = WriteFileSafely(path, kLarge);
    }
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.message.find("cannot write: File too large"), std::string::npos) << result.message;
    EXPECT_EQ(ReadFile(path), kOld);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"out"});
}

// A child process writes; half way through the write, the signal under test arrives. When it ends
// the program, the temporary file goes with it; a program that handles the signal itself goes on,
// and its write fails on its own and cleans up after itself.
TEST(WriteFileSafely, ASignalHalfWayThroughLeavesNoTemporaryFile)
{
    struct Case {
        const char* name;
        int signal;
        bool programHandlesIt;
    };
    const Case cases[] = {{"SIGTERM", SIGTERM, false}, {"SIGINT", SIGINT, false}, {"SIGTERM handled", SIGTERM, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.Write("out", kOld);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (c.programHandlesIt)
                std::signal(c.signal, NoteSignal);
            g_endingSignal = c.signal;
            std::signal(SIGXFSZ, EndBySignal);
            const FileSizeLimit limit;
            const Result result = WriteFileSafely(path, kLarge);
            ::_exit(!result.ok() && g_handled ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (c.programHandlesIt) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        }
        EXPECT_EQ(ReadFile(path), kOld);
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"out"});
    }
}

// The files the program keeps for itself: only this user's regular files, reached only through
// links nobody else can have made or turned elsewhere; whatever is refused is left as it was.
TEST(OwnFiles, OnlyThisUsersFilesThroughLinksNobodyElseCouldChange)
{
    constexpr uid_t kOther = 65534;
    const bool root = ::geteuid() == 0;
    TempDir dir;
    const fs::path victim = dir.Write("victim", kOld);
    const auto others = [&](const fs::path& path) { EXPECT_EQ(::lchown(path.c_str(), kOther, kOther), 0) << path; };
    const auto folder = [&](const char* name, fs::perms mode) {
        fs::create_directory(dir.Path() / name);
        fs::permissions(dir.Path() / name, mode);
    };
    folder("shared", fs::perms::all);
    folder("sticky", fs::perms::all | fs::perms::sticky_bit);
    dir.Write("own", kOld);
    fs::create_symlink(victim, dir.Path() / "link");
    fs::create_symlink(victim, dir.Path() / "shared/link");
    fs::create_symlink(victim, dir.Path() / "sticky/link");
    fs::create_symlink(dir.Path() / "made", dir.Path() / "dangling");
    ASSERT_EQ(::mkfifo((dir.Path() / "fifo").c_str(), 0600), 0);
    if (root) {
        others(dir.Write("planted", kOld));
        fs::create_symlink(victim, dir.Path() / "othersLink");
        others(dir.Path() / "othersLink");
        fs::create_symlink(dir.Path() / "planted", dir.Path() / "toPlanted");
    }

    struct Case {
        const char* path;
        bool needsRoot;
        int code; // of the read; a write is refused alike, or made
        const char* says;
        const char* holder; // what a write then holds the new bytes in
    };
    const Case cases[] = {
        {"own", false, kOk, "", "own"},
        {"link", false, kOk, "", "victim"},
        {"sticky/link", false, kOk, "", "victim"},
        {"dangling", false, kFileMissing, "No such file", "made"},
        {"shared/link", false, kFileRefused, "in a folder other users may change", ""},
        {"fifo", false, kFileRefused, "a FIFO", ""},
        {"planted", true, kFileRefused, "belongs to user 65534", ""},
        {"othersLink", true, kFileRefused, "a link another user made", ""},
        {"toPlanted", true, kFileRefused, "belongs to user 65534", ""},
    };
    const AlarmGuard guard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.needsRoot && !root) {
            std::cout << "only root makes files of another user: " << c.path << " not tried\n";
            continue;
        }
        const std::string path = (dir.Path() / c.path).string();
        std::string bytes;
        const Result read = ReadWholeFile(path, 100, bytes, FileOwner::ThisUser);
        EXPECT_EQ(read.code, c.code) << read.message;
        EXPECT_NE(read.message.find(c.says), std::string::npos) << read.message;
        const Result written = WriteFileSafely(path, kNew, FileOwner::ThisUser);
        EXPECT_EQ(written.ok(), *c.holder != '\0') << written.message;
        if (*c.holder) {
            EXPECT_EQ(ReadFile(dir.Path() / c.holder), kNew);
            fs::resize_file(dir.Path() / c.holder, 0);
            std::ofstream(dir.Path() / c.holder) << kOld;
        } else {
            EXPECT_EQ(written.code, kFileRefused) << written.message;
            EXPECT_NE(written.message.find(c.says), std::string::npos) << written.message;
        }
        EXPECT_EQ(ReadFile(victim), kOld);
        EXPECT_FALSE(HoldsTemporaryFile(dir.Path()));
    }
    if (root) {
        EXPECT_EQ(ReadFile(dir.Path() / "planted"), kOld);
    }
}
