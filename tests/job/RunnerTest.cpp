// The job runner with its poll and job threads against the simulated machine.
#include "RunnerRig.h"

#include "base/ByteOrder.h"
#include "link/LinkState.h"

#include <fstream>
#include <future>

using namespace vantrel;
using namespace vantrel::test;

namespace {

constexpr std::string_view kSquare = "IN;SP4;PU0,0;PD4000,0,4000,4000,0,4000,0,0;";

struct SentFrames {
    std::vector<int32_t> blockIndexes;
    std::vector<int32_t> headerCounts;
    int pauses = 0;
    int cancels = 0;
};

SentFrames Sent(const sim::Machine& machine)
{
    SentFrames sent;
    for (const auto& f : machine.FrameLog()) {
        if (f[1] == cmd::BlockIndex)
            sent.blockIndexes.push_back(GetLeI32(f.data() + 2));
        else if (f[1] == cmd::StartNow || f[1] == cmd::StartWithConfirm)
            sent.headerCounts.push_back(GetLeI32(f.data() + 2));
        sent.pauses += f[1] == cmd::Pause;
        sent.cancels += f[1] == cmd::Cancel;
    }
    return sent;
}

class RunnerTest : public RunnerRig, public ::testing::Test {
protected:
    explicit RunnerTest(const RigOptions& options = {}) : RunnerRig(options) {}

    // The operator's start, and the wait until the page has been reported done.
    void StartAndFinish()
    {
        const int done = frame.pagesDone;
        frame.Ui([this] { runner.OnStartPage(StartRequest::Operator); });
        ASSERT_TRUE(WaitUi([&] { return frame.pagesDone > done && !runner.IsJobRunning(); }));
    }

    int PagesTaken() { return sim.machine->CurrentStatus().pagesTaken; }
};

class AutoConfirmTest : public RunnerTest {
protected:
    AutoConfirmTest() : RunnerTest({.autoConfirm = true}) {}
};

// At speed 1 the machine takes seconds over a long line, long enough to be paused and stopped.
class SlowMachineTest : public RunnerTest {
protected:
    SlowMachineTest() : RunnerTest({.machineSpeed = 1.0}) {}
};

} // namespace

TEST_F(RunnerTest, DroppedFileIsReadSentCarriedOutAndSentAgainWithConfirmation)
{
    settings.AutoStartWork = 1;
    const std::string file = dir.Write("data/square.plt", kSquare);
    runner.StartPollThread();

    ASSERT_TRUE(WaitMachine([](const sim::Status& s) { return s.pagesTaken == 1; }));
    ASSERT_TRUE(WaitUi([&] { return frame.pagesDone == 1; }));
    EXPECT_FALSE(std::filesystem::exists(file));
    const std::vector<PlotPoint> sent = frame.Ui([&] {
        EXPECT_EQ(doc.m_Pages.size(), 1u);
        EXPECT_EQ(doc.m_Pages.at(0).m_nCopies, 0);
        EXPECT_EQ(state.ConfirmNextPage, 1);
        return runner.PointList();
    });
    EXPECT_EQ(ReadJsonRecords(PageJsonFile(1)), AsRecords(sent));
    EXPECT_EQ(sim.machine->LastPage()->startCode, cmd::StartNow);

    // A finished machine is not started automatically; once it is ready again the head page goes
    // out a second time, now asking for confirmation on the machine's panel.
    const int starts = frame.starts;
    ASSERT_TRUE(WaitUi([&] { return frame.starts >= starts + 3; }));
    EXPECT_EQ(PagesTaken(), 1);
    frame.Ui([this] { runner.Cancel(); });
    ASSERT_TRUE(WaitMachine([](const sim::Status& s) { return s.pagesTaken == 2 && s.awaitingConfirm; }));
    EXPECT_EQ(sim.machine->LastPage()->startCode, cmd::StartWithConfirm);
    EXPECT_EQ(state.ConfirmNextPage, 0);
    sim.machine->Confirm();
    ASSERT_TRUE(WaitUi([&] { return frame.pagesDone == 2; }));
    frame.Ui([&] { EXPECT_EQ(doc.m_Pages.at(0).m_nCopies, 0); });
    EXPECT_TRUE(frame.Messages().empty());
}

TEST_F(AutoConfirmTest, OperatorStartsAStoppedOrFinishedMachineAndAutomaticWorkDoesNot)
{
    settings.AutoStartWork = 1;
    sim.machine->ForceState(mstate::Stopped);
    AddPage(PenLine(10));
    runner.StartPollThread();
    for (const uint8_t held : {mstate::Stopped, mstate::Finished}) {
        SCOPED_TRACE(int{held});
        sim.machine->ForceState(held);
        ASSERT_TRUE(WaitUi([&] { return state.MachineState == held; }));
        const int starts = frame.starts;
        const int taken = PagesTaken();
        ASSERT_TRUE(WaitUi([&] { return frame.starts >= starts + 3; }));
        EXPECT_EQ(PagesTaken(), taken);
        StartAndFinish();
        EXPECT_EQ(PagesTaken(), taken + 1);
    }
    sim.machine->ForceState(mstate::Ready);
    ASSERT_TRUE(WaitMachine([](const sim::Status& s) { return s.pagesTaken == 3; }));
}

TEST_F(SlowMachineTest, PauseAndCancelReachTheMachineOnlyInTheirStates)
{
    LinkUp();
    frame.Ui([this] {
        runner.Pause();
        runner.Cancel();
    });
    EXPECT_EQ(Sent(*sim.machine).pauses + Sent(*sim.machine).cancels, 0);

    AddPage(PenLine(2, 80000));
    frame.Ui([this] { runner.OnStartPage(StartRequest::Operator); });
    ASSERT_TRUE(WaitUi([&] { return state.MachineState == mstate::Working; }));
    frame.Ui([this] { runner.Pause(); });
    ASSERT_TRUE(WaitMachine([](const sim::Status& s) { return s.state == mstate::Paused; }));
    ASSERT_TRUE(WaitUi([&] { return state.MachineState == mstate::Paused; }));
    EXPECT_TRUE(runner.IsJobRunning());
    frame.Ui([this] { runner.Cancel(); });
    ASSERT_TRUE(WaitUi([&] { return frame.pagesDone == 1 && !runner.IsJobRunning(); }));
    EXPECT_EQ(sim.machine->CurrentStatus().state, mstate::Stopped);
    frame.Ui([&] { EXPECT_EQ(doc.m_Pages.at(0).m_nCopies, 0); });
}

// The machine drops off the network and comes back. Three failed polls mark the link lost; the
// next exchange must connect afresh, read the parameters again and then poll the state.
TEST_F(RunnerTest, LostLinkCountsAfterThreeFailedPollsAndParametersAreReadAgain)
{
    runner.StartPollThread();
    ASSERT_TRUE(WaitUi([&] { return state.ParaLoaded && state.MachineState == mstate::Ready; }));
    const uint16_t port = sim.Port();
    sim.server.reset();
    ASSERT_TRUE(WaitUi([&] { return !state.ParaLoaded && state.MachineState == mstate::NotConnected; }));
    state.MachineParaCopy.Set({});

    std::string error;
    sim.server = sim::TcpServer::Start(*sim.machine, "127.0.0.1", port, error);
    ASSERT_TRUE(sim.server) << error;
    ASSERT_TRUE(WaitUi([&] { return state.ParaLoaded && state.MachineState == mstate::Ready; }));
    EXPECT_EQ(state.MachineParaCopy.Get(), sim.machine->Params());
}

// 0, 256 and 257 points. The first page loses its one curve (a single point) to the
// preparation and is still sent: an end mark of 0 blocks and a header of 0 points.
TEST_F(RunnerTest, PagesTravelInWholeBlocks)
{
    COnePage dot;
    dot.m_Curves.emplace_back().m_pPoints = {{5, 5}, {5, 5}};
    struct Case {
        COnePage page;
        std::vector<int32_t> blockIndexes;
        int32_t points;
    };
    const std::vector<Case> cases = {{dot, {0}, 0}, {PenLine(256), {0, 1}, 256}, {PenLine(257), {0, 1, 2}, 257}};
    LinkUp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        sim.machine->ClearLog();
        frame.Ui([&] { doc.m_Pages = {c.page}; });
        StartAndFinish();
        const SentFrames sent = Sent(*sim.machine);
        EXPECT_EQ(sent.blockIndexes, c.blockIndexes);
        EXPECT_EQ(sent.headerCounts, std::vector<int32_t>{c.points});
    }
    EXPECT_TRUE(frame.Messages().empty());
}

TEST_F(RunnerTest, PageThatCannotBeSentGivesUpTheWholeList)
{
    struct Case {
        COnePage page;
        std::string message;
    };
    // The table is 2500 mm long, 100,000 units.
    const std::vector<Case> cases = {{PenLine(2, 100001), "OutofSize X"},
                                     {PenLine(kMaxPagePoints + 1, 1), "Data Overflow"}};
    LinkUp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        sim.machine->ClearLog();
        frame.Ui([&] { doc.m_Pages = {c.page, PenLine(2)}; });
        frame.Ui([&] {
            runner.OnStartPage(StartRequest::Operator);
            EXPECT_FALSE(runner.IsJobRunning());
            EXPECT_TRUE(doc.m_Pages.empty());
            EXPECT_TRUE(runner.WorkPage().m_Curves.empty());
            EXPECT_TRUE(runner.PointList().empty());
        });
        EXPECT_EQ(frame.Messages().back(), c.message);
        EXPECT_TRUE(Sent(*sim.machine).blockIndexes.empty());
    }
}

TEST_F(RunnerTest, UnreadableStartPointRefusesTheStartWithoutAWord)
{
    LinkUp();
    AddPage(PenLine(3));
    SetFaults([](sim::Faults& f) { f.garbleEvery = 1; });
    frame.Ui([&] {
        runner.OnStartPage(StartRequest::Operator);
        EXPECT_FALSE(runner.IsJobRunning());
        ASSERT_EQ(doc.m_Pages.size(), 1u);
        EXPECT_EQ(doc.m_Pages[0].m_nCopies, 1);
    });
    EXPECT_TRUE(frame.Messages().empty());
    EXPECT_EQ(PagesTaken(), 0);
}

TEST_F(RunnerTest, HeadPageWithoutCurvesIsDroppedAndNothingSent)
{
    LinkUp();
    AddPage(COnePage{});
    AddPage(PenLine(3));
    frame.Ui([&] {
        runner.OnStartPage(StartRequest::Operator);
        EXPECT_FALSE(runner.IsJobRunning());
        EXPECT_EQ(doc.m_Pages.size(), 1u);
    });
    EXPECT_TRUE(Sent(*sim.machine).blockIndexes.empty());
}

// The data folder is scanned as the poll thread scans it, one call at a time.
TEST_F(RunnerTest, DataFolderKeepsFilesThatFailedForOurReasonAndDeletesRejectedOnes)
{
    const std::string fonts = settings.FontEnPath;
    settings.FontEnPath = (dir.Path() / "missing.bin").string();
    const std::string square = dir.Write("data/square.plt", kSquare);
    for (int scan = 0; scan < 4; ++scan)
        frame.checkDataDir();
    EXPECT_TRUE(std::filesystem::exists(square));
    ASSERT_EQ(frame.Messages().size(), 1u);
    EXPECT_NE(frame.Messages()[0].find("square.plt"), std::string::npos);

    settings.FontEnPath = fonts;
    const std::string tiny = dir.Write("data/tiny.plt", "IN;");
    frame.checkDataDir();
    frame.checkDataDir();
    EXPECT_FALSE(std::filesystem::exists(square));
    EXPECT_FALSE(std::filesystem::exists(tiny));
    frame.Ui([&] { EXPECT_EQ(doc.m_Pages.size(), 1u); });
    EXPECT_EQ(frame.Messages().size(), 1u);
}

// Drawings come in through the same door: read and deleted, or refused and deleted.
TEST_F(RunnerTest, DataFolderTakesDxfAndSvgDrawings)
{
    const std::string dxf = dir.Write("data/a.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n1\n10\n0\n20\n0\n11\n10\n21\n0\n"
                                                     "0\nENDSEC\n0\nEOF\n");
    const std::string svg = dir.Write("data/b.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><line x2=\"9\" stroke=\"red\"/></svg>");
    const std::string bad = dir.Write("data/c.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M 0 0 L q\"/></svg>");
    frame.checkDataDir();
    frame.checkDataDir();
    for (const std::string& file : {dxf, svg, bad})
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
    frame.Ui([&] {
        ASSERT_EQ(doc.m_Pages.size(), 2u);
        EXPECT_EQ(doc.m_Pages[0].m_strName, "a.dxf");
        EXPECT_EQ(doc.m_Pages[0].m_Curves.at(0).m_nKind, kKindFullCut);
        EXPECT_EQ(doc.m_Pages[1].m_strName, "b.svg");
    });
    EXPECT_TRUE(frame.Messages().empty());
}

TEST_F(RunnerTest, FileStillBeingWrittenIsReadOnlyOnceComplete)
{
    fileClock.hours = -1; // every file is younger than a second
    const std::string file = dir.Write("data/square.plt", kSquare.substr(0, 20));
    for (int scan = 0; scan < 3; ++scan)
        frame.checkDataDir();
    std::ofstream(file, std::ios::app) << kSquare.substr(20);
    for (int scan = 0; scan < 3; ++scan)
        frame.checkDataDir();
    EXPECT_TRUE(std::filesystem::exists(file));
    frame.Ui([&] { EXPECT_TRUE(doc.m_Pages.empty()); });

    fileClock.hours = 1;
    frame.checkDataDir();
    EXPECT_FALSE(std::filesystem::exists(file));
    frame.Ui([&] {
        ASSERT_EQ(doc.m_Pages.size(), 1u);
        EXPECT_EQ(doc.m_Pages[0].m_Curves.at(0).m_pPoints.size(), 5u);
    });
}

// Told to stop, the job thread makes no further exchange and no further call on the frame, and the
// runner can go away with the page it was sending.
TEST(RunnerStop, JobThreadStopsInTheMiddleOfATransfer)
{
    auto rig = std::make_unique<RunnerRig>(RigOptions{.pace = {.pause = 1ms, .dataDirPause = 1ms, .queryGap = 1ms,
                                                              .announcePause = 20ms}});
    rig->LinkUp();
    rig->frame.Ui([&] {
        rig->doc.m_Pages = {PenLine(40 * kRecordsPerBlock, 1)};
        rig->runner.OnStartPage(StartRequest::Operator);
    });
    ASSERT_TRUE(rig->WaitUi([&] { return rig->sim.machine->QuartersReceived() >= 4; }));
    rig->runner.Stop();
    EXPECT_TRUE(rig->runner.Stopped());
    EXPECT_LT(Sent(*rig->sim.machine).blockIndexes.size(), 40u);
    EXPECT_TRUE(Sent(*rig->sim.machine).headerCounts.empty());
    EXPECT_EQ(rig->frame.pagesDone, 0);
    rig.reset();
}

// The last thread to end says so, once: what the window waits for before it lets the runner go.
TEST_F(SlowMachineTest, JobThreadStopsWhileTheMachineWorks)
{
    runner.StartPollThread();
    ASSERT_TRUE(WaitUi([&] { return state.ParaLoaded && state.MachineState == mstate::Ready; }));
    AddPage(PenLine(2, 80000));
    frame.Ui([this] { runner.OnStartPage(StartRequest::Operator); });
    ASSERT_TRUE(WaitUi([&] { return state.MachineState == mstate::Working; }));
    std::promise<bool> ended;
    std::atomic<int> calls{0};
    ASSERT_FALSE(runner.RequestStop([&] {
        if (++calls == 1)
            ended.set_value(runner.Stopped());
    }));
    auto signal = ended.get_future();
    ASSERT_EQ(signal.wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(signal.get());
    EXPECT_TRUE(runner.RequestStop([&] { ++calls; }));
    runner.Stop();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(frame.pagesDone, 0);
    EXPECT_EQ(sim.machine->CurrentStatus().state, mstate::Working);
}
