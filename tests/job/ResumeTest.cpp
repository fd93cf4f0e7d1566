// A page of many pieces stopped part way in every way a machine stops, then resumed: from the
// simulated machine's page files, the two runs together carry out every stroke, with nothing cut
// twice beyond the overlap and how far the place the program knew lagged the machine; the lengths
// recorded for each run are those the machine carried out, within one move.
#include "PageCoverage.h"
#include "Process.h"
#include "RunnerRig.h"

#include "job/QueueFile.h"
#include "link/LinkState.h"
#include "link/MachineMotion.h"
#include "settings/SettingsStore.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The overlap of the settings' default, plotter units (pulses at 40 per mm).
constexpr double kOverlap = 2.0 * kUnitsPerMm;
// Rounding of a place between plotter units and pulses.
constexpr double kSlack = 2.0;

enum class Stop { Restart, Cancel, MemoryError, LinkLost };

struct Row {
    Stop stop;
    double at; // the share of the machine's run after which it stops
};

std::string Describe(const Row& row)
{
    static constexpr const char* kNames[] = {"restart", "cancel", "memory_error", "link_lost"};
    return std::string(kNames[static_cast<int>(row.stop)]) + "_at_" + std::to_string(static_cast<int>(row.at * 100));
}

// Twelve pieces in a grid: each a full-cut square of 40 mm, a half cut across it and a pen mark.
COnePage Pieces()
{
    COnePage page;
    page.m_strName = "marker.plt";
    page.m_nPageNo = 1;
    constexpr int32_t kSide = 1600;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) {
            const int32_t x = column * (kSide + 400);
            const int32_t y = row * (kSide + 400);
            CCurve& square = page.m_Curves.emplace_back();
            square.m_nKind = kKindFullCut;
            square.m_pPoints = {{x, y}, {x + kSide, y}, {x + kSide, y + kSide}, {x, y + kSide}, {x, y}};
            CCurve& half = page.m_Curves.emplace_back();
            half.m_nKind = kKindHalfCut;
            half.m_pPoints = {{x + 200, y + 800}, {x + kSide - 200, y + 800}};
            CCurve& pen = page.m_Curves.emplace_back();
            pen.m_nKind = kKindPen;
            pen.m_pPoints = {{x + 400, y + 400}, {x + 800, y + 400}, {x + 800, y + 600}};
        }
    return page;
}

// What the queue told of each end.
struct Ended {
    PageResult result;
    ToolLengths carried{};
    std::optional<StopPoint> stop;
    int64_t continuesMs = 0;
    int64_t startedMs = 0;
};

// The runner against a machine slow enough to be stopped part way, and every end of a page.
class ResumeRig : public RunnerRig {
protected:
    explicit ResumeRig(RigOptions options = {}) : RunnerRig(Recording(options)) {}

    RigOptions Recording(RigOptions options)
    {
        options.machineSpeed = 10.0;
        options.bootTime = 200ms;
        options.autoConfirm = true;
        options.pace.linkPatience = 300ms;
        options.pace.stopSaveInterval = 0ms;
        options.pageEnded = [this](const PageEnd& end) {
            ended.push_back({end.result, end.carried, end.stop ? std::optional(*end.stop) : std::nullopt,
                             end.continuesMs,
                             std::chrono::duration_cast<std::chrono::milliseconds>(end.started.time_since_epoch())
                                 .count()});
        };
        return options;
    }

    bool Ready(uint8_t machineState)
    {
        return WaitUi([&] { return state.ParaLoaded && state.MachineState == machineState && !runner.IsJobRunning(); });
    }

    // Stops the machine as the row says, and waits until the program has ended the page.
    void StopThePage(Stop stop)
    {
        switch (stop) {
        case Stop::Restart:
            sim.machine->Restart();
            break;
        case Stop::Cancel: // the operator's pause, then cancel, from the program
            frame.Operator([this] { runner.Pause(); });
            ASSERT_TRUE(WaitUi([this] { return state.MachineState == mstate::Paused; }));
            frame.Operator([this] { runner.Cancel(); });
            break;
        case Stop::MemoryError:
            sim.machine->ForceState(mstate::MemoryError);
            break;
        case Stop::LinkLost: // the link goes, and the operator stops the machine by hand
            port = sim.Port();
            sim.server.reset();
            sim.machine->ForceState(mstate::Stopped);
            break;
        }
        ASSERT_TRUE(WaitUi([this] { return frame.pagesDone == 1 && !runner.IsJobRunning(); }));
    }

    // The machine takes a page again: restarted, or holding the stopped one, or back on its link.
    void BringBack(Stop stop)
    {
        switch (stop) {
        case Stop::Restart:
            ASSERT_TRUE(Ready(mstate::Ready));
            break;
        case Stop::Cancel:
            ASSERT_TRUE(Ready(mstate::Stopped));
            break;
        case Stop::MemoryError:
            sim.machine->Restart();
            ASSERT_TRUE(Ready(mstate::Ready));
            break;
        case Stop::LinkLost: {
            std::string error;
            sim.server = sim::TcpServer::Start(*sim.machine, "127.0.0.1", port, error);
            ASSERT_TRUE(sim.server) << error;
            ASSERT_TRUE(Ready(mstate::Stopped));
            break;
        }
        }
    }

    // The machine seconds the first run would have taken from where it stopped to its stop place.
    double RestSeconds(const SimPage& first) const
    {
        const size_t from = static_cast<size_t>(first.carriedOut.value_or(0));
        std::vector<WireRecord> rest;
        for (size_t i = from; i < first.records.size(); ++i)
            rest.push_back({static_cast<int32_t>(first.records[i].x - first.startX),
                            static_cast<int32_t>(first.records[i].y - first.startY), first.records[i].tag});
        const HeadPosition start{static_cast<int32_t>(first.startX), static_cast<int32_t>(first.startY)};
        const HeadPosition head{static_cast<int32_t>((*first.stoppedAt)[0]), static_cast<int32_t>((*first.stoppedAt)[1])};
        return PageMotion(rest, start, head, sim.machine->Params()).Seconds();
    }

    // Where along the first run's records the program knew the page to have come.
    static double KnownAt(const SimPage& first, const StopPoint& stop)
    {
        const SimRecord from = first.From(stop.place.move);
        return first.Along(stop.place.move) +
               std::hypot(first.startX + stop.place.at.x - from.x, first.startY + stop.place.at.y - from.y);
    }

    // The page started by the operator, and the wait until the machine has run this share of it.
    void StartAndRunTo(double share)
    {
        frame.Operator([this] { runner.OnStartPage(StartRequest::Operator); });
        ASSERT_TRUE(WaitMachine([&](const sim::Status& s) {
            return s.state == mstate::Working && s.pageDone >= share * s.pageSeconds;
        }));
    }

    // Stopped by the operator at the machine: the page ends cancelled, the machine holds it.
    void CancelPart(double share)
    {
        ASSERT_NO_FATAL_FAILURE(StartAndRunTo(share));
        ASSERT_NO_FATAL_FAILURE(StopThePage(Stop::Cancel));
        frame.Ui([&] { ASSERT_TRUE(doc.Pages().at(0).m_queue.stop); });
    }

    std::vector<Ended> ended; // user-interface thread
    uint16_t port = 0;
};

class ResumeTest : public ResumeRig, public ::testing::TestWithParam<Row> {
protected:
    void TearDown() override { runner.Stop(); }
};

class StopPointTest : public ResumeRig, public ::testing::Test {
protected:
    void SetUp() override
    {
        runner.StartPollThread();
        ASSERT_TRUE(Ready(mstate::Ready));
        AddPage(Pieces());
    }
    void TearDown() override { runner.Stop(); }
};

PageOutcome OutcomeOf(Stop stop)
{
    switch (stop) {
    case Stop::Cancel:
        return PageOutcome::Cancelled;
    case Stop::MemoryError:
        return PageOutcome::Failed;
    case Stop::Restart:
    case Stop::LinkLost:
        break;
    }
    return PageOutcome::Interrupted;
}

} // namespace

TEST_P(ResumeTest, TheTwoRunsCutEveryStrokeOnceBeyondTheOverlap)
{
    const Row row = GetParam();
    ASSERT_EQ(sim.machine->Params().xPulsesPerMm, 40.0) << "a plotter unit is a pulse";
    runner.StartPollThread();
    ASSERT_TRUE(Ready(mstate::Ready));
    AddPage(Pieces());
    ASSERT_NO_FATAL_FAILURE(StartAndRunTo(row.at));
    ASSERT_NO_FATAL_FAILURE(StopThePage(row.stop));

    StopPoint stop;
    frame.Ui([&] {
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0].result.outcome, OutcomeOf(row.stop)) << ended[0].result.text;
        ASSERT_TRUE(ended[0].stop) << "something was carried out for certain";
        stop = *ended[0].stop;
        ASSERT_EQ(doc.Pages().size(), 1u);
        EXPECT_EQ(doc.Pages()[0].m_queue.stop, stop);
        EXPECT_EQ(doc.Pages()[0].m_nCopies, 1);
    });
    queue.Flush();
    SavedQueue saved;
    const std::string bytes = ReadText(QueueFile());
    ASSERT_TRUE(ReadQueue(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), saved).ok);
    ASSERT_EQ(saved.pages.size(), 1u);
    EXPECT_EQ(saved.pages[0].m_queue.stop, stop) << "the stop point is in the saved queue";

    ASSERT_NO_FATAL_FAILURE(BringBack(row.stop));
    frame.Operator([this] { runner.ResumePage(); });
    ASSERT_TRUE(WaitUi([this] { return frame.pagesDone == 2 && !runner.IsJobRunning(); }));
    frame.Ui([&] {
        ASSERT_EQ(ended.size(), 2u);
        EXPECT_EQ(ended[1].result.outcome, PageOutcome::Done) << ended[1].result.text;
        EXPECT_EQ(ended[1].continuesMs, ended[0].startedMs) << "the resume continues the stopped start";
        EXPECT_TRUE(doc.Pages().empty()) << "its one copy is counted once the rest is cut";
    });

    const std::optional<SimPage> first = ReadEndedSimPage(PageJsonFile(1));
    const std::optional<SimPage> second = ReadEndedSimPage(PageJsonFile(2));
    ASSERT_TRUE(first && second);
    const ResumeCoverage c = CheckResume(*first, *second);
    const double known = KnownAt(*first, stop);
    RecordProperty("lagUnits", std::to_string(static_cast<int>(c.firstReached - known)));
    EXPECT_LE(known, c.firstReached + kSlack) << "the place known is never ahead of the machine";
    EXPECT_LE(c.missed, kSlack) << "a stroke was left out between " << c.firstReached << " and " << c.resumedFrom;
    EXPECT_LE(c.twice, kOverlap + (c.firstReached - known) + kSlack);
    EXPECT_GE(c.resumedFrom, known - kOverlap - kSlack);

    // What the resume cost: its run, against the run of the rest from where the machine stopped.
    const double resumeSeconds = sim.machine->CurrentStatus().pageSeconds;
    RecordProperty("lostMs", std::to_string(std::lround(1000 * (resumeSeconds - RestSeconds(*first)))));
    RecordProperty("twiceUnits", std::to_string(std::lround(c.twice)));

    // The lengths recorded are those carried out: the first run's within one move of the machine's.
    const std::array<double, 4> machineFirst = first->LengthsUpTo(c.firstReached);
    const std::array<double, 4> machineSecond = second->LengthsUpTo(second->Along(second->records.size()));
    for (size_t tool = 0; tool < 4; ++tool) {
        SCOPED_TRACE(tool);
        EXPECT_LE(ended[0].carried[tool], machineFirst[tool] + kSlack);
        EXPECT_LE(machineFirst[tool] - ended[0].carried[tool], first->LongestMove());
        EXPECT_NEAR(ended[1].carried[tool], machineSecond[tool], kSlack);
    }
}

INSTANTIATE_TEST_SUITE_P(Stops, ResumeTest,
                         ::testing::Values(Row{Stop::Restart, 0.3}, Row{Stop::Restart, 0.8}, Row{Stop::Cancel, 0.3},
                                           Row{Stop::Cancel, 0.7}, Row{Stop::MemoryError, 0.5},
                                           Row{Stop::LinkLost, 0.4}),
                         [](const ::testing::TestParamInfo<Row>& row) { return Describe(row.param); });

// Automatic work stops at a page that stopped part way and says so once; it starts nothing by
// itself, however often the poll thread asks.
TEST_F(StopPointTest, AutomaticWorkAsksInsteadOfResuming)
{
    ASSERT_NO_FATAL_FAILURE(CancelPart(0.4));
    frame.Operator([this] { runner.Cancel(); }); // the machine drops the task it held
    ASSERT_TRUE(Ready(mstate::Ready));
    settings.AutoStartWork = 1;
    const int asked = frame.starts;
    ASSERT_TRUE(WaitUi([&] { return frame.starts >= asked + 20; }));
    EXPECT_EQ(sim.machine->CurrentStatus().pagesTaken, 1);
    const std::vector<std::string> messages = frame.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("stopped at"), std::string::npos) << messages[0];
    frame.Ui([&] { EXPECT_TRUE(doc.Pages().at(0).m_queue.stop); });
}

// A page that no longer prepares into the points it stopped in is not resumed: the operator is
// told, nothing is sent, and the page keeps its stop point.
TEST_F(StopPointTest, APagePreparedDifferentlyIsNotResumed)
{
    ASSERT_NO_FATAL_FAILURE(CancelPart(0.5));
    settings.YStartPlotPos = settings.YStartPlotPos + 5;
    frame.Operator([this] { runner.ResumePage(); });
    EXPECT_FALSE(runner.IsJobRunning());
    EXPECT_EQ(sim.machine->CurrentStatus().pagesTaken, 1);
    const std::vector<std::string> messages = frame.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("cannot be resumed"), std::string::npos) << messages[0];
    frame.Ui([&] { EXPECT_TRUE(doc.Pages().at(0).m_queue.stop); });
}

// The start point moved since the page stopped (a machine that forgets it when it restarts, a
// start point set anew): the rest lands where the page was begun all the same.
TEST_F(StopPointTest, TheRestLandsWhereThePageWasBegun)
{
    ASSERT_NO_FATAL_FAILURE(CancelPart(0.5));
    frame.Operator([this] { runner.Cancel(); });
    ASSERT_TRUE(Ready(mstate::Ready));
    sim.machine->PlaceHead({4000, 2400});
    frame.Operator([this] { ASSERT_EQ(link.Command(cmd::SetStartPoint), kLinkOk); });
    ASSERT_EQ(sim.machine->CurrentStatus().start, (HeadPosition{4000, 2400}));
    frame.Operator([this] { runner.ResumePage(); });
    ASSERT_TRUE(WaitUi([this] { return frame.pagesDone == 2 && !runner.IsJobRunning(); }));
    const std::optional<SimPage> first = ReadEndedSimPage(PageJsonFile(1));
    const std::optional<SimPage> second = ReadEndedSimPage(PageJsonFile(2));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->startX, 4000);
    const ResumeCoverage c = CheckResume(*first, *second);
    EXPECT_LE(c.missed, kSlack);
}

// A machine that restarts is asked for its parameters and start point again, and the pages are
// checked against the table from the new start point before any start.
TEST_F(StopPointTest, ARestartedMachineIsReadAgainBeforeTheNextCheck)
{
    COnePage wide;
    wide.m_strName = "wide.plt";
    wide.m_Curves.emplace_back().m_pPoints = {{0, 0}, {40 * 2300, 0}}; // 2300 mm on a 2500 mm table
    AddPage(wide);
    const auto mark = [this] { return frame.Ui([this] { return doc.Pages().at(1).m_queue.mark.outcome; }); };
    ScanDataFolder(); // the check is made
    ScanDataFolder(); // and taken in
    EXPECT_NE(mark(), PageOutcome::Refused);
    const uint32_t reads = state.SetupReads;
    sim.machine->PlaceHead({40 * 300, 0});
    frame.Operator([this] { ASSERT_EQ(link.Command(cmd::SetStartPoint), kLinkOk); });
    sim.machine->Restart();
    ASSERT_TRUE(WaitUi([&] { return state.SetupReads > reads && state.ParaLoaded; }));
    EXPECT_EQ(state.StartPoint.load(), (HeadPosition{40 * 300, 0}));
    ASSERT_TRUE(WaitUi([&] { return doc.Pages().at(1).m_queue.mark.outcome == PageOutcome::Refused; }));
}

// While the machine is paused the progress says so and its clock stands still; from the first
// query the machine leaves unanswered it says the link is lost, before the link counts as lost.
TEST_F(StopPointTest, ProgressShowsPausesAndALostLinkAsTheyAre)
{
    ASSERT_NO_FATAL_FAILURE(StartAndRunTo(0.3));
    frame.Operator([this] { runner.Pause(); });
    ASSERT_TRUE(WaitUi([this] { return runner.Progress().machineState == mstate::Paused; }));
    const JobProgress paused = runner.Progress();
    const int reads = sim.machine->CurrentStatus().headReads;
    ASSERT_TRUE(WaitMachine([&](const sim::Status& s) { return s.headReads >= reads + 20; }));
    EXPECT_EQ(runner.Progress().secondsLeft, paused.secondsLeft);
    EXPECT_EQ(runner.Progress().percent, paused.percent);

    SetFaults([](sim::Faults& f) { f.silent = true; });
    ASSERT_TRUE(WaitUi([this] { return runner.Progress().machineState == mstate::NotConnected; }));
    EXPECT_EQ(state.MachineState, mstate::Paused) << "three queries have not failed yet";
    SetFaults([](sim::Faults& f) { f.silent = false; });
}

// The frame travels around the prepared page's box with every tool up; the queue, the record and
// the confirmation of the next page are left as they were.
TEST_F(StopPointTest, TheFrameTravelsAroundThePageWithEveryToolUp)
{
    state.ConfirmNextPage = 1;
    COnePage page = frame.Ui([this] { return doc.Pages().at(0); });
    ASSERT_TRUE(frame.Operator([&] { return runner.TraceFrame(page); }));
    ASSERT_TRUE(WaitUi([this] { return !runner.IsJobRunning() && state.MachineState == mstate::Finished; }));
    const std::optional<SimPage> traced = ReadEndedSimPage(PageJsonFile(1));
    ASSERT_TRUE(traced);
    ASSERT_EQ(traced->records.size(), 5u);
    std::vector<PlotPoint> points;
    frame.Ui([&] {
        COnePage work;
        FitOnTable(doc.Pages().at(0), PrepareInputsFor(settings, state.MachineParaCopy.Get()),
                   state.MachineParaCopy.Get(), {}, work, points);
    });
    const PageExtents box = ComputeExtents(points);
    for (const SimRecord& r : traced->records)
        EXPECT_EQ(r.tag, 'M');
    EXPECT_EQ(traced->records[2].x, box.PageMaxX);
    EXPECT_EQ(traced->records[2].y, box.PageMaxY);
    EXPECT_EQ(state.ConfirmNextPage, 1);
    frame.Ui([&] {
        EXPECT_TRUE(ended.empty());
        EXPECT_EQ(doc.Pages().at(0).m_nCopies, 1);
        EXPECT_EQ(doc.Pages().at(0).m_queue.mark.outcome, PageOutcome::None);
    });
}
