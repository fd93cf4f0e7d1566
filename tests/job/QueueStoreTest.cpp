// The saved queue against the disk and against other users: no page goes out while the queue
// that marks it cannot be saved, only this user's own queue and lock are used, a queue that
// cannot be read is kept aside with the files it claimed, and every path to a queue finds its
// one claim folder.
#include "Process.h"
#include "RunnerRig.h"
#include "SmallDisk.h"

#include "job/QueueFile.h"
#include "job/QueueStore.h"

#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantrel;
using namespace vantrel::test;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kOtherUser = 65534;
constexpr std::string_view kSquare = "IN;SP1;PU0,0;PD400,0,400,400,0,400,0,0;";
// Room for the fonts the rig writes into the program folder, and then some.
constexpr size_t kProgramDiskBytes = 2 << 20;

size_t Counting(const std::vector<std::string>& notes, std::string_view text)
{
    return static_cast<size_t>(std::count_if(
        notes.begin(), notes.end(), [&](const std::string& note) { return note.find(text) != std::string::npos; }));
}

// Every file and link under a folder with what it holds, to show that nothing there changed.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const fs::path& path = entry.path();
        files[path.string()] = entry.is_symlink() ? "-> " + fs::read_symlink(path).string()
            : entry.is_regular_file()             ? ReadText(path.string())
                                                  : "";
    }
    return files;
}

std::string ValidQueueBytes()
{
    COnePage page;
    page.m_strName = "forged.plt";
    page.m_nCopies = 1;
    page.m_Curves.emplace_back().m_pPoints = {{0, 0}, {100, 0}};
    page.CalcBoundingBox();
    return WriteQueue(std::vector<COnePage>{page}, {});
}

// The program folder on a disk of its own that a test can fill, and the rig on it; the machine's
// operator clears every finished page, so automatic work goes on by itself.
class UnsavedQueueTest : public ::testing::Test {
protected:
    UnsavedQueueTest()
        : disk(home.Path() / "program", kProgramDiskBytes),
          rig({.autoConfirm = true, .clearFinished = true, .home = home.Path()})
    {
    }

    void SetUp() override
    {
        if (!disk.Mounted())
            GTEST_SKIP() << disk.Why();
    }

    int PagesTaken() { return rig.sim.machine->CurrentStatus().pagesTaken; }

    TempDir home;
    SmallDisk disk;
    RunnerRig rig;
};

} // namespace

// Files dropped while the queue's disk is full are read, but no page of them starts: automatic
// work says why once and, once the disk has room again, goes on by itself and cuts each once.
TEST_F(UnsavedQueueTest, NoPageStartsUntilTheQueueIsSavedAndWorkGoesOnByItself)
{
    disk.Fill();
    rig.settings.AutoStartWork = 1;
    std::ofstream(rig.DataDir() / "a.plt") << kSquare;
    std::ofstream(rig.DataDir() / "b.plt") << kSquare;
    rig.runner.StartPollThread();
    ASSERT_TRUE(rig.WaitUi([&] { return rig.doc.Pages().size() == 2; }));
    const int asked = rig.frame.starts;
    ASSERT_TRUE(rig.WaitUi([&] { return rig.frame.starts > asked + 20; })) << "automatic work kept asking";
    EXPECT_EQ(PagesTaken(), 0);
    EXPECT_EQ(Counting(rig.frame.Notes(), "the page queue was not saved"), 1u);
    EXPECT_EQ(Counting(rig.frame.Notes(), "no page starts until it is saved"), 1u);

    disk.Free();
    ASSERT_TRUE(rig.WaitUi([&] { return rig.doc.Pages().empty() && !rig.runner.IsJobRunning(); }));
    rig.runner.Stop();
    EXPECT_EQ(PagesTaken(), 2);
    EXPECT_EQ(Counting(rig.frame.Notes(), "is saved again; work goes on"), 1u);
    EXPECT_EQ(Counting(rig.frame.Notes(), "the page queue was not saved"), 1u);
    EXPECT_TRUE(rig.frame.Messages().empty());
}

// The disk fills between the last save and the operator's start: the save that marks the page
// fails, so the page is not sent and stays as it was; the next start is refused with the reason.
TEST_F(UnsavedQueueTest, APageWhoseStartCannotBeSavedIsNotSent)
{
    rig.AddPage(PenLine(3));
    rig.queue.Flush();
    rig.LinkUp();
    disk.Fill();
    const auto start = [&] { rig.frame.Ui([&] { rig.runner.OnStartPage(StartRequest::Operator); }); };
    start();
    ASSERT_TRUE(rig.WaitUi([&] { return rig.frame.pagesDone == 1 && !rig.runner.IsJobRunning(); }));
    start();
    rig.frame.Ui([&] {
        ASSERT_EQ(rig.doc.Pages().size(), 1u);
        EXPECT_EQ(rig.doc.Pages()[0].m_queue.mark, PageResult{});
        EXPECT_EQ(rig.doc.Pages()[0].m_nCopies, 1);
    });
    EXPECT_EQ(PagesTaken(), 0);
    EXPECT_FALSE(rig.runner.IsJobRunning());
    ASSERT_EQ(rig.frame.Messages().size(), 1u);
    EXPECT_NE(rig.frame.Messages()[0].find("No space left on device"), std::string::npos) << rig.frame.Messages()[0];
}

// A queue whose file cannot be read may have had pages cut already: the files it claimed are kept
// aside with it and never read again as new drops.
TEST(QueueFiles, ClaimedFilesOfADamagedQueueAreKeptAsideNotReadAgain)
{
    TempDir home;
    fs::path claims;
    {
        RunnerRig first({.home = home.Path()});
        claims = first.DataDir() / ClaimFolderFor(first.QueueFile());
        fs::create_directories(claims);
        std::ofstream(claims / "00ab-cut-already.plt") << kSquare;
    }
    std::ofstream(home.Path() / "program" / "vantrel.queue") << "VTQUEUE\x1A damaged";
    RunnerRig second({.home = home.Path(), .restoreWhole = false});
    EXPECT_EQ(second.restored.code, kQueueKeptAside) << second.restored.message;
    second.ScanDataFolder();
    second.ScanDataFolder();
    second.frame.Ui([&] { EXPECT_TRUE(second.doc.Pages().empty()); });
    EXPECT_TRUE(fs::exists(claims.string() + "-kept-1/00ab-cut-already.plt"));
    EXPECT_EQ(Counting(second.frame.Notes(), "-kept-1; drop them again to cut them"), 1u);
}

// What another user put at the queue's path, or at its lock's, is neither read nor written, and
// the queue is not used; nothing of theirs or of the victim's changes.
TEST(QueueFiles, AQueueOrLockThatIsNotThisUsersOwnIsNotUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root makes files of another user";
    struct Case {
        const char* name;
        std::function<void(const fs::path& queue, const fs::path& victim)> plant;
        const char* says;
    };
    const auto others = [](const fs::path& path) { ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kOtherUser), 0); };
    const Case cases[] = {
        {"a valid queue of another user's",
         [&](const fs::path& queue, const fs::path&) {
             std::ofstream(queue) << ValidQueueBytes();
             fs::permissions(queue, fs::perms(0666));
             others(queue);
         },
         "belongs to user 65534"},
        {"another user's link to the victim's file",
         [&](const fs::path& queue, const fs::path& victim) {
             fs::create_symlink(victim, queue);
             others(queue);
         },
         "a link another user made is not followed"},
        {"a lock another user made first",
         [&](const fs::path& queue, const fs::path&) {
             std::ofstream(queue.string() + ".lock");
             others(queue.string() + ".lock");
         },
         ".lock belongs to user 65534"},
        {"our own link in a folder everyone may change",
         [&](const fs::path& queue, const fs::path& victim) {
             fs::permissions(queue.parent_path(), fs::perms::all);
             fs::create_symlink(victim, queue);
         },
         "in a folder other users may change"},
        {"a FIFO", [&](const fs::path& queue, const fs::path&) { ASSERT_EQ(::mkfifo(queue.c_str(), 0600), 0); },
         "a FIFO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path shared = dir.Path() / "shared";
        fs::create_directory(shared);
        const fs::path victim = dir.Write("thesis.odt", "the victim's own work");
        const fs::path queue = shared / "vantrel.queue";
        c.plant(queue, victim);
        const auto before = Snapshot(dir.Path());
        QueueStore store(queue.string());
        Result result = store.Lock();
        SavedQueue saved;
        if (result.ok())
            result = store.Load(saved);
        EXPECT_FALSE(result.ok());
        EXPECT_NE(result.code, kQueueKeptAside);
        EXPECT_NE(result.message.find(c.says), std::string::npos) << result.message;
        EXPECT_TRUE(saved.pages.empty());
        struct stat lock {};
        if (::lstat((queue.string() + ".lock").c_str(), &lock) == 0 && lock.st_uid == ::geteuid())
            fs::remove(queue.string() + ".lock"); // the only file a refused queue may leave
        EXPECT_EQ(Snapshot(dir.Path()), before);
    }
}

// A queue too large to read is kept aside whole, never replaced by an empty one.
TEST(QueueFiles, AQueueTooLargeToReadIsKeptAside)
{
    TempDir dir;
    const std::string path = dir.Write("vantrel.queue", "VTQUEUE\x1A");
    fs::resize_file(path, kMaxQueueFileBytes + 1);
    QueueStore store(path);
    ASSERT_TRUE(store.Lock().ok());
    SavedQueue saved;
    const Result load = store.Load(saved);
    EXPECT_EQ(load.code, kQueueKeptAside) << load.message;
    EXPECT_EQ(fs::file_size(path + ".damaged"), kMaxQueueFileBytes + 1);
    EXPECT_FALSE(fs::exists(path));
}

// The same queue reached through a linked folder is the same queue: one lock, one claim folder.
TEST(QueueFiles, OneClaimFolderForAQueueWhateverPathLeadsToIt)
{
    TempDir dir;
    fs::create_directory(dir.Path() / "real");
    fs::create_directory_symlink(dir.Path() / "real", dir.Path() / "linked");
    const std::string viaLink = (dir.Path() / "linked" / "vantrel.queue").string();
    const std::string direct = (dir.Path() / "real" / "vantrel.queue").string();
    std::string first;
    {
        QueueStore store(viaLink);
        ASSERT_TRUE(store.Lock().ok());
        first = store.ClaimFolderName();
        QueueStore other(direct);
        EXPECT_NE(other.Lock().message.find("in use by another program"), std::string::npos);
    }
    QueueStore store(direct);
    ASSERT_TRUE(store.Lock().ok());
    EXPECT_EQ(store.ClaimFolderName(), first);
}
