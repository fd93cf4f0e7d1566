// Stopping a program with pages queued or a page in progress, and starting it again: SIGTERM (a
// logout, a shutdown) ends it cleanly and saves the queue, and kill -9 loses nothing the saved
// queue and the claimed files do not hold. After the restart every page is cut exactly once; the
// page that was in progress is cut again, asking for confirmation on the machine's panel.
#include "ProgramRig.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>

using namespace vantrel;
using namespace vantrel::test;

namespace {


struct Row {
    std::string program; // "watch" or "window"
    int signal;
    bool inProgress;
};

std::string Describe(const Row& row)
{
    return row.program + (row.signal == SIGKILL ? " killed -9" : " ended by SIGTERM") +
           (row.inProgress ? " with a page in progress" : " with pages queued");
}

void PrintTo(const Row& row, std::ostream* out)
{
    *out << Describe(row);
}

// One program, watch or window, started and stopped as the row says.
class Program {
public:
    Program(const std::string& kind, ProgramRig& rig) : m_kind(kind), m_rig(rig)
    {
#ifdef VANTREL_PROGRAM
        if (kind == "window")
            m_window = std::make_unique<WindowInstall>(VANTREL_PROGRAM, rig);
#endif
    }

    // With holdFirst the first page waits on the machine's panel for confirmation, so it stays in
    // progress for as long as the test likes.
    void Start(bool automatic, bool holdFirst)
    {
        const std::string autoStart = std::string("AutoStartWork=") + (automatic ? "1" : "0");
        const std::string confirm = std::string("FirstPageConfirm=") + (holdFirst ? "1" : "0");
        if (m_window) {
            m_window->WriteSettings(autoStart + "\n" + confirm + "\n");
            m_process = m_window->Start();
        } else {
            m_process = StartWatch(VANTREL_CLI, m_rig, "watch", {autoStart, confirm});
        }
    }

    fs::path QueueFile() const { return m_window ? m_window->QueueFile() : m_rig.Home() / "watch.queue"; }
    size_t QueuedPages() const { return ReadSavedQueue(QueueFile()).pages.size(); }
    std::string Log() const { return ReadText((m_rig.Home() / (m_window ? "window.log" : "watch.log")).string()); }
    // What the program told the operator and its log: the window's log file, watch's stderr.
    std::string Told() const
    {
        return m_window ? ReadText(m_window->LogFile().string()) : Log();
    }

    // SIGTERM, and how long the program took to end cleanly; none when it did not end.
    std::optional<std::chrono::milliseconds> StopTimed()
    {
        const auto sent = std::chrono::steady_clock::now();
        m_process->Signal(SIGTERM);
        const std::optional<int> exit = m_process->WaitExit(kProgramPatience);
        if (!exit)
            return std::nullopt;
        EXPECT_EQ(exit, 0) << Log();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    }

    // SIGTERM ends it cleanly; the window saves setting.ini too.
    void Stop(int signal)
    {
        m_process->Signal(signal);
        const std::optional<int> exit = m_process->WaitExit(kProgramPatience);
        if (signal == SIGKILL)
            return;
        EXPECT_EQ(exit, 0) << Log();
        if (m_window) {
            EXPECT_NE(m_window->Settings().find("BGColor="), std::string::npos) << "setting.ini was saved";
        }
    }

private:
    std::string m_kind;
    ProgramRig& m_rig;
    std::unique_ptr<WindowInstall> m_window;
    std::unique_ptr<Process> m_process;
};

std::vector<std::string> Programs()
{
    std::vector<std::string> programs = {"watch"};
#ifdef VANTREL_PROGRAM
    programs.push_back("window");
#endif
    return programs;
}

std::vector<Row> Rows()
{
    std::vector<Row> rows;
    for (const std::string& program : Programs())
        for (const int signal : {SIGTERM, SIGKILL})
            for (const bool inProgress : {false, true})
                rows.push_back({program, signal, inProgress});
    return rows;
}

} // namespace

class RestartTest : public ::testing::TestWithParam<Row> {};

TEST_P(RestartTest, EveryPageIsCutOnceAfterTheRestart)
{
    const Row& row = GetParam();
    ProgramRig rig;
    for (int n : {5, 6, 7})
        rig.Drop("f" + std::to_string(n) + ".plt", Zigzag(n));
    Program program(row.program, rig);
    program.Start(row.inProgress, true);
    ASSERT_TRUE(WaitUntil([&] { return program.QueuedPages() == 3 && rig.DataFiles().empty(); })) << program.Log();
    if (row.inProgress) {
        ASSERT_TRUE(WaitUntil([&] { return rig.MachineHoldsPage(); })) << program.Log();
    }
    program.Stop(row.signal);
    // The machine carries out what it holds without the program.
    if (row.inProgress) {
        rig.machine->Confirm();
        ASSERT_TRUE(rig.machine->WaitFor([](const sim::Status& s) { return s.state == mstate::Finished; }, 10s));
    }
    const std::vector<Header> before = Headers(*rig.machine);
    ASSERT_EQ(before.size(), row.inProgress ? 1u : 0u);

    const MachineOperator atTheMachine(*rig.machine);
    program.Start(true, false);
    ASSERT_TRUE(WaitUntil([&] { return rig.PagesTaken() == static_cast<int>(before.size()) + 3; })) << program.Log();
    ASSERT_TRUE(WaitUntil([&] { return program.QueuedPages() == 0; })) << program.Log();
    program.Stop(SIGTERM);

    std::vector<Header> after = Headers(*rig.machine);
    after.erase(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(before.size()));
    EXPECT_EQ(Counts(after), (std::multiset<int32_t>{5, 6, 7}));
    if (row.inProgress) {
        EXPECT_EQ(after.front(), (Header{before.front().count, true}))
            << "the interrupted page comes first and asks for confirmation";
    }
    // Of the drops only their results are left, each saying every page was cut, also for the pages
    // restored after the restart.
    const fs::path results = rig.Data() / "results";
    for (const auto& entry : fs::recursive_directory_iterator(rig.Data()))
        EXPECT_TRUE(entry.is_directory() || entry.path().parent_path() == results) << entry.path() << " is left";
    for (int n : {5, 6, 7}) {
        const std::string result = ReadText((results / ("f" + std::to_string(n) + ".plt.result.json")).string());
        EXPECT_NE(result.find("\"allDone\":true"), std::string::npos) << n << ": " << result;
    }
    rig.ExpectVictimUntouched();
}

// Nothing waits on the operator: a failure is told in a note, the status bar and the log, never in
// a box that holds a worker, so automatic work goes on and SIGTERM ends the program at once.
class NoBoxTest : public ::testing::TestWithParam<std::string> {
protected:
    // SIGTERM ends the program with 0 within a second; the time is the test's sigtermMs.
    void ExpectEndsWithinASecond(Program& program)
    {
        const std::optional<std::chrono::milliseconds> took = program.StopTimed();
        ASSERT_TRUE(took) << "still running: " << program.Told();
        EXPECT_LT(*took, 1s);
        RecordProperty("sigtermMs", static_cast<int>(took->count()));
    }
};

// The link dropped at the first page's header: the page is told failed and sent again, and every
// page is cut once the link is back.
TEST_P(NoBoxTest, AFailedPageIsToldAndAutomaticWorkGoesOn)
{
    ProgramRig rig;
    rig.machine->SetFaults({.dropAtHeader = true});
    for (int n : {5, 6, 7})
        rig.Drop("f" + std::to_string(n) + ".plt", Zigzag(n));
    Program program(GetParam(), rig);
    const MachineOperator atTheMachine(*rig.machine);
    program.Start(true, false);
    ASSERT_TRUE(WaitUntil([&] { return rig.PagesTaken() == 3 && program.QueuedPages() == 0; })) << program.Told();
    EXPECT_NE(program.Told().find("-3"), std::string::npos) << program.Told();
    program.Stop(SIGTERM);
}

// The link dropped at the first block and down since, with automatic work on: once the failure is
// told, SIGTERM ends the program within a second, and every page is cut after the restart.
TEST_P(NoBoxTest, SigtermEndsTheProgramWithinASecondWhileTheLinkIsDown)
{
    ProgramRig rig;
    rig.machine->SetFaults({.dropAtBlock = 0, .downAfterDrop = true});
    for (int n : {5, 6, 7})
        rig.Drop("f" + std::to_string(n) + ".plt", Zigzag(n));
    Program program(GetParam(), rig);
    program.Start(true, false);
    ASSERT_TRUE(WaitUntil([&] { return program.Told().find("-2") != std::string::npos; })) << program.Told();
    ExpectEndsWithinASecond(program);

    rig.machine->SetFaults({});
    const MachineOperator atTheMachine(*rig.machine);
    program.Start(true, false);
    ASSERT_TRUE(WaitUntil([&] { return rig.PagesTaken() == 3 && program.QueuedPages() == 0; })) << program.Told();
    program.Stop(SIGTERM);
}

// A machine that takes every frame and never answers holds each exchange for the reply's time:
// SIGTERM ends the exchange, and the program, at once. So does a queue that cannot be saved.
TEST_P(NoBoxTest, SigtermEndsTheProgramWithinASecondWhileTheMachineIsSilent)
{
    ProgramRig rig;
    rig.Drop("f5.plt", Zigzag(5));
    Program program(GetParam(), rig);
    program.Start(false, false);
    ASSERT_TRUE(WaitUntil([&] { return program.QueuedPages() == 1; })) << program.Told();
    rig.machine->SetFaults({.silent = true});
    rig.machine->ClearLog();
    ASSERT_TRUE(WaitUntil([&] { return !rig.machine->FrameLog().empty(); })) << "a frame waits for its reply";
    ExpectEndsWithinASecond(program);
}

// A damaged queue is told as the program starts, while the end signals wait for the window.
TEST_P(NoBoxTest, SigtermEndsTheProgramWithinASecondAfterADamagedQueueIsTold)
{
    ProgramRig rig;
    Program program(GetParam(), rig);
    std::ofstream(program.QueueFile()) << "not a page queue";
    program.Start(false, false);
    ASSERT_TRUE(WaitUntil([&] { return program.Told().find("kept as") != std::string::npos; })) << program.Told();
    ExpectEndsWithinASecond(program);
}

TEST_P(NoBoxTest, SigtermEndsTheProgramWithinASecondWhileTheQueueCannotBeSaved)
{
    ProgramRig rig;
    Program program(GetParam(), rig);
    program.Start(true, false);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(program.QueueFile()); })) << program.Told();
    // The queue's place taken by a folder that holds something: no save can replace it.
    fs::remove(program.QueueFile());
    fs::create_directories(program.QueueFile() / "taken");
    rig.Drop("f5.plt", Zigzag(5));
    ASSERT_TRUE(WaitUntil([&] { return program.Told().find("not saved") != std::string::npos; })) << program.Told();
    ExpectEndsWithinASecond(program);
}

INSTANTIATE_TEST_SUITE_P(Programs, NoBoxTest, ::testing::ValuesIn(Programs()));

INSTANTIATE_TEST_SUITE_P(Programs, RestartTest, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& row) {
                             std::string name = Describe(row.param);
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });
