/*
 * Checks the simulated machine's states, head movement, tools, stored parameters and drawn output,
 * mostly through the PC's own link code over loopback TCP. Commands go out through link, and the
 * state the machine answers with lands in state, while sim.machine shows directly what the machine
 * did. The machine moves on by itself between exchanges, so the tests wait for a condition with a
 * time limit, and pick a speed that leaves a page either still running or soon finished at the
 * next step.
 */
#include "TcpSim.h"

#include "PageOutput.h"
#include "TestFiles.h"
#include "link/MachineStatus.h"
#include "link/PageTransfer.h"

#include <fstream>
#include <sstream>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Boot time is machine time and shrinks with the speed: 600 ms stay 600 ms at speed 1 and would
// pass in 120 ms at speed 5.
sim::MachineConfig Machine(double speed, std::chrono::milliseconds boot = 0ms)
{
    sim::MachineConfig config = FastMachine();
    config.speed = speed;
    config.bootTime = boot;
    return config;
}

bool InState(sim::Machine& m, uint8_t state)
{
    return m.WaitForState(state, kPatience);
}

// The plotter-cutter as the PC sees it. At speed 5 a 1000 mm line (2 s of machine time at the
// default 50 cm/s) runs for 400 ms, long enough to be paused by the next exchange.
class SimTest : public TcpLinkTest {
protected:
    explicit SimTest(const sim::MachineConfig& config = Machine(5.0)) : TcpLinkTest(config) {}

    // With confirm set, the machine takes the page but holds it paused until Confirm(); otherwise
    // it starts at once.
    int Send(const std::vector<PlotPoint>& points, bool confirm = false)
    {
        const std::atomic<int32_t> firstPageConfirm{confirm ? 1 : 0};
        return sender.SendPage(points, kOnePulsePerUnit, firstPageConfirm);
    }

    // The field holds the state from an earlier exchange, so a query goes out first to learn what
    // the machine is doing now.
    uint8_t State()
    {
        link.Command(cmd::QueryState);
        return state.MachineState;
    }

    // One unit is one pulse here, so at 40 pulses per mm the 40000 of the second point make the
    // 1000 mm line.
    const std::vector<PlotPoint> line = {{0, 0, kTagMove}, {40000, 0, kTagPen}};
    PageSender sender{link, state, {.announcePause = 0ms}};
};

// The boot phases last long enough to be caught by a waiting test, while the 2 s line is drawn in
// 2 ms.
class SimBootTest : public SimTest {
protected:
    // 100 s of machine time to boot, a tenth of a second here.
    SimBootTest() : SimTest(Machine(1000.0, 100000ms)) {}
};

} // namespace

TEST(SimStart, BootsThroughInitialisingAndSeekingTheOrigin)
{
    // The simulator is used without the fixture, whose constructor waits for Ready and would let
    // the boot phases go by.
    TcpSim sim(Machine(1.0, 600ms));
    EXPECT_EQ(sim.machine->CurrentStatus().state, mstate::Initialising);
    EXPECT_TRUE(InState(*sim.machine, mstate::SeekingOrigin));
    EXPECT_TRUE(InState(*sim.machine, mstate::Ready));
}

TEST_F(SimTest, PageRunsPausesResumesRepeatsAndCancels)
{
    ASSERT_EQ(Send(line), kPageOk);
    EXPECT_EQ(state.MachineState, mstate::Working);
    ASSERT_EQ(link.Command(cmd::Pause), kLinkOk);
    EXPECT_EQ(state.MachineState, mstate::Paused);
    // Taken while paused and compared again after another exchange: a head still moving would have
    // left this place.
    const HeadPosition paused = sim.machine->CurrentStatus().head;
    EXPECT_LT(paused.x, 40000);
    EXPECT_EQ(State(), mstate::Paused);
    EXPECT_EQ(sim.machine->CurrentStatus().head, paused);

    ASSERT_EQ(link.Command(cmd::Run), kLinkOk);
    EXPECT_EQ(state.MachineState, mstate::Working);
    ASSERT_TRUE(InState(*sim.machine, mstate::Finished));
    EXPECT_EQ(sim.machine->CurrentStatus().head, (HeadPosition{40000, 0}));

    ASSERT_EQ(link.Command(cmd::Run), kLinkOk);  // the held page again
    EXPECT_EQ(state.MachineState, mstate::Working);
    // The count stays at 1, which shows that Run repeated the page already held and no new one was
    // taken.
    EXPECT_EQ(sim.machine->CurrentStatus().pagesTaken, 1);
    ASSERT_EQ(link.Command(cmd::Pause), kLinkOk);
    // Cancelling takes two steps: the first leads from Paused to Stopped, the second from Stopped
    // to Ready.
    ASSERT_EQ(link.Command(cmd::Cancel), kLinkOk);
    EXPECT_EQ(state.MachineState, mstate::Stopped);
    ASSERT_EQ(link.Command(cmd::Cancel), kLinkOk);
    EXPECT_EQ(state.MachineState, mstate::Ready);
}

TEST_F(SimTest, PageSentForConfirmationWaitsForThePanel)
{
    ASSERT_EQ(Send(line, true), kPageOk);
    EXPECT_EQ(state.MachineState, mstate::Paused);
    EXPECT_TRUE(sim.machine->CurrentStatus().awaitingConfirm);
    // The head still at the origin shows that nothing was drawn before the confirmation.
    EXPECT_EQ(sim.machine->CurrentStatus().head, (HeadPosition{}));
    sim.machine->Confirm();
    EXPECT_EQ(State(), mstate::Working);
    EXPECT_TRUE(InState(*sim.machine, mstate::Finished));
}

TEST_F(SimTest, JogMovesTheHeadUntilStoppedAndNotPastTheTable)
{
    // The head stands at x 0 after booting, so a jog to the left has nowhere to go.
    ASSERT_EQ(link.Command(cmd::JogLeft), kLinkOk);
    EXPECT_EQ(sim.machine->CurrentStatus().head.x, 0);
    ASSERT_EQ(link.Command(cmd::JogUp), kLinkOk);
    ASSERT_TRUE(sim.machine->WaitFor([](const sim::Status& s) { return s.head.y > 400; }, kPatience));
    ASSERT_EQ(link.Command(cmd::JogStop), kLinkOk);
    const HeadPosition stopped = sim.machine->CurrentStatus().head;
    EXPECT_EQ(State(), mstate::Ready);
    EXPECT_EQ(sim.machine->CurrentStatus().head, stopped);
    EXPECT_EQ(stopped.x, 0);

    // While working, the machine still answers a jog, hence kLinkOk, but does not begin to move.
    sim.machine->ForceState(mstate::Working);
    ASSERT_EQ(link.Command(cmd::JogRight), kLinkOk);
    EXPECT_FALSE(sim.machine->CurrentStatus().jogging);
}

TEST(SimJog, StopsAtTheTableEdge)
{
    TcpSim sim;
    const MachinePara p = sim.machine->Params();
    ASSERT_TRUE(InState(*sim.machine, mstate::Ready));
    const uint8_t right[2] = {2, cmd::JogRight};
    // Handing the frame straight to the machine leaves the TCP link out of this test.
    sim.machine->HandleFrame(right);
    EXPECT_TRUE(sim.machine->WaitFor(
        [&](const sim::Status& s) { return s.head.x == static_cast<int32_t>(p.tableLengthX * p.xPulsesPerMm); },
        kPatience));
}

TEST_F(SimTest, ToolsStartPointAndOrigin)
{
    // All four are switched on before any goes off, so a command that also released another tool
    // would show.
    for (uint8_t code : {cmd::PumpOn, cmd::PenDown, cmd::FullKnifeDown, cmd::HalfKnifeDown})
        ASSERT_EQ(link.Command(code), kLinkOk);
    sim::Tools t = sim.machine->CurrentStatus().tools;
    EXPECT_TRUE(t.pump && t.pen && t.fullKnife && t.halfKnife);
    for (uint8_t code : {cmd::PumpOff, cmd::PenUp, cmd::FullKnifeUp, cmd::HalfKnifeUp})
        ASSERT_EQ(link.Command(code), kLinkOk);
    t = sim.machine->CurrentStatus().tools;
    EXPECT_FALSE(t.pump || t.pen || t.fullKnife || t.halfKnife);

    // The head leaves the origin first; otherwise a start point that was never stored would read
    // the same as a stored one.
    ASSERT_EQ(link.Command(cmd::JogUp), kLinkOk);
    ASSERT_TRUE(sim.machine->WaitFor([](const sim::Status& s) { return s.head.y > 400; }, kPatience));
    ASSERT_EQ(link.Command(cmd::JogStop), kLinkOk);
    ASSERT_EQ(link.Command(cmd::SetStartPoint), kLinkOk);
    HeadPosition start;
    ASSERT_EQ(ReadStartPoint(link, start), kLinkOk);
    EXPECT_GT(start.y, 400);

    // Back at the origin, the head can end the page at start.x + 40 only if the start point was
    // added to it.
    ASSERT_EQ(link.Command(cmd::GoOrigin), kLinkOk);
    EXPECT_EQ(state.MachineState, mstate::SeekingOrigin);
    ASSERT_TRUE(InState(*sim.machine, mstate::Ready));
    EXPECT_EQ(sim.machine->CurrentStatus().head, (HeadPosition{}));

    // A page is drawn from the start point.
    ASSERT_EQ(Send({{0, 0, kTagMove}, {40, 0, kTagPen}}), kPageOk);
    ASSERT_TRUE(InState(*sim.machine, mstate::Finished));
    EXPECT_EQ(sim.machine->CurrentStatus().head, (HeadPosition{start.x + 40, start.y}));
}

TEST_F(SimTest, ParametersAreStoredOnlyWhenReadyOrSeeking)
{
    TempDir dir;
    const auto file = dir.Path() / "params.bin";
    auto config = Machine(1000.0);
    config.paramsFile = file;
    // The parameter file is part of the configuration a machine starts with, so this test needs a
    // simulator besides the fixture's.
    TcpSim own(config);
    ASSERT_TRUE(InState(*own.machine, mstate::Ready));
    CMyEth ownEth(state, [] { return kLoopbackIp; }, {.port = own.Port()});
    CMyCommu ownLink(ownEth);

    MachinePara edited = own.machine->Params();
    EXPECT_EQ(edited, sim::DefaultMachinePara());
    edited.drawSpeed = 99;
    own.machine->ForceState(mstate::Working);
    // The exchange succeeds although the machine keeps its old value; kLinkOk alone does not prove
    // that parameters were stored.
    ASSERT_EQ(WriteMachinePara(ownLink, edited), kLinkOk);
    EXPECT_EQ(own.machine->Params().drawSpeed, sim::DefaultMachinePara().drawSpeed);
    own.machine->ForceState(mstate::Ready);
    ASSERT_EQ(WriteMachinePara(ownLink, edited), kLinkOk);
    EXPECT_EQ(own.machine->Params(), edited);

    std::string error;
    // A second machine started from the same file must come up with the edited values, which shows
    // they outlive the first.
    const auto again = sim::Machine::Start(config, error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->Params(), edited);
}

TEST_F(SimBootTest, RestartsAfterThePageWhenAsked)
{
    SetFaults([](sim::Faults& f) { f.restartAfterPage = true; });
    ASSERT_EQ(Send(line), kPageOk);
    EXPECT_TRUE(InState(*sim.machine, mstate::Initialising));
    EXPECT_TRUE(InState(*sim.machine, mstate::SeekingOrigin));
    EXPECT_TRUE(InState(*sim.machine, mstate::Ready));
    // The restart drops the held page, so there is nothing left to repeat.
    EXPECT_FALSE(sim.machine->LastPage());
}

TEST_F(SimTest, NewConnectionReplacesTheOldOne)
{
    ASSERT_EQ(link.Command(cmd::QueryState), kLinkOk);
    CMyEth second(state, [] { return kLoopbackIp; }, {.port = sim.Port()});
    ASSERT_EQ(second.Command(cmd::QueryState), kLinkOk);
    // Connections() counts those accepted so far, not those open: the fixture's link was the
    // first, this one is the second.
    EXPECT_EQ(sim.server->Connections(), 2);
    // The first link finds its connection ended and connects again, which ends the second's.
    EXPECT_EQ(link.Command(cmd::QueryState), kLinkOk);
    EXPECT_EQ(sim.server->Connections(), 3);
    EXPECT_EQ(second.Command(cmd::QueryState), kLinkOk);
    EXPECT_EQ(sim.server->Connections(), 4);
}

TEST(SimOutput, DrawingShowsEachToolInItsColour)
{
    TempDir out;
    sim::TakenPage page;
    page.number = 3;
    page.count = 5;
    const std::vector<WireRecord> records = {
        {0, 0, 'M'}, {400, 0, 'P'}, {400, 400, 'H'}, {0, 400, 'M'}, {0, 800, 'F'}};
    // A whole block is set aside although five records fill just its start; page.count tells where
    // the records end.
    page.data.resize(kBlockSize);
    for (size_t k = 0; k < records.size(); ++k)
        EncodeRecord({records[k].x, records[k].y, records[k].tag}, kOnePulsePerUnit,
                     page.data.data() + k * kRecordSize);
    std::string error;
    ASSERT_TRUE(sim::WritePageFiles(out.Path(), page, sim::DefaultMachinePara(), error)) << error;

    const auto stem = sim::PageFileStem(out.Path(), 3).string();
    EXPECT_EQ(ReadJsonRecords(stem + ".json"), records);
    std::ifstream svg(stem + ".svg");
    std::stringstream text;
    text << svg.rdbuf();
    // Table 1600 mm high, y up: (400, 0) pulses at 40 per mm is (10, 1600) in the drawing.
    EXPECT_NE(text.str().find("stroke=\"#0000ff\" d=\"M0.000 1600.000 L10.000 1600.000"), std::string::npos)
        << text.str();
    // The head is 400 pulses, or 10 mm, up after this stroke: 1600 - 10 = 1590. The last stroke
    // starts at x 0 because the 'M' before it moved there without drawing.
    EXPECT_NE(text.str().find("stroke=\"#ffff00\" d=\"M10.000 1600.000 L10.000 1590.000"), std::string::npos);
    EXPECT_NE(text.str().find("stroke=\"#ff0000\" d=\"M0.000 1590.000 L0.000 1580.000"), std::string::npos);
}
