// The drop folder's scan, claim and rejection against a folder that others write into, with a
// clock that stands still until the test moves it.
#include "job/DropFolder.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantrel;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kClaims = ".claimed-test";

// Reads from the descriptor's current position to its end and leaves it open there, so a second
// call on the same descriptor gives an empty text. A read error ends the loop just as the end of
// the file does.
std::string ReadAll(int fd)
{
    std::string text;
    char chunk[256];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<size_t>(n));
    return text;
}

// A file that cannot be opened gives an empty text rather than an error, so a comparison with
// expected contents fails on it.
std::string FileText(const fs::path& file)
{
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

class DropFolderTest : public ::testing::Test {
protected:
    DropFolderTest() : folder(OptionsFor(::geteuid())) { fs::create_directory(Data()); }

    // The clock is handed over as a callback into the fixture, so moving `now` is seen at once by
    // every DropFolder built from these options, and none may outlive the fixture. `owner` is a
    // parameter so that a test can expect a user other than the one running it.
    DropFolder::Options OptionsFor(uid_t owner)
    {
        return {.settledAge = 1000ms, .now = [this] { return now; }, .owner = owner};
    }

    fs::path Data() const { return dir.Path() / "data"; }
    fs::path Claims() const { return Data() / kClaims; }
    std::string Drop(const std::string& name, std::string_view bytes) { return dir.Write("data/" + name, bytes); }

    DropScan Scan() { return Scan(folder); }
    DropScan Scan(DropFolder& f) { return f.Scan(Data().string() + "/", std::string(kClaims)); }

    // Two scans a settled age apart: every complete plain file is taken at the second.
    DropScan Settle()
    {
        DropScan first = Scan();
        now += 1s;
        DropScan second = Scan();
        // What the first scan told is not told again by the second, so both lists are merged.
        // Inserting at the front reverses the first scan's notices: tests look for them by name,
        // not by position.
        for (auto& n : first.notices)
            second.notices.insert(second.notices.begin(), n);
        return second;
    }

    std::vector<std::string> Names(const DropScan& scan)
    {
        std::vector<std::string> names;
        for (const ClaimedDrop& d : scan.claimed)
            names.push_back(d.name);
        return names;
    }

    // Built in this order and destroyed in reverse: `folder` comes last because its options read
    // `now`.
    test::TempDir dir;
    std::chrono::steady_clock::time_point now{};
    DropFolder folder;
};

} // namespace

TEST_F(DropFolderTest, FileIsClaimedAtTheSecondScanAfterStandingStillAndReadFromItsClaim)
{
    const std::string a = Drop("a.plt", "IN;PD0,0;");
    Drop("b.plt", "IN;PD1,1;");
    EXPECT_TRUE(Scan().claimed.empty());
    now += 999ms;
    EXPECT_TRUE(Scan().claimed.empty());
    // 999 ms plus 1 ms is exactly the settled age of 1000 ms, which already counts as settled.
    now += 1ms;
    DropScan scan = Scan();
    ASSERT_EQ(Names(scan), (std::vector<std::string>{"a.plt", "b.plt"}));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(DroppedName(scan.claimed[0].claimName), "a.plt");
    EXPECT_TRUE(fs::exists(Claims() / scan.claimed[0].claimName));
    // Read through the descriptor the claim carries; the dropped path is already gone.
    EXPECT_EQ(ReadAll(scan.claimed[0].file.Get()), "IN;PD0,0;");
    // The mask leaves out the set-ID and sticky bits; of the rest, only the owner's three may be
    // set.
    EXPECT_EQ(fs::status(Claims()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(Scan().claimed.empty());
}

// Size, modification time, change time and inode all count; the file's own times never make
// it old enough sooner or later: one dated ahead of the clock is taken like any other.
TEST_F(DropFolderTest, FileStillChangingWaitsAndFileTimesDoNotCount)
{
    const std::string file = Drop("a.plt", "IN;");
    Scan();
    now += 5s;
    // The temporary stream closes at the end of the statement, so the added bytes are in the file
    // before the next scan.
    std::ofstream(file, std::ios::app) << "PD0,0;";
    EXPECT_TRUE(Scan().claimed.empty()) << "it grew";
    // Counted from the scan that saw the growth, not from the first one: 999 ms is still one
    // short.
    now += 999ms;
    EXPECT_TRUE(Scan().claimed.empty()) << "a second has not passed since it stopped changing";
    fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::hours(24 * 365));
    // Five seconds would be plenty for an unchanged file. This scan is the first to see the new
    // time, so the wait starts again here and ends one second later.
    now += 5s;
    EXPECT_TRUE(Scan().claimed.empty()) << "its time changed";
    now += 1s;
    ASSERT_EQ(Names(Scan()), std::vector<std::string>{"a.plt"});
}

// Folders, symlinks (to a file outside), FIFOs: each told once and left as it is.
// The drop folder's own folders (results, rejected, claim folders, one kept aside) are neither
// taken nor told about.
TEST_F(DropFolderTest, OnlyPlainFilesAreTakenAndTheRestToldOnce)
{
    // Lies beside the data folder, not in it, so the scan can reach it only through the link.
    const std::string outside = dir.Write("outside.plt", "IN;PD0,0;");
    for (const char* own : {"results", "rejected", ".claimed-0123456789abcdef", ".claimed-0123456789abcdef-kept-1"})
        fs::create_directory(Data() / own);
    fs::create_directory(Data() / "folder.plt");
    fs::create_symlink(outside, Data() / "link.plt");
    // Opening a FIFO to read normally blocks until a writer comes, so a scan that simply opened it
    // would hang here.
    ASSERT_EQ(mkfifo((Data() / "pipe.plt").c_str(), 0600), 0);
    Drop("real.plt", "IN;PD0,0;");
    const DropScan scan = Settle();
    EXPECT_EQ(Names(scan), std::vector<std::string>{"real.plt"});
    ASSERT_EQ(scan.notices.size(), 3u);
    for (const std::string name : {"folder.plt", "link.plt", "pipe.plt"}) {
        EXPECT_EQ(std::count_if(scan.notices.begin(), scan.notices.end(),
                                [&](const std::string& n) { return n.starts_with(name); }),
                  1)
            << name;
    }
    now += 1s;
    EXPECT_TRUE(Scan().notices.empty());
    EXPECT_TRUE(fs::is_symlink(Data() / "link.plt"));
    EXPECT_EQ(FileText(outside), "IN;PD0,0;");
}

TEST_F(DropFolderTest, DataFolderThatIsNotARealFolderOfOursIsRefusedOnce)
{
    const fs::path victim = dir.Path() / "victim";
    fs::create_directory(victim);
    dir.Write("victim/document.txt", "keep me");
    fs::remove(Data());
    fs::create_directory_symlink(victim, Data());
    const DropScan scan = Scan();
    EXPECT_NE(scan.refusal.find("not a folder"), std::string::npos) << scan.refusal;
    now += 1s;
    EXPECT_TRUE(Scan().refusal.empty()) << "told once";
    EXPECT_EQ(FileText(victim / "document.txt"), "keep me");
    // Still one entry: no claim folder was made through the link.
    EXPECT_EQ(std::distance(fs::directory_iterator(victim), {}), 1);

    fs::remove(Data());
    fs::create_directory(Data());
    Drop("a.plt", "IN;PD0,0;");
    // The folder belongs to the user running the test, so expecting the next user id makes the
    // owner check fail without needing root.
    DropFolder other(OptionsFor(::geteuid() + 1));
    EXPECT_NE(Scan(other).refusal.find("belongs to user"), std::string::npos);
    // The refusal comes before the claim folder is created.
    EXPECT_FALSE(fs::exists(Claims()));
}

// Root reads every file, so under root the case runs as another user, in a child process that
// becomes that user; its exit code says whether every check held.
TEST_F(DropFolderTest, UnreadableFileIsToldOnceAndTakenOnceItChanges)
{
    constexpr uid_t kOtherUser = 65534;
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? kOtherUser : ::geteuid();
    // Gives an empty text when all held, otherwise what went wrong. It uses no gtest checks
    // because a failure noted in the forked child would not reach the parent.
    const auto check = [&]() -> std::string {
        DropFolder own(OptionsFor(user));
        const std::string file = Drop("a.plt", "IN;PD0,0;");
        fs::permissions(file, fs::perms::none);
        Scan(own);
        now += 1s;
        const DropScan scan = Scan(own);
        // The notice must come from the second scan, once the file has stood still; the first
        // scan's result is dropped, so one told there would fail this check.
        if (!scan.claimed.empty() || scan.notices.size() != 1 ||
            scan.notices[0].find("cannot be read") == std::string::npos)
            return "not told once as unreadable: " + (scan.notices.empty() ? std::string() : scan.notices[0]);
        now += 5s;
        if (!Scan(own).notices.empty())
            return "told again";
        // Changes neither size nor modification time, only the change time, and that is enough for
        // the file to be tried again.
        fs::permissions(file, fs::perms::owner_read);
        Scan(own);
        now += 1s;
        if (Names(Scan(own)) != std::vector<std::string>{"a.plt"})
            return "not taken once it changed";
        return {};
    };
    if (!root) {
        EXPECT_EQ(check(), "");
        return;
    }
    // The other user needs search permission on the parent to reach the data folder, and must own
    // that folder to pass the owner check and write into it.
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    ASSERT_EQ(::chown(Data().c_str(), user, user), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group.
        if (::setgid(user) != 0 || ::setuid(user) != 0)
            _exit(2);
        const std::string failed = check();
        std::fprintf(stderr, "%s\n", failed.c_str());
        // `_exit` runs no destructors, so the fixture, of which the child has a copy, is torn down
        // by the parent alone. stderr is unbuffered, so the message is not lost.
        _exit(failed.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Two programs on one folder, each with its own claim folder, take every file exactly once, and a
// file dropped under a name already claimed is a new file.
TEST_F(DropFolderTest, TwoProgramsOnOneFolderTakeEachFileOnce)
{
    DropFolder second(OptionsFor(::geteuid()));
    for (int i = 0; i < 20; ++i)
        Drop("f" + std::to_string(i) + ".plt", "IN;PD0,0;");
    Scan();
    second.Scan(Data().string(), ".claimed-second");
    now += 1s;
    const DropScan b = second.Scan(Data().string(), ".claimed-second");
    const DropScan a = Scan();
    // A sum of 20 rules out both a file lost and a file taken twice.
    EXPECT_EQ(a.claimed.size() + b.claimed.size(), 20u);
    EXPECT_TRUE(a.claimed.empty() || b.claimed.empty()) << "the first scan to come takes them all";

    Drop("f0.plt", "IN;PD5,5;");
    const DropScan again = Settle();
    ASSERT_EQ(Names(again), std::vector<std::string>{"f0.plt"});
    EXPECT_EQ(ReadAll(again.claimed[0].file.Get()), "IN;PD5,5;");
}

// Nothing in rejected/ is ever replaced: a name taken gets a number in front.
TEST_F(DropFolderTest, RejectedFileMovesAsideWithItsReasonLogged)
{
    Drop("bad.plt", "IN;");
    Drop("2-bad.plt", "IN;");
    DropScan scan = Settle();
    ASSERT_EQ(Names(scan), (std::vector<std::string>{"2-bad.plt", "bad.plt"}));
    fs::create_directory(Data() / "rejected");
    std::ofstream(Data() / "rejected" / "bad.plt") << "an older one";
    // `bad.plt` is taken by the older file, so this one becomes `2-bad.plt`. That in turn takes
    // the name the next rejection wants, which becomes `2-2-bad.plt`; the order of the two calls
    // matters.
    EXPECT_EQ(folder.Reject(Data().string(), std::string(kClaims), scan.claimed[1], "too short"),
              "bad.plt moved to rejected/2-bad.plt: too short");
    EXPECT_EQ(folder.Reject(Data().string(), std::string(kClaims), scan.claimed[0], "also too short"),
              "2-bad.plt moved to rejected/2-2-bad.plt: also too short");
    EXPECT_EQ(FileText(Data() / "rejected" / "2-bad.plt"), "IN;");
    EXPECT_EQ(FileText(Data() / "rejected" / "bad.plt"), "an older one");
    const std::string log = FileText(Data() / "rejected" / "reasons.log");
    // The leading space keeps this from matching inside the line for `2-bad.plt`.
    EXPECT_NE(log.find(" bad.plt (kept as 2-bad.plt): too short\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" 2-bad.plt (kept as 2-2-bad.plt): also too short\n"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_empty(Claims()));
    EXPECT_TRUE(Scan().notices.empty()) << "its own folders are not told about";
}

TEST_F(DropFolderTest, ClaimedFilesTheQueueDoesNotListAreRecovered)
{
    Drop("a.plt", "IN;PD0,0;");
    Drop("b.plt", "IN;PD1,1;");
    const DropScan scan = Settle();
    ASSERT_EQ(scan.claimed.size(), 2u);
    std::vector<std::string> notices;
    // A new object remembers no scans, as after a restart. It is told that the queue lists only
    // the first claim, `a.plt`, so just `b.plt` comes back, its name taken from the claim.
    DropFolder restarted(OptionsFor(::geteuid()));
    const auto drops = restarted.Recover(Data().string(), std::string(kClaims), {scan.claimed[0].claimName}, notices);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].name, "b.plt");
    EXPECT_EQ(ReadAll(drops[0].file.Get()), "IN;PD1,1;");
    EXPECT_TRUE(notices.empty());
}

// The notices are told in the window's language as it is when each is made.
TEST_F(DropFolderTest, NoticesAreToldInTheLanguageOfTheMoment)
{
    bool english = false;
    DropFolder::Options options = OptionsFor(::geteuid());
    // Captured by reference, so the flip below reaches a DropFolder that already exists.
    options.english = [&english] { return english; };
    DropFolder told(options);
    fs::create_directory(Data() / "sub");
    Drop("bad.plt", "IN;");
    // A folder is told about at the first scan, with no settling.
    std::vector<std::string> notices = Scan(told).notices;
    EXPECT_EQ(notices, std::vector<std::string>{"sub 不是普通文件, 留在原处"});
    now += 1s;
    const DropScan scan = Scan(told);
    ASSERT_EQ(scan.claimed.size(), 1u);
    english = true;
    // No `rejected` folder exists yet and the name is free, so the message gives no new name after
    // the slash.
    EXPECT_EQ(told.Reject(Data().string(), std::string(kClaims), scan.claimed[0], "too short"),
              "bad.plt moved to rejected/: too short");
}
