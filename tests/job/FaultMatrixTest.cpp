// The job runner against a machine that fails in every way the simulated one can: the link drops
// in the middle of a page, blocks are refused, replies come garbled or too late, the machine
// restarts, reports a memory error or is unplugged from USB. In every case the program must stay
// up and responsive, keep the page, show the machine's true state and carry on once the machine
// is back.
#include "RunnerRig.h"

#include "UsbStandIn.h"
#include "link/CMyEth.h"
#include "link/LinkState.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

// What the user-interface thread may spend on one piece of work beyond a reply time-out: the
// handler's own work on a small page, and a loaded machine's scheduling.
constexpr auto kUiSlack = 500ms;
// Three polls that each wait out a late reply take this long and more.
constexpr auto kLatePatience = 40s;

// Three blocks of point records.
constexpr int kPagePoints = 600;

class FaultTest : public RunnerRig, public ::testing::Test {
protected:
    explicit FaultTest(const RigOptions& options = {.autoConfirm = true}) : RunnerRig(options) {}

    void TearDown() override
    {
        runner.Stop();
        const auto longest = frame.longestUiWork.load();
        RecordProperty("longestUiWorkUs", std::to_string(longest.count() / 1000));
        EXPECT_LT(longest, kReplyTimeout + kUiSlack);
    }

    // The page goes out when the machine is ready, as automatic work sends it.
    void StartAutomaticWork()
    {
        settings.AutoStartWork = 1;
        AddPage(PenLine(kPagePoints));
        runner.StartPollThread();
    }

    // The machine answers again: the page is carried out whole and reported done for the
    // pagesDone-th time, the page list still holds it and the state shown is the machine's.
    void ExpectWorkGoesOn(int pagesDone = 1)
    {
        ASSERT_TRUE(WaitUi([&] {
            return frame.pagesDone == pagesDone && !runner.IsJobRunning() && state.MachineState == mstate::Finished &&
                   sim.machine->CurrentStatus().state == mstate::Finished;
        }));
        const auto taken = sim.machine->LastPage();
        ASSERT_TRUE(taken);
        frame.Ui([&] {
            EXPECT_EQ(taken->Records(), AsRecords(runner.PointList()));
            EXPECT_EQ(runner.PointList().size(), size_t{kPagePoints});
            ASSERT_EQ(doc.m_Pages.size(), 1u);
            EXPECT_EQ(doc.m_Pages[0].m_strName, "line.plt");
            EXPECT_EQ(doc.m_Pages[0].m_nCopies, 0);
        });
    }

    // A send that fails is reported with its code and the page done; the page goes out again,
    // asking for confirmation, once the link is back.
    void ExpectFailedSendIsMadeGood(int code)
    {
        StartAutomaticWork();
        ASSERT_TRUE(WaitUi([&] { return frame.pagesDone == 1 && MessageEndsWith(code); }));
        ExpectWorkGoesOn(2);
        EXPECT_EQ(sim.machine->LastPage()->startCode, cmd::StartWithConfirm);
        EXPECT_EQ(frame.Messages().size(), 1u);
    }

    bool WaitLost(std::chrono::milliseconds patience = kPatience)
    {
        return frame.WaitFor([&] { return state.MachineState == mstate::NotConnected && !state.ParaLoaded; }, patience);
    }

    // The machine's network side goes away and comes back on the same port.
    void RestartServer()
    {
        const uint16_t port = sim.Port();
        sim.server.reset();
        ASSERT_TRUE(WaitUi([&] { return state.MachineState == mstate::NotConnected; }));
        std::string error;
        sim.server = sim::TcpServer::Start(*sim.machine, "127.0.0.1", port, error);
        ASSERT_TRUE(sim.server) << error;
    }

    bool MessageEndsWith(int code)
    {
        const auto messages = frame.Messages();
        return !messages.empty() && messages.front().ends_with(std::to_string(code));
    }
};

// At speed 1 a long line keeps the machine working for seconds.
class SlowFaultTest : public FaultTest {
protected:
    SlowFaultTest() : FaultTest({.machineSpeed = 1.0, .autoConfirm = true}) {}
};

} // namespace

TEST_F(FaultTest, LinkDroppedWhileBlocksTravel)
{
    SetFaults([](sim::Faults& f) { f.dropAtBlock = 1; });
    ExpectFailedSendIsMadeGood(kPageTransferFailed);
}

TEST_F(FaultTest, LinkDroppedAtThePageHeader)
{
    SetFaults([](sim::Faults& f) { f.dropAtHeader = true; });
    ExpectFailedSendIsMadeGood(kPageHeaderFailed);
}

// The machine keeps working while the link is gone; the job thread shows the link lost, finds the
// machine again and follows the page to its end.
TEST_F(SlowFaultTest, LinkDroppedWhileThePageRuns)
{
    LinkUp();
    AddPage(PenLine(2, 80000));
    frame.Operator([this] { runner.OnStartPage(StartRequest::Operator); });
    ASSERT_TRUE(WaitUi([&] { return state.MachineState == mstate::Working; }));
    RestartServer();
    ASSERT_TRUE(WaitUi([&] { return state.MachineState == mstate::Working; }));
    EXPECT_EQ(frame.pagesDone, 0);
    sim.machine->ForceState(mstate::Finished);
    ASSERT_TRUE(WaitUi([&] { return frame.pagesDone == 1 && !runner.IsJobRunning(); }));
    EXPECT_EQ(sim.machine->CurrentStatus().pagesTaken, 1);
    EXPECT_TRUE(frame.Messages().empty());
}

// A refused block is sent again; a reply of the wrong length fails its exchange, which is tried
// again, or fails the send of the page, which is then sent again. The page arrives whole.
TEST_F(FaultTest, RefusedBlockAndGarbledReplies)
{
    SetFaults([](sim::Faults& f) {
        f.refuseBlock = 1;
        f.refuseQuarter = 2;
        f.garbleEvery = 5;
    });
    StartAutomaticWork();
    ASSERT_TRUE(WaitUi([&] {
        return sim.machine->CurrentStatus().state == mstate::Finished && !runner.IsJobRunning() &&
               state.MachineState == mstate::Finished;
    }));
    ExpectWorkGoesOn(frame.pagesDone);
    for (const std::string& text : frame.Messages())
        EXPECT_TRUE(text.ends_with(std::to_string(kPageTransferFailed)) ||
                    text.ends_with(std::to_string(kPageHeaderFailed)))
            << text;
}

// Replies later than the time-out: every exchange fails after one time-out, the operator's start
// included, even while the poll thread holds the link; three failed polls show the link lost, and
// once the replies are in time again the page goes out.
TEST_F(FaultTest, RepliesLaterThanTheTimeout)
{
    LinkUp();
    AddPage(PenLine(kPagePoints));
    SetFaults([](sim::Faults& f) { f.replyDelay = kReplyTimeout + 500ms; });
    sim.machine->ClearLog();
    runner.StartPollThread();
    ASSERT_TRUE(WaitUi([&] { return !sim.machine->FrameLog().empty(); }));
    frame.Operator([this] { runner.OnStartPage(StartRequest::Operator); });
    ASSERT_TRUE(WaitLost(kLatePatience));
    EXPECT_EQ(sim.machine->CurrentStatus().pagesTaken, 0);
    EXPECT_TRUE(frame.Messages().empty());

    SetFaults([](sim::Faults& f) { f.replyDelay = 0ms; });
    ASSERT_TRUE(frame.WaitFor([&] { return state.ParaLoaded && state.MachineState == mstate::Ready; }, kLatePatience));
    settings.AutoStartWork = 1;
    ExpectWorkGoesOn();
}

// A machine that restarts when the page ends comes back ready; the page counts as carried out and
// automatic work sends it again.
TEST_F(FaultTest, MachineRestartsAfterThePage)
{
    SetFaults([](sim::Faults& f) { f.restartAfterPage = true; });
    StartAutomaticWork();
    ASSERT_TRUE(WaitMachine([](const sim::Status& s) { return s.pagesTaken == 2; }));
    ExpectWorkGoesOn(2);
}

// A machine in memory error takes no page, automatic or the operator's, and shows the error; once
// restarted it gets the page.
TEST_F(FaultTest, MachineInMemoryError)
{
    sim.machine->ForceState(mstate::MemoryError);
    StartAutomaticWork();
    ASSERT_TRUE(WaitUi([&] { return state.ParaLoaded && state.MachineState == mstate::MemoryError; }));
    const int starts = frame.starts;
    ASSERT_TRUE(WaitUi([&] { return frame.starts >= starts + 3; }));
    frame.Operator([this] { runner.OnStartPage(StartRequest::Operator); });
    EXPECT_EQ(sim.machine->CurrentStatus().pagesTaken, 0);
    EXPECT_FALSE(runner.IsJobRunning());

    sim.machine->Restart();
    ExpectWorkGoesOn();
}

// Over USB, the machine unplugged in the middle of a page shows the link lost; plugged in again it
// is found at once and the page is followed to its end.
TEST_F(SlowFaultTest, UsbMachineUnpluggedAndPluggedInAgain)
{
    settings.ConnectViaNet = 0;
    const int device = sim::usb::Plug(sim.machine, 0);
    LinkUp();
    AddPage(PenLine(2, 80000));
    frame.Operator([this] { runner.OnStartPage(StartRequest::Operator); });
    ASSERT_TRUE(WaitUi([&] { return state.MachineState == mstate::Working; }));

    sim::usb::Unplug(device);
    ASSERT_TRUE(WaitUi([&] { return state.MachineState == mstate::NotConnected; }));
    sim::usb::Plug(sim.machine, 0);
    ASSERT_TRUE(WaitUi([&] { return state.MachineState == mstate::Working; }));
    sim.machine->ForceState(mstate::Finished);
    ASSERT_TRUE(WaitUi([&] { return frame.pagesDone == 1 && !runner.IsJobRunning(); }));
    EXPECT_EQ(sim.machine->CurrentStatus().pagesTaken, 1);
    frame.Ui([&] { EXPECT_EQ(doc.m_Pages.size(), 1u); });
}
