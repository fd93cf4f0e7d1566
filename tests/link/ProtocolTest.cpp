/*
 * Drives the page transfer and the status queries against the simulator over TCP, and compares
 * what the machine logged and stored with what was sent. A page goes out as numbered block
 * announcements with their blocks, then a closing announcement and a header that starts the job.
 * Injected faults break one of these steps, and the tests check the result code, the frames that
 * still went out and the fields left in the shared LinkState. Tests that count frames clear the
 * log first, so that it holds the frames of their own page.
 */
#include "TcpSim.h"

#include "PageOutput.h"
#include "TestFiles.h"
#include "base/ByteOrder.h"
#include "link/MachineStatus.h"
#include "link/PageTransfer.h"

#include <algorithm>

using namespace vantrel;
using namespace vantrel::test;

namespace {

sim::MachineConfig WritingMachine(const std::filesystem::path& out)
{
    sim::MachineConfig config = FastMachine();
    config.outDir = out;
    // Lets a page sent for confirmation run without a call to Confirm, so the test of the header
    // flags can wait for the end of one page before it sends the next.
    config.autoConfirm = true;
    return config;
}

struct FrameCount {
    int blockIndex = 0;
    int headers = 0;
};

FrameCount CountFrames(const std::vector<std::vector<uint8_t>>& log)
{
    FrameCount n;
    for (const auto& f : log) {
        // The comparisons add 1 when true and 0 when false. Both kinds of start header go into one
        // count.
        n.blockIndex += f[1] == cmd::BlockIndex;
        n.headers += f[1] == cmd::StartNow || f[1] == cmd::StartWithConfirm;
    }
    return n;
}

// Listed first among the bases of ProtocolTest so that the directory exists before its path goes
// into the machine's configuration.
struct OutDir {
    TempDir out;
};

// The pauses of the page transfer are the machine's needs, not the simulator's: tests skip them.
class ProtocolTest : protected OutDir, public TcpLinkTest {
protected:
    ProtocolTest() : TcpLinkTest(WritingMachine(out.Path())) {}

    int SendPage(const std::vector<PlotPoint>& points, bool firstPageConfirm = false)
    {
        const std::atomic<int32_t> setting{firstPageConfirm ? 1 : 0};
        return sender.SendPage(points, kOnePulsePerUnit, setting);
    }

    PageSender sender{link, state, {.announcePause = 0ms}};
};

} // namespace

TEST_F(ProtocolTest, PageReachesTheMachineRecordForRecord)
{
    for (int n : {0, 256, 257, 100000}) {
        SCOPED_TRACE(n);
        // The page of the previous round must have finished before the machine can take another.
        ASSERT_TRUE(sim.machine->WaitFor([](const sim::Status& s) { return s.state != mstate::Working; }, kPatience));
        sim.machine->ClearLog();
        const auto points = MakePoints(n);
        ASSERT_EQ(SendPage(points), kPageOk);

        const auto page = sim.machine->LastPage();
        ASSERT_TRUE(page);
        EXPECT_EQ(ReadJsonRecords(sim::PageFileStem(out.Path(), page->number).string() + ".json"), AsRecords(points));
        // Rounds up, so a partly filled last block counts as a whole one, and a page without
        // points needs no block at all.
        const int blocks = (n + kRecordsPerBlock - 1) / kRecordsPerBlock;
        ASSERT_EQ(page->data.size(), static_cast<size_t>(blocks) * kBlockSize);
        // The last block travels at full size, so the bytes behind the n records must be zero
        // padding.
        EXPECT_TRUE(std::all_of(page->data.begin() + n * kRecordSize, page->data.end(),
                                [](uint8_t b) { return b == 0; }));

        const auto log = sim.machine->FrameLog();
        // One announcement for each block and a closing one. The closing one carries the number of
        // blocks, which is one past the last index.
        EXPECT_EQ(CountFrames(log).blockIndex, blocks + 1);
        // The header is the last frame of a page, so the closing announcement is the one before
        // it.
        const auto& end = log[log.size() - 2];
        EXPECT_EQ(GetLeI32(end.data() + 2), blocks);
        const auto& header = log.back();
        EXPECT_EQ(header[1], cmd::StartNow);
        EXPECT_EQ(GetLeI32(header.data() + 2), n);
        EXPECT_EQ(GetLeI32(header.data() + 6), LargestX(points));
    }
}

TEST_F(ProtocolTest, BlockIndexFailingWhenNotReadyFailsThePageWithoutHeader)
{
    sim.machine->ForceState(mstate::Stopped);
    // Brings the forced state into the PC's copy while replies still arrive intact. The sender
    // decides from that copy whether to retry.
    ASSERT_EQ(link.Command(cmd::QueryState), kLinkOk);
    SetFaults([](sim::Faults& f) { f.garbleEvery = 1; });
    sim.machine->ClearLog();
    state.ConfirmNextPage = 1;
    EXPECT_EQ(SendPage(MakePoints(10)), kPageTransferFailed);
    // The single frame is the first announcement: no retry, no header. ConfirmNextPage stays set
    // because the request was not used up by a header.
    EXPECT_EQ(sim.machine->FrameLog().size(), 1u);
    EXPECT_EQ(state.ConfirmNextPage, 1);
}

TEST_F(ProtocolTest, BlockIndexIsRetriedWhileReadyButNotForever)
{
    ASSERT_EQ(link.Command(cmd::QueryState), kLinkOk);
    SetFaults([](sim::Faults& f) { f.garbleEvery = 1; });
    sim.machine->ClearLog();
    EXPECT_EQ(SendPage(MakePoints(10)), kPageTransferFailed);
    const FrameCount n = CountFrames(sim.machine->FrameLog());
    // The first attempt plus the permitted retries, after which the page is given up before a
    // header is sent.
    EXPECT_EQ(n.blockIndex, 1 + kMaxRetriesInRow);
    EXPECT_EQ(n.headers, 0);
}

TEST_F(ProtocolTest, BlockTheMachineRefusedIsAnnouncedAndSentAgain)
{
    SetFaults([](sim::Faults& f) { f.refuseBlock = 1, f.refuseQuarter = 2; });
    sim.machine->ClearLog();
    const auto points = MakePoints(600);
    ASSERT_EQ(SendPage(points), kPageOk);
    EXPECT_EQ(sim.machine->LastPage()->Records(), AsRecords(points));
    std::vector<int32_t> announced;
    for (const auto& f : sim.machine->FrameLog())
        if (f[1] == cmd::BlockIndex)
            announced.push_back(GetLeI32(f.data() + 2));
    // 600 points fill three blocks, 0 to 2. Block 1 is refused once, so its index is announced
    // again before its second sending, and 3 closes the page.
    EXPECT_EQ(announced, (std::vector<int32_t>{0, 1, 1, 2, 3}));
}

TEST_F(ProtocolTest, HeaderAsksForConfirmationWhenEitherFlagSays)
{
    struct Case {
        bool confirmNext;
        bool firstPage;
        uint8_t header;
    };
    for (const Case c : {Case{false, false, cmd::StartNow}, Case{true, false, cmd::StartWithConfirm},
                         Case{false, true, cmd::StartWithConfirm}, Case{true, true, cmd::StartWithConfirm}}) {
        SCOPED_TRACE(testing::Message() << c.confirmNext << c.firstPage);
        // Paused does not count as done, since a page waiting for confirmation is in that state.
        ASSERT_TRUE(sim.machine->WaitFor(
            [](const sim::Status& s) { return s.state == mstate::Ready || s.state == mstate::Finished; }, kPatience));
        state.ConfirmNextPage = c.confirmNext;
        ASSERT_EQ(SendPage(MakePoints(3), c.firstPage), kPageOk);
        EXPECT_EQ(sim.machine->FrameLog().back()[1], c.header);
        // The request holds for one page. Left set, it would turn the next page's header into
        // StartWithConfirm as well.
        EXPECT_EQ(state.ConfirmNextPage, 0);
    }
}

TEST_F(ProtocolTest, FailedHeaderGivesItsOwnCodeAndStillClearsTheFlag)
{
    // Unlike a failed announcement, a failure at the header comes after the flag has been used, so
    // the flag is expected to be cleared.
    SetFaults([](sim::Faults& f) { f.dropAtHeader = true; });
    state.ConfirmNextPage = 1;
    EXPECT_EQ(SendPage(MakePoints(3)), kPageHeaderFailed);
    EXPECT_EQ(state.ConfirmNextPage, 0);
}

TEST_F(ProtocolTest, PageAboveTheMachinesLimitIsRefusedBeforeAnythingIsSent)
{
    sim.machine->ClearLog();
    // One point over the limit, the smallest page that must be refused. The empty log shows that
    // the check comes before the first announcement.
    const std::vector<PlotPoint> points(kMaxPagePoints + 1);
    EXPECT_EQ(SendPage(points), kPageTransferFailed);
    EXPECT_TRUE(sim.machine->FrameLog().empty());
}

// The failures must be consecutive: two failures, one success and two more failures leave the link
// up, and the next failure is the third in a row. A loss sets the state to NotConnected and drops
// ParaLoaded, so the parameters count as unread afterwards.
TEST_F(ProtocolTest, ThirdFailedQueryInARowLosesTheLink)
{
    StatePoller poller;
    auto query = [&](bool fail) {
        SetFaults([fail](sim::Faults& f) { f.garbleEvery = fail ? 1 : 0; });
        return poller.Query(link, state);
    };
    state.ParaLoaded = true;
    ASSERT_EQ(query(false), kLinkOk);
    query(true);
    query(true);
    ASSERT_EQ(query(false), kLinkOk);
    query(true);
    query(true);
    EXPECT_EQ(state.MachineState, mstate::Ready);
    EXPECT_TRUE(state.ParaLoaded);
    query(true);
    EXPECT_EQ(state.MachineState, mstate::NotConnected);
    EXPECT_FALSE(state.ParaLoaded);
    // Set by hand as a marker, because a second loss could not be seen on a flag that is already
    // false.
    state.ParaLoaded = true;
    query(true);  // the count started again at the loss
    EXPECT_TRUE(state.ParaLoaded);
    query(true);
    query(true);
    EXPECT_FALSE(state.ParaLoaded);
}

TEST_F(ProtocolTest, HeadAndStartPointAreReadInPulses)
{
    ASSERT_EQ(link.Command(cmd::JogUp), kLinkOk);
    ASSERT_TRUE(sim.machine->WaitFor([](const sim::Status& s) { return s.head.y > 1000; }, kPatience));
    ASSERT_EQ(link.Command(cmd::JogStop), kLinkOk);
    ASSERT_EQ(link.Command(cmd::SetStartPoint), kLinkOk);
    const HeadPosition head = sim.machine->CurrentStatus().head;

    ASSERT_EQ(ReadHeadPos(link, state), kLinkOk);
    EXPECT_EQ(state.HeadPos.load(), head);
    HeadPosition start;
    ASSERT_EQ(ReadStartPoint(link, start), kLinkOk);
    EXPECT_EQ(start, head);

    SetFaults([](sim::Faults& f) { f.garbleEvery = 1; });
    // A value the machine did not send, so an overwrite by the failed read would show.
    state.HeadPos = HeadPosition{1, 2};
    EXPECT_EQ(ReadHeadPos(link, state), kLinkFailed);
    EXPECT_EQ(state.HeadPos.load(), (HeadPosition{1, 2}));
}
