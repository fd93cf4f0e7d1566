// The job runner with its poll and job threads against the simulated machine.
#include "Process.h"
#include "RunnerRig.h"

#include "base/ByteOrder.h"
#include "link/LinkState.h"
#include "record/PageEndRecord.h"
#include "record/Recorder.h"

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

// Every end of a page and every dropped file that left the queue, in the order told.
class ClearingMachineTest : public RunnerTest {
protected:
    ClearingMachineTest()
        : RunnerTest({.autoConfirm = true,
                      .clearFinished = true,
                      .pageEnded = [this](const PageEnd& end) { told.push_back("end " + end.page.m_strName); },
                      .fileLeft = [this](const ClaimedFile&,
                                         const PageSource& source) { told.push_back("left " + source.dropName); }})
    {
    }
    std::vector<std::string> told;
};

// A slow machine, and every end of a page as the runner reports it.
class CopiesTest : public RunnerTest {
protected:
    CopiesTest()
        : RunnerTest({.machineSpeed = 1.0,
                      .pageEnded = [this](const PageEnd& end) { ended.push_back(end.result.outcome); }})
    {
    }
    std::vector<PageOutcome> ended;
};

// At speed 1 the machine takes seconds over a long line, long enough to be paused and stopped.
class SlowMachineTest : public RunnerTest {
protected:
    SlowMachineTest() : RunnerTest({.machineSpeed = 1.0}) {}
};

} // namespace

// The machine's operator clears each finished page, so automatic work goes on: each dropped file
// is cut once, in order, the later one asking for confirmation on the machine's panel; a page
// whose copies are cut leaves the queue and its claimed file goes with it.
TEST_F(ClearingMachineTest, DroppedFilesAreCutOnceEachInOrderAndLeaveTheQueue)
{
    settings.AutoStartWork = 1;
    const std::string a = dir.Write("data/a.plt", kSquare);
    const std::string b = dir.Write("data/b.plt", "IN;SP1;PU0,0;PD100,0,100,100;");
    runner.StartPollThread();

    ASSERT_TRUE(WaitMachine([](const sim::Status& s) { return s.pagesTaken == 2; }));
    ASSERT_TRUE(WaitUi([&] { return frame.pagesDone == 2 && doc.Pages().empty(); }));
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_FALSE(std::filesystem::exists(b));
    EXPECT_EQ(ReadJsonRecords(PageJsonFile(1)).size(), 32u) << "the square, with its corner loops";
    EXPECT_EQ(ReadJsonRecords(PageJsonFile(2)).size(), 3u);
    EXPECT_EQ(sim.machine->LastPage()->startCode, cmd::StartWithConfirm);
    runner.Stop();
    queue.Flush();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(DataDir()))
        EXPECT_TRUE(entry.is_directory()) << entry.path() << " was left behind";
    EXPECT_EQ(PagesTaken(), 2);
    EXPECT_TRUE(frame.Messages().empty());
}

// A dropped file leaves the queue once, after the end of its last page.
TEST_F(ClearingMachineTest, LastPageOfADroppedFileEndsTheFile)
{
    settings.AutoStartWork = 1;
    dir.Write("data/two.plt", "IN;SP1;PU0,0;PD100,0;PG;PU0,0;PD100,100;");
    runner.StartPollThread();
    ASSERT_TRUE(WaitUi([&] { return frame.pagesDone == 2 && doc.Pages().empty(); }));
    const std::vector<std::string> expected = {"end two.plt", "end two.plt", "left two.plt"};
    frame.Ui([&] { EXPECT_EQ(told, expected); });
}

TEST_F(AutoConfirmTest, OperatorStartsAStoppedOrFinishedMachineAndAutomaticWorkDoesNot)
{
    settings.AutoStartWork = 1;
    sim.machine->ForceState(mstate::Stopped);
    COnePage page = PenLine(10);
    page.m_nCopies = 3;
    AddPage(page);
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
    frame.Ui([&] {
        EXPECT_EQ(doc.Pages().at(0).m_nCopies, 1) << "a cancelled page is not counted";
        EXPECT_EQ(doc.Pages().at(0).m_queue.mark.outcome, PageOutcome::Cancelled);
    });
    EXPECT_TRUE(frame.Messages().empty());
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
        frame.Ui([&] { SetPages({c.page}); });
        StartAndFinish();
        const SentFrames sent = Sent(*sim.machine);
        EXPECT_EQ(sent.blockIndexes, c.blockIndexes);
        EXPECT_EQ(sent.headerCounts, std::vector<int32_t>{c.points});
    }
    EXPECT_TRUE(frame.Messages().empty());
}

// Only the page is given up: it stays, marked with its size against the table, and the rest of
// the list is kept. The table is 2500 x 1600 mm at 40 pulses per mm; the page is raised by the
// 40 mm margin.
TEST_F(RunnerTest, PageThatCannotBeSentIsMarkedAndTheRestKept)
{
    struct Case {
        COnePage page;
        std::string message;
    };
    const std::vector<Case> cases = {
        {PenLine(2, 100001), "OutofSize X: 2500*40 mm from (0, 0) on a 2500*1600 mm table"},
        {PenLine(kMaxPagePoints + 1, 1), "Data Overflow: 524287 points, at most 524286"}};
    LinkUp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        sim.machine->ClearLog();
        frame.Ui([&] { SetPages({c.page, PenLine(2)}); });
        frame.Ui([&] {
            runner.OnStartPage(StartRequest::Operator);
            EXPECT_FALSE(runner.IsJobRunning());
            ASSERT_EQ(doc.Pages().size(), 2u);
            EXPECT_EQ(doc.Pages()[0].m_queue.mark, (PageResult{PageOutcome::Refused, 0, c.message}));
            EXPECT_EQ(doc.Pages()[0].m_nCopies, 1);
            EXPECT_TRUE(runner.WorkPage().m_Curves.empty());
            EXPECT_TRUE(runner.PointList().empty());
        });
        EXPECT_EQ(frame.Messages().back(), c.message);
        EXPECT_TRUE(Sent(*sim.machine).blockIndexes.empty());
    }
}

// Automatic work passes over a page too large for the table, keeps it, marked, names it in one
// note with what to do, and goes on with the next page; it records the refusal once, however often
// it passes the page over. The operator's start then takes it and is refused with the advice.
TEST_F(ClearingMachineTest, AutomaticWorkSetsAsideAPageTooLargeAndGoesOn)
{
    display.ExplainMessages = 1;
    runner.StartPollThread();
    ASSERT_TRUE(WaitUi([this] { return state.ParaLoaded && state.MachineState == mstate::Ready; }));
    COnePage wide = PenLine(2, 100001);
    wide.m_strName = "wide.plt";
    COnePage last = PenLine(4);
    last.m_strName = "last.plt";
    frame.Ui([&] { SetPages({PenLine(3), wide, last}); });

    settings.AutoStartWork = 1;
    ASSERT_TRUE(WaitUi([&] { return frame.pagesDone == 2 && doc.Pages().size() == 1; }));
    const int starts = frame.starts;
    ASSERT_TRUE(WaitUi([&] { return frame.starts >= starts + 3; }));
    EXPECT_EQ(PagesTaken(), 2);
    EXPECT_EQ(sim.machine->LastPage()->count, 4);
    const std::string text = "OutofSize X: 2500*40 mm from (0, 0) on a 2500*1600 mm table";
    frame.Ui([&] {
        EXPECT_EQ(doc.Pages()[0].m_strName, "wide.plt");
        EXPECT_EQ(doc.Pages()[0].m_queue.mark, (PageResult{PageOutcome::Refused, 0, text}));
        EXPECT_EQ(told, (std::vector<std::string>{"end line.plt", "end wide.plt", "end last.plt"}));
    });
    EXPECT_TRUE(frame.Messages().empty()) << "automatic work waits on no box";
    const std::vector<std::string> notes = frame.Notes();
    ASSERT_EQ(notes.size(), 1u);

    // The note carries the advice the operator's start gives.
    settings.AutoStartWork = 0;
    frame.Ui([&] { runner.OnStartPage(StartRequest::Operator); });
    ASSERT_EQ(frame.Messages().size(), 1u);
    const std::string message = frame.Messages()[0];
    ASSERT_TRUE(message.starts_with(text + "\n\n")) << message;
    const std::string advice = message.substr(text.size() + 2);
    EXPECT_EQ(notes[0], "Automatic work waits: page 1 does not fit: " + text + " " + advice);
    frame.Ui([&] { EXPECT_EQ(told.size(), 3u) << "the same refusal is recorded once"; });
}

// A page the machine failed (its memory error) waits for the operator: automatic work goes on with
// the next page and names it once; the operator's start cuts it again.
TEST_F(ClearingMachineTest, AutomaticWorkDoesNotStartAgainAPageTheMachineFailed)
{
    COnePage failing = PenLine(2, 80000);
    failing.m_strName = "failing.plt";
    COnePage next = PenLine(4);
    next.m_strName = "next.plt";
    frame.Ui([&] { SetPages({failing, next}); });
    settings.AutoStartWork = 1;
    runner.StartPollThread();
    ASSERT_TRUE(WaitUi([&] { return state.MachineState == mstate::Working; }));
    sim.machine->ForceState(mstate::MemoryError);
    ASSERT_TRUE(WaitUi([&] { return frame.pagesDone == 1; }));
    sim.machine->Restart();
    ASSERT_TRUE(WaitUi([&] { return frame.pagesDone == 2 && doc.Pages().size() == 1; }));
    const int starts = frame.starts;
    ASSERT_TRUE(WaitUi([&] { return frame.starts >= starts + 3; }));
    EXPECT_EQ(PagesTaken(), 2);
    frame.Ui([&] {
        EXPECT_EQ(doc.Pages()[0].m_strName, "failing.plt");
        EXPECT_EQ(doc.Pages()[0].m_queue.mark.outcome, PageOutcome::Failed);
    });
    const std::vector<std::string> notes = frame.Notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].starts_with("Automatic work waits: page 1 failed on the machine")) << notes[0];

    settings.AutoStartWork = 0;
    frame.Ui([&] { runner.OnStartPage(StartRequest::Operator); });
    ASSERT_TRUE(WaitUi([&] { return frame.pagesDone == 3 && doc.Pages().empty(); }));
    EXPECT_EQ(PagesTaken(), 3);
}

// A copy counts only when the machine reports the page finished: a failed send, a cancel, a
// memory error and a restart in the middle of the page keep the count and mark the page. Each end
// is reported once, with its result, to whoever records pages.
TEST_F(CopiesTest, CopiesCountOnlyForPagesCarriedOut)
{
    struct Case {
        std::string name;
        std::function<void()> before; // the start
        std::function<void()> during; // once the machine works
        PageOutcome outcome;
    };
    const auto cancel = [this] {
        frame.Ui([this] { runner.Pause(); });
        ASSERT_TRUE(WaitUi([this] { return state.MachineState == mstate::Paused; }));
        frame.Ui([this] { runner.Cancel(); });
    };
    const std::vector<Case> cases = {
        {"finished", {}, [this] { sim.machine->ForceState(mstate::Finished); }, PageOutcome::Done},
        {"send failed", [this] { SetFaults([](sim::Faults& f) { f.dropAtHeader = true; }); }, {}, PageOutcome::Failed},
        {"cancelled", {}, cancel, PageOutcome::Cancelled},
        {"memory error", {}, [this] { sim.machine->ForceState(mstate::MemoryError); }, PageOutcome::Failed},
        {"restarted", {}, [this] { sim.machine->Restart(); }, PageOutcome::Interrupted},
    };
    LinkUp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.machine->ForceState(mstate::Ready);
        link.Close(); // a connection the machine dropped is not noticed by the link itself
        ASSERT_TRUE(
            WaitUi([this] { return link.Command(cmd::QueryState) == kLinkOk && state.MachineState == mstate::Ready; }));
        COnePage page = PenLine(2, 80000);
        page.m_nCopies = 2;
        frame.Ui([&] { SetPages({page}); });
        if (c.before)
            c.before();
        const int done = frame.pagesDone;
        frame.Ui([this] { runner.OnStartPage(StartRequest::Operator); });
        if (c.during) {
            ASSERT_TRUE(WaitUi([this] { return state.MachineState == mstate::Working; }));
            c.during();
        }
        ASSERT_TRUE(WaitUi([&] { return frame.pagesDone == done + 1 && !runner.IsJobRunning(); }));
        frame.Ui([&] {
            ASSERT_EQ(doc.Pages().size(), 1u);
            EXPECT_EQ(doc.Pages()[0].m_nCopies, c.outcome == PageOutcome::Done ? 1 : 2);
            EXPECT_EQ(doc.Pages()[0].m_queue.mark.outcome,
                      c.outcome == PageOutcome::Done ? PageOutcome::None : c.outcome);
            ASSERT_FALSE(ended.empty());
            EXPECT_EQ(ended.back(), c.outcome);
        });
    }
    frame.Ui([&] { EXPECT_EQ(ended.size(), cases.size()); });
}

// A page of 500,000 points takes tens of milliseconds to draw: its end draws the view once.
TEST_F(RunnerTest, APageEndDrawsTheViewOnce)
{
    LinkUp();
    AddPage(PenLine(3));
    AddPage(PenLine(4));
    const int draws = frame.draws;
    StartAndFinish();
    EXPECT_EQ(frame.draws - draws, 1);
}

TEST_F(RunnerTest, UnreadableStartPointRefusesTheStartWithoutAWord)
{
    LinkUp();
    AddPage(PenLine(3));
    SetFaults([](sim::Faults& f) { f.garbleEvery = 1; });
    frame.Ui([&] {
        runner.OnStartPage(StartRequest::Operator);
        EXPECT_FALSE(runner.IsJobRunning());
        ASSERT_EQ(doc.Pages().size(), 1u);
        EXPECT_EQ(doc.Pages()[0].m_nCopies, 1);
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
        EXPECT_EQ(doc.Pages().size(), 1u);
    });
    EXPECT_TRUE(Sent(*sim.machine).blockIndexes.empty());
}

// A file that cannot become pages moves to rejected/ and is told of; one that failed for a reason
// of ours (the label fonts missing) stays claimed and is told of too.
TEST_F(RunnerTest, DataFolderRejectsWhatGivesNoPagesAndKeepsWhatFailedForOurReason)
{
    const std::string fonts = settings.FontEnPath;
    settings.FontEnPath = (dir.Path() / "missing.bin").string();
    dir.Write("data/square.plt", std::string(kSquare) + "LBA\x03;"); // the fonts are read at the first label
    ScanDataFolder();
    ScanDataFolder();
    settings.FontEnPath = fonts;
    dir.Write("data/tiny.plt", "IN;");
    dir.Write("data/text.plt", "Dear customer, your order is ready.");
    for (int scan = 0; scan < 3; ++scan)
        ScanDataFolder();
    frame.Ui([&] { EXPECT_TRUE(doc.Pages().empty()); });
    const auto rejected = DataDir() / "rejected";
    EXPECT_TRUE(std::filesystem::exists(rejected / "tiny.plt"));
    EXPECT_TRUE(std::filesystem::exists(rejected / "text.plt"));
    EXPECT_FALSE(std::filesystem::exists(rejected / "square.plt"));
    EXPECT_FALSE(std::filesystem::exists(DataDir() / "square.plt"));
    const std::vector<std::string> notes = frame.Notes();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_NE(notes[0].find("square.plt was not read (square.plt: cannot read the label fonts"), std::string::npos) << notes[0];
    EXPECT_NE(notes[1].find("text.plt moved to rejected/: no pages"), std::string::npos) << notes[1];
    EXPECT_NE(notes[2].find("tiny.plt moved to rejected/: tiny.plt: 3 bytes"), std::string::npos) << notes[2];
    EXPECT_TRUE(frame.Messages().empty());
}

// Drawings come in through the same door: read, or refused and moved to rejected/.
TEST_F(RunnerTest, DataFolderTakesDxfAndSvgDrawings)
{
    const std::string dxf = dir.Write("data/a.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n1\n10\n0\n20\n0\n11\n10\n21\n0\n"
                                                     "0\nENDSEC\n0\nEOF\n");
    const std::string svg = dir.Write("data/b.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><line x2=\"9\" stroke=\"red\"/></svg>");
    const std::string bad = dir.Write("data/c.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M 0 0 L q\"/></svg>");
    for (int scan = 0; scan < 3; ++scan)
        ScanDataFolder();
    for (const std::string& file : {dxf, svg, bad})
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
    EXPECT_TRUE(std::filesystem::exists(DataDir() / "rejected" / "c.svg"));
    frame.Ui([&] {
        ASSERT_EQ(doc.Pages().size(), 2u);
        EXPECT_EQ(doc.Pages()[0].m_strName, "a.dxf");
        EXPECT_EQ(doc.Pages()[0].m_Curves.at(0).m_nKind, kKindFullCut);
        EXPECT_EQ(doc.Pages()[1].m_strName, "b.svg");
    });
    EXPECT_TRUE(frame.Messages().empty());
}

// 20,000 circles of 720 chords would take more memory than an import of a 180 KB file may: the
// file moves to rejected/ with the reason.
TEST_F(RunnerTest, DataFolderRejectsADrawingTooLargeToImport)
{
    std::string circles = "IN;SP4;PU5000,5000;";
    for (int i = 0; i < 20000; ++i)
        circles += "CI900,.5;";
    dir.Write("data/circles.plt", circles);
    for (int scan = 0; scan < 3; ++scan)
        ScanDataFolder();
    EXPECT_TRUE(std::filesystem::exists(DataDir() / "rejected" / "circles.plt"));
    const std::vector<std::string> notes = frame.Notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("the drawing would take more than"), std::string::npos) << notes[0];
    frame.Ui([&] { EXPECT_TRUE(doc.Pages().empty()); });
}

// The queue as a stop leaves it: the page being worked comes back interrupted, the rest as they
// were, and a file claimed but never listed in the saved queue is read again.
TEST(RunnerRestart, QueueComesBackWithThePageInProgressInterrupted)
{
    TempDir home;
    {
        RunnerRig first({.machineSpeed = 1.0, .home = home.Path()});
        first.LinkUp();
        COnePage second = PenLine(3);
        second.m_nCopies = 4;
        first.frame.Ui([&] {
            first.SetPages({PenLine(2, 80000), second});
            first.runner.OnStartPage(StartRequest::Operator);
        });
        ASSERT_TRUE(first.WaitUi([&] { return first.state.MachineState == mstate::Working; }));
        const auto claims = first.DataDir() / ClaimFolderFor(first.QueueFile());
        std::filesystem::create_directories(claims);
        std::ofstream(claims / "00ab-late.plt") << kSquare;
        first.runner.Stop();
    }
    RunnerRig second({.home = home.Path()});
    second.frame.Ui([&] {
        ASSERT_EQ(second.doc.Pages().size(), 2u);
        EXPECT_EQ(second.doc.Pages()[0].m_queue.mark.outcome, PageOutcome::Interrupted);
        EXPECT_EQ(second.doc.Pages()[0].m_nCopies, 1);
        EXPECT_EQ(second.doc.Pages()[1].m_queue.mark.outcome, PageOutcome::None);
        EXPECT_EQ(second.doc.Pages()[1].m_nCopies, 4);
    });
    second.LinkUp();
    second.ScanDataFolder();
    second.ScanDataFolder();
    second.frame.Ui([&] {
        ASSERT_EQ(second.doc.Pages().size(), 3u);
        EXPECT_EQ(second.doc.Pages()[2].m_strName, "late.plt");
        EXPECT_EQ(second.doc.Pages()[2].m_queue.claim.name, "00ab-late.plt");
    });
}

// A dropped file of two pages, the first cut before the program stops; after the restart the
// operator removes the page left, and the file's result is written from the record, the page
// never started absent.
TEST(RunnerRestart, ADroppedFileWhosePagesAreRemovedGetsItsResult)
{
    TempDir home;
    Recorder recorder({.path = (home.Path() / "record.db").string()});
    const RigOptions options{
        .home = home.Path(),
        .pageEnded = [&](const PageEnd& end) { RecordPageEnd(recorder, end, std::string(kUsbAddress)); },
        .fileLeft = [&](const ClaimedFile& claim, const PageSource& source) {
            RecordFileLeft(recorder, claim, source);
        }};
    const std::filesystem::path result = home.Path() / "data" / "results" / "two.plt.result.json";
    {
        RunnerRig first(options);
        std::ofstream(first.DataDir() / "two.plt") << "IN;SP1;PU0,0;PD100,0;PG;PU0,0;PD100,100;";
        for (int scan = 0; scan < 3; ++scan)
            first.ScanDataFolder();
        first.LinkUp();
        first.frame.Ui([&] {
            ASSERT_EQ(first.doc.Pages().size(), 2u);
            first.runner.OnStartPage(StartRequest::Operator);
        });
        ASSERT_TRUE(first.WaitUi([&] { return first.frame.pagesDone == 1 && !first.runner.IsJobRunning(); }));
        first.runner.Stop();
    }
    recorder.Flush();
    EXPECT_FALSE(std::filesystem::exists(result));

    RunnerRig second(options);
    second.frame.Operator([&] {
        ASSERT_EQ(second.doc.Pages().size(), 1u);
        EXPECT_EQ(second.doc.Pages()[0].m_source.dropName, "two.plt");
        second.doc.DeletePage(0);
    });
    recorder.Flush();
    const std::string text = ReadText(result.string());
    EXPECT_TRUE(text.starts_with("{\"format\":\"vantrel-result\",\"version\":1,\"file\":\"two.plt\",")) << text;
    EXPECT_NE(text.find("\"page\":1,\"name\":\"two.plt\",\"copiesLeft\":0,\"result\":\"done\""), std::string::npos)
        << text;
    EXPECT_EQ(text.find("\"page\":2"), std::string::npos) << text;
}

// Told to stop, the job thread makes no further exchange and no further call on the frame, and the
// runner can go away with the page it was sending.
TEST(RunnerStop, JobThreadStopsInTheMiddleOfATransfer)
{
    auto rig = std::make_unique<RunnerRig>(RigOptions{.pace = {.pause = 1ms, .dataDirPause = 1ms, .queryGap = 1ms,
                                                              .announcePause = 20ms}});
    rig->LinkUp();
    rig->frame.Ui([&] {
        rig->SetPages({PenLine(40 * kRecordsPerBlock, 1)});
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
