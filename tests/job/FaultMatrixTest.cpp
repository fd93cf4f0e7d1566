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
    explicit FaultTest(RigOptions options = {.autoConfirm = true}) : RunnerRig(Recording(options)) {}

    // Every end of a page, as the runner reports it.
    RigOptions Recording(RigOptions options)
    {
        options.pageEnded = [this](const PageEnd& end) { ended.push_back(end.result); };
        return options;
    }

    void TearDown() override
    {
        runner.Stop();
        const auto longest = frame.longestUiWork.load();
        RecordProperty("longestUiWorkUs", std::to_string(longest.count() / 1000));
        EXPECT_LT(longest, kReplyTimeout + kUiSlack);
        EXPECT_EQ(frame.messagesOutsideHandlers, 0) << "a worker told a failure by itself";
    }

    // The page goes out when the machine is ready, as automatic work sends it.
    void StartAutomaticWork()
    {
        settings.AutoStartWork = 1;
        AddPage(PenLine(kPagePoints));
        runner.StartPollThread();
    }

    // The machine answers again: the page is carried out whole and reported done for the
    // pagesDone-th time, its one copy is counted, so it has left the list, and the state shown is
    // the machine's.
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
            EXPECT_TRUE(doc.Pages().empty());
            ASSERT_FALSE(ended.empty());
            EXPECT_EQ(ended.back().outcome, PageOutcome::Done);
        });
    }

    // A send that fails is reported with its code and ends the page as failed, its copy kept;
    // the page goes out again, asking for confirmation, once the link is back.
    void ExpectFailedSendIsMadeGood(int code)
    {
        StartAutomaticWork();
        ASSERT_TRUE(WaitUi([&] { return frame.pagesDone == 1 && MessageEndsWith(code); }));
        ExpectWorkGoesOn(2);
        EXPECT_EQ(sim.machine->LastPage()->startCode, cmd::StartWithConfirm);
        EXPECT_EQ(frame.Messages().size(), 1u);
        frame.Ui([&] { EXPECT_EQ(ended.front(), (PageResult{PageOutcome::Failed, code, frame.Messages()[0]})); });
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

    std::vector<PageResult> ended; // user-interface thread
};

// At speed 1 a long line keeps the machine working for seconds.
class SlowFaultTest : public FaultTest {
protected:
    SlowFaultTest() : FaultTest({.machineSpeed = 1.0, .autoConfirm = true}) {}
};

// The machine's operator clears each finished page, so automatic work goes on to the next.
class ClearingFaultTest : public FaultTest {
protected:
    ClearingFaultTest() : FaultTest({.autoConfirm = true, .clearFinished = true}) {}
};

} // namespace

// The announcement that found the link gone is made again on a new connection: the page goes
// through without a message.
TEST_F(FaultTest, LinkDroppedWhileBlocksTravel)
{
    SetFaults([](sim::Faults& f) { f.dropAtBlock = 1; });
    StartAutomaticWork();
    ExpectWorkGoesOn();
    EXPECT_TRUE(frame.Messages().empty());
    EXPECT_EQ(sim.machine->ProtocolErrors(), 0);
}

// The link dropped at the first block and down for a while, with automatic work on and three
// pages queued: the page is told failed once, by the user-interface thread's handler, and every
// page is cut once the link is back.
TEST_F(ClearingFaultTest, LinkDownForAWhileFromTheFirstBlock)
{
    SetFaults([](sim::Faults& f) {
        f.dropAtBlock = 0;
        f.downAfterDrop = true;
    });
    settings.AutoStartWork = 1;
    for (int i = 0; i < 3; ++i)
        AddPage(PenLine(kPagePoints));
    runner.StartPollThread();
    ASSERT_TRUE(WaitUi([&] { return frame.pagesDone == 1 && MessageEndsWith(kPageTransferFailed); }));
    ASSERT_TRUE(WaitLost());
    SetFaults([](sim::Faults& f) { f.downAfterDrop = false; });
    ASSERT_TRUE(WaitUi([&] { return frame.pagesDone == 4 && doc.Pages().empty(); }));
    EXPECT_EQ(sim.machine->CurrentStatus().pagesTaken, 3);
    EXPECT_EQ(frame.Messages().size(), 1u);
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
// again, or fails the send of the page, which is then sent again. A header the machine took
// though its reply was garbled is followed as sent. The page arrives whole, and once.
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
    EXPECT_EQ(sim.machine->CurrentStatus().pagesTaken, 1);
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

// A machine that restarts as the page ends comes back ready without reporting the page finished:
// the page is marked interrupted, its copy not counted, the operator told, and automatic work
// sends it again.
TEST_F(FaultTest, MachineRestartsAfterThePage)
{
    SetFaults([](sim::Faults& f) { f.restartAfterPage = true; });
    StartAutomaticWork();
    ASSERT_TRUE(WaitMachine([](const sim::Status& s) { return s.pagesTaken == 2; }));
    ExpectWorkGoesOn(2);
    frame.Ui([&] { EXPECT_EQ(ended.front().outcome, PageOutcome::Interrupted); });
    ASSERT_EQ(frame.Messages().size(), 1u);
    EXPECT_EQ(frame.Messages()[0], ended.front().text);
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
    link.Use(usb);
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
    frame.Ui([&] { EXPECT_TRUE(doc.Pages().empty()); });
}

// Hostile machines: each case below goes on until the machine has carried the page out whole,
// without the operator. The link may be shown lost on the way; a send the fault broke is reported
// (-2 or -3) and made good; no block ever reaches the machine unannounced.
class HostileMachineTable;

struct HostileCase {
    const char* name;
    std::function<void(HostileMachineTable&)> before;    // as the poll thread starts
    std::function<void(HostileMachineTable&)> meanwhile; // while the page is on its way
};

// A reply time-out of half a second keeps the cases that wait one out short.
class HostileMachineTable : public FaultTest, public ::testing::WithParamInterface<HostileCase> {
public:
    HostileMachineTable() : FaultTest({.autoConfirm = true, .replyTimeout = 500ms}) {}

    void Fault(const std::function<void(sim::Faults&)>& change) { SetFaults(change); }
    void CloseClient(bool reset) { sim.server->CloseClient(reset); }
    void WaitMidPage() { ASSERT_TRUE(WaitUi([&] { return sim.machine->QuartersReceived() >= 6; })); }
    // The operator's exchanges, each timed as the user-interface thread's work, until the machine
    // has taken the page.
    void CompeteUntilThePageIsTaken()
    {
        const auto patience = std::chrono::steady_clock::now() + kPatience;
        while (sim.machine->CurrentStatus().pagesTaken == 0 && std::chrono::steady_clock::now() < patience)
            frame.Operator([&] { link.Command(cmd::QueryState); });
    }
    // The link is shown lost; an operator's exchange still ends in time; then the machine behaves.
    void LostThenCleared()
    {
        ASSERT_TRUE(WaitLost(kLatePatience));
        frame.Operator([&] { link.Command(cmd::QueryState); });
        SetFaults([](sim::Faults& f) { f = {}; });
    }
};

TEST_P(HostileMachineTable, PageGoesThroughAndTheLinkRecoversAlone)
{
    const HostileCase& c = GetParam();
    c.before(*this);
    StartAutomaticWork();
    if (c.meanwhile)
        c.meanwhile(*this);
    ASSERT_TRUE(frame.WaitFor([&] {
        const sim::Status machine = sim.machine->CurrentStatus();
        return machine.pagesTaken > 0 && machine.state == mstate::Finished && !runner.IsJobRunning() &&
               state.MachineState == mstate::Finished;
    }, kLatePatience));
    ExpectWorkGoesOn(frame.pagesDone);
    EXPECT_EQ(sim.machine->CurrentStatus().pagesTaken, 1);
    for (const std::string& text : frame.Messages())
        EXPECT_TRUE(text.ends_with(std::to_string(kPageTransferFailed)) ||
                    text.ends_with(std::to_string(kPageHeaderFailed)))
            << text;
    EXPECT_EQ(sim.machine->ProtocolErrors(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Machine, HostileMachineTable,
    ::testing::Values(
        HostileCase{"LateQuartersWithACompetingExchange",
                    [](HostileMachineTable& table) {
                        table.Fault([](sim::Faults& f) {
                            f.replyDelay = 100ms;
                            f.quarterDelay = 200ms;
                        });
                    },
                    [](HostileMachineTable& table) { table.CompeteUntilThePageIsTaken(); }},
        HostileCase{"PeerClosesWhileIdle",
                    [](HostileMachineTable& table) {
                        table.LinkUp();
                        table.CloseClient(false);
                    },
                    {}},
        HostileCase{"PeerClosesMidPage", [](HostileMachineTable& table) { table.Fault([](sim::Faults& f) { f.quarterDelay = 20ms; }); },
                    [](HostileMachineTable& table) {
                        table.WaitMidPage();
                        table.CloseClient(false);
                    }},
        HostileCase{"PeerResetsMidPage", [](HostileMachineTable& table) { table.Fault([](sim::Faults& f) { f.quarterDelay = 20ms; }); },
                    [](HostileMachineTable& table) {
                        table.WaitMidPage();
                        table.CloseClient(true);
                    }},
        HostileCase{"FloodMidPage",
                    [](HostileMachineTable& table) { table.Fault([](sim::Faults& f) { f.quarterDelay = 20ms; }); },
                    [](HostileMachineTable& table) {
                        table.WaitMidPage();
                        table.Fault([](sim::Faults& f) { f.flood = true; });
                        table.LostThenCleared();
                    }},
        HostileCase{"SplitReplies", [](HostileMachineTable& table) { table.Fault([](sim::Faults& f) { f.splitReplies = true; }); },
                    {}},
        HostileCase{"SilenceMidPage",
                    [](HostileMachineTable& table) { table.Fault([](sim::Faults& f) { f.quarterDelay = 20ms; }); },
                    [](HostileMachineTable& table) {
                        table.WaitMidPage();
                        table.Fault([](sim::Faults& f) { f.silent = true; });
                        table.LostThenCleared();
                    }}),
    [](const ::testing::TestParamInfo<HostileCase>& row) { return std::string(row.param.name); });
