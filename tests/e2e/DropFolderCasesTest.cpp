// The drop folder as others use it, good and hostile, run by the real watcher (vantrel-cli watch)
// against the simulated machine. In every case: no hang, no file outside the folder touched, no
// page lost, none cut twice. Each file dropped is a polyline whose point count names it.
#include "ProgramRig.h"

#include <sys/stat.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The file every case drops beside its own: its page shows the watcher at work.
constexpr int kPlainPoints = 4;

// Automatic work asks for confirmation on the machine's panel for every page after the first; the
// operator there gives it.
struct WatchRun : ProgramRig {
    MachineOperator atTheMachine{*machine};

    std::unique_ptr<Process> Watch(const std::string& name = "watch", const std::vector<std::string>& sets = {},
                                   std::optional<uid_t> user = std::nullopt)
    {
        std::vector<std::string> all = {"AutoStartWork=1"};
        all.insert(all.end(), sets.begin(), sets.end());
        return StartWatch(VANTREL_CLI, *this, name, all, "", user);
    }
    std::string Log(const std::string& name = "watch") const { return ReadText((Home() / (name + ".log")).string()); }
    bool Logged(std::string_view text, const std::string& name = "watch") const
    {
        return Log(name).find(text) != std::string::npos;
    }
    size_t TimesLogged(std::string_view text) const
    {
        const std::string log = Log();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }
    // The watcher ends at SIGTERM, cleanly and soon.
    void Stop(Process& watch) const
    {
        watch.Signal(SIGTERM);
        EXPECT_EQ(watch.WaitExit(kProgramPatience), 0) << Log();
    }
};

struct Case {
    std::string name;
    std::function<void(WatchRun&)> drop;
    std::multiset<int32_t> cut;             // the point counts of the pages the machine gets
    std::vector<std::string> told;          // on stderr, each once
    std::vector<std::string> left;          // still in the drop folder afterwards
    std::vector<std::string> rejected;      // in rejected/ afterwards
};

std::vector<Case> Cases()
{
    return {
        {"symlinked entry",
         [](WatchRun& r) { fs::create_symlink(r.Victim() / "victim.plt", r.Data() / "link.plt"); },
         {kPlainPoints}, {"link.plt is not a plain file; it is left where it is"}, {"link.plt"}, {}},
        {"FIFO", [](WatchRun& r) { ASSERT_EQ(mkfifo((r.Data() / "pipe.plt").c_str(), 0600), 0); }, {kPlainPoints},
         {"pipe.plt is not a plain file; it is left where it is"}, {"pipe.plt"}, {}},
        {"modification time a year ahead",
         [](WatchRun& r) {
             r.Drop("future.plt", Zigzag(5));
             fs::last_write_time(r.Data() / "future.plt", fs::file_time_type::clock::now() + 24h * 365);
         },
         {kPlainPoints, 5}, {}, {}, {}},
        {"not a plot file", [](WatchRun& r) { r.Drop("letter.txt", "Dear customer, your order is ready."); },
         {kPlainPoints}, {"letter.txt moved to rejected/: no pages: nothing in it to draw or cut"}, {}, {"letter.txt"}},
        {"over 8,000,000 bytes",
         [](WatchRun& r) { r.Drop("big.plt", Zigzag(6) + std::string(8400000 - Zigzag(6).size(), ';')); },
         {kPlainPoints}, {"big.plt moved to rejected/: big.plt: 8400000 bytes; a plot file holds 10 to 8000000 bytes"},
         {}, {"big.plt"}},
        {"a number after DF", [](WatchRun& r) { r.Drop("df.plt", "IN;PU0,0;PD10,10;DF5;"); }, {kPlainPoints},
         {"df.plt moved to rejected/: df.plt, byte 19: a number follows DF"}, {}, {"df.plt"}},
    };
}

} // namespace

TEST(DropFolderCases, EachCaseKeepsEveryPageAndTouchesNothingOutside)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        WatchRun run;
        run.Drop("plain.plt", Zigzag(kPlainPoints));
        c.drop(run);
        auto watch = run.Watch();
        ASSERT_TRUE(WaitUntil([&] {
            bool all = run.PagesTaken() == static_cast<int>(c.cut.size());
            for (const std::string& text : c.told)
                all = all && run.Logged(text);
            return all;
        })) << run.Log();
        run.Stop(*watch);
        EXPECT_EQ(Counts(Headers(*run.machine)), c.cut);
        for (const std::string& text : c.told)
            EXPECT_EQ(run.TimesLogged(text), 1u) << text;
        EXPECT_EQ(run.DataFiles(), c.left);
        for (const std::string& name : c.rejected) {
            EXPECT_TRUE(fs::exists(run.Data() / "rejected" / name)) << name;
            EXPECT_NE(ReadText((run.Data() / "rejected" / "reasons.log").string()).find(" " + name + ": "),
                      std::string::npos);
        }
        run.ExpectVictimUntouched();
    }
}

// Turned into a symlink to another folder while it is watched, the drop folder is refused at the
// next scan: the folder it points at is left alone and automatic work goes off.
TEST(DropFolderCases, DataFolderSwappedForASymlink)
{
    WatchRun run;
    run.Drop("plain.plt", Zigzag(kPlainPoints));
    auto watch = run.Watch();
    ASSERT_TRUE(WaitUntil([&] { return run.PagesTaken() == 1; })) << run.Log();
    fs::rename(run.Data(), run.Home() / "data.old");
    fs::create_directory_symlink(run.Victim(), run.Data());
    ASSERT_TRUE(WaitUntil([&] { return run.Logged("automatic work is off"); })) << run.Log();
    EXPECT_TRUE(run.Logged("The data folder is not used: " + run.Data().string() + " is not a folder")) << run.Log();
    run.Stop(*watch);
    EXPECT_EQ(Counts(Headers(*run.machine)), std::multiset<int32_t>{kPlainPoints});
    run.ExpectVictimUntouched();
}

// Renamed in under the name of a file already claimed and being read, a new file is a new file.
TEST(DropFolderCases, FileReplacedUnderTheSameName)
{
    WatchRun run;
    run.Drop("job.plt", Zigzag(5));
    auto watch = run.Watch();
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(run.Data() / "job.plt"); }));
    run.Drop(".job.plt.part", Zigzag(7));
    fs::rename(run.Data() / ".job.plt.part", run.Data() / "job.plt");
    ASSERT_TRUE(WaitUntil([&] { return run.PagesTaken() == 2; })) << run.Log();
    run.Stop(*watch);
    EXPECT_EQ(Counts(Headers(*run.machine)), (std::multiset<int32_t>{5, 7}));
}

// Two watchers on one folder, each with its own queue and machine, take every file once.
TEST(DropFolderCases, TwoWatchersOnOneFolder)
{
    WatchRun run;
    ProgramRig other;
    const MachineOperator atTheOtherMachine(*other.machine);
    std::multiset<int32_t> dropped;
    for (int n = 3; n < 15; ++n) {
        run.Drop("f" + std::to_string(n) + ".plt", Zigzag(n));
        dropped.insert(n);
    }
    auto first = run.Watch("first");
    auto second = StartWatch(VANTREL_CLI, run, "second", {"AutoStartWork=1"}, other.address);
    ASSERT_TRUE(WaitUntil([&] { return run.PagesTaken() + other.PagesTaken() == 12 && run.DataFiles().empty(); }))
        << run.Log("first") << run.Log("second");
    run.Stop(*first);
    run.Stop(*second);
    std::multiset<int32_t> cut = Counts(Headers(*run.machine));
    cut.merge(Counts(Headers(*other.machine)));
    EXPECT_EQ(cut, dropped);
}

// A file that grows for a while is taken once it has stood still, whole.
TEST(DropFolderCases, FileStillBeingWritten)
{
    WatchRun run;
    auto watch = run.Watch();
    const std::string whole = Zigzag(60);
    {
        std::ofstream file(run.Data() / "growing.plt", std::ios::binary);
        for (size_t at = 0; at < whole.size(); at += 8) {
            file << whole.substr(at, 8) << std::flush;
            std::this_thread::sleep_for(10ms);
        }
    }
    ASSERT_TRUE(WaitUntil([&] { return run.PagesTaken() == 1; })) << run.Log();
    run.Stop(*watch);
    EXPECT_EQ(Counts(Headers(*run.machine)), std::multiset<int32_t>{60});
}

// Told once; taken once it has changed (here its permissions). Root reads every file, so under
// root the watcher runs as user 65534, whose home and drop folder they then are.
TEST(DropFolderCases, UnreadableFile)
{
    constexpr uid_t kOtherUser = 65534;
    WatchRun run;
    std::optional<uid_t> user;
    if (::geteuid() == 0) {
        user = kOtherUser;
        for (const fs::path& own : {run.Home(), run.Data()})
            ASSERT_EQ(::chown(own.c_str(), kOtherUser, kOtherUser), 0);
        fs::permissions(run.Home(), fs::perms(0755));
    }
    run.Drop("locked.plt", Zigzag(7));
    if (user)
        ASSERT_EQ(::chown((run.Data() / "locked.plt").c_str(), kOtherUser, kOtherUser), 0);
    fs::permissions(run.Data() / "locked.plt", fs::perms::none);
    run.Drop("plain.plt", Zigzag(kPlainPoints));
    auto watch = run.Watch("watch", {}, user);
    ASSERT_TRUE(WaitUntil([&] { return run.PagesTaken() == 1 && run.Logged("locked.plt cannot be read"); }))
        << run.Log();
    fs::permissions(run.Data() / "locked.plt", fs::perms::owner_read);
    ASSERT_TRUE(WaitUntil([&] { return run.PagesTaken() == 2; })) << run.Log();
    run.Stop(*watch);
    EXPECT_EQ(run.TimesLogged("locked.plt cannot be read"), 1u);
    EXPECT_EQ(Counts(Headers(*run.machine)), (std::multiset<int32_t>{kPlainPoints, 7}));
}
