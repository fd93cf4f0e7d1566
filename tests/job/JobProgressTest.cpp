// The progress of a page: the tracker's rules on a small path, then the job runner's progress as a
// page travels to plottersim and is cut.
#include "RunnerRig.h"

#include "job/JobProgress.h"
#include "link/LinkState.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// 40 pulses per mm: one pulse per plotter unit.
MachinePara Machine()
{
    MachinePara para;
    para.xPulsesPerMm = para.yPulsesPerMm = 40.0;
    para.drawSpeed = para.fullCutSpeed = para.halfCutSpeed = para.travelSpeed = 50;
    return para;
}

// A move to the origin, then a pen line 100 mm along x and 100 mm up.
KnifePath LPath()
{
    return KnifePathOf({{0, 0, kTagMove}, {4000, 0, kTagPen}, {4000, 4000, kTagPen}}, Machine(), {1000, 500});
}

} // namespace

// Blocks, then the head along the path: the share only grows, a head off the path or back where it
// was changes nothing, and only the end reaches 100%.
TEST(JobProgress, TrackerGrowsWithBlocksAndTheHeadAndEndsAtTheEnd)
{
    const KnifePath path = LPath();
    const PageTime time{.points = 3, .blocks = 2, .transferSeconds = 1.0, .cutSeconds = path.timeline.Seconds()};
    ProgressTracker tracker(&path, time, {1000, 500}, Machine().Pulses());
    std::vector<double> shares{tracker.Now().percent};
    tracker.BlockSent(1, 2);
    EXPECT_EQ(tracker.Now().blocksSent, 1);
    shares.push_back(tracker.Now().percent);
    tracker.BlockSent(2, 2);
    shares.push_back(tracker.Now().percent);
    tracker.CutStarted();
    EXPECT_TRUE(tracker.Now().cutting);
    shares.push_back(tracker.Now().percent);

    tracker.HeadRead({1000 + 4000, 500 + 2000}, 0.0); // half way up the second line
    EXPECT_TRUE(tracker.Now().headFollowed);
    EXPECT_EQ(tracker.Now().reached, size_t{2});
    EXPECT_EQ(tracker.Now().position, (Point{4000, 2000}));
    shares.push_back(tracker.Now().percent);
    tracker.HeadRead({1000 + 2000, 500}, 0.0); // back on the first line: not followed backwards
    EXPECT_EQ(tracker.Now().reached, size_t{2});
    shares.push_back(tracker.Now().percent);
    tracker.HeadRead({90000, 90000}, 0.1); // off the path: the time goes on, no head
    EXPECT_FALSE(tracker.Now().headFollowed);
    shares.push_back(tracker.Now().percent);
    tracker.TimePassed(1e6); // very late: still short of the end
    EXPECT_LT(tracker.Now().percent, 100.0);
    EXPECT_GT(tracker.Now().secondsLeft, 0.0);
    shares.push_back(tracker.Now().percent);
    tracker.Finished();
    shares.push_back(tracker.Now().percent);

    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_LT(shares[1], shares[2]);
    EXPECT_LT(shares[3], shares[4]);
    EXPECT_EQ(shares.back(), 100.0);
    EXPECT_EQ(tracker.Now().secondsLeft, 0.0);
    EXPECT_EQ(tracker.Now().reached, size_t{3});
}

namespace {

class ProgressRunnerTest : public RunnerRig, public ::testing::Test {
protected:
    ProgressRunnerTest() : RunnerRig({.machineSpeed = 20.0}) {}

    // The progress as often as the test thread can look, from the start until the page is done.
    std::vector<JobProgress> RunPage(COnePage page)
    {
        AddPage(std::move(page));
        frame.Ui([&] { runner.OnStartPage(StartRequest::Operator); });
        std::vector<JobProgress> seen;
        EXPECT_TRUE(WaitUi([&] {
            seen.push_back(runner.Progress());
            return frame.pagesDone > 0 && !runner.IsJobRunning();
        }));
        seen.push_back(runner.Progress());
        return seen;
    }
};

} // namespace

// Several blocks, then a run long enough for many head reads: the blocks count up, the cut
// follows, the share never falls and the page ends at 100%, no longer running.
TEST_F(ProgressRunnerTest, PageTravelsAndIsCutWithProgressThatOnlyGrows)
{
    LinkUp();
    const std::vector<JobProgress> seen = RunPage(PenLine(2000, 40));
    ASSERT_FALSE(seen.empty());
    int blocksSeen = 0;
    bool headFollowed = false;
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i].percent, seen[i - 1].percent) << i;
        EXPECT_GE(seen[i].blocksSent, seen[i - 1].blocksSent) << i;
        EXPECT_GE(seen[i].cutting, seen[i - 1].cutting) << i;
        if (seen[i].blocksSent != seen[i - 1].blocksSent)
            ++blocksSeen;
        headFollowed = headFollowed || seen[i].headFollowed;
    }
    EXPECT_EQ(seen.back().blocks, BlockCount(2000));
    EXPECT_GE(blocksSeen, 2);
    EXPECT_TRUE(headFollowed);
    EXPECT_EQ(seen.back().percent, 100.0);
    EXPECT_FALSE(seen.back().running);
}

// The first head read that fails is the last of the page: the state queries go on, the progress
// goes by the time, and the page ends at 100%.
TEST_F(ProgressRunnerTest, FailedHeadReadEndsTheReadsAtOnce)
{
    LinkUp();
    SetFaults([](sim::Faults& f) { f.refuseHeadReads = true; });
    const int readsBefore = sim.machine->CurrentStatus().headReads;
    const std::vector<JobProgress> seen = RunPage(PenLine(2000, 40));
    EXPECT_EQ(sim.machine->CurrentStatus().headReads - readsBefore, 1);
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), [](const JobProgress& p) { return p.headFollowed; }));
    EXPECT_EQ(seen.back().percent, 100.0);
}
