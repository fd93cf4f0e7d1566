// The time estimate against pages worked out by hand, and against the simulated machine's own
// run of the pages the job runner sends it.
#include "RunnerRig.h"

#include "job/TimeEstimate.h"
#include "link/LinkState.h"
#include "plan/CutPlan.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Every speed 50 cm/s, knives lowered in 20 ms, 40 pulses per mm (one pulse per plotter unit), the
// head's default acceleration and cornering.
MachinePara Machine(uint8_t speed = 50, uint8_t knifeDelay = 20)
{
    MachinePara para;
    para.xPulsesPerMm = 40.0;
    para.yPulsesPerMm = 40.0;
    para.drawSpeed = para.fullCutSpeed = para.halfCutSpeed = para.travelSpeed = speed;
    para.fullKnifeDelay = para.halfKnifeDelay = knifeDelay;
    return para;
}

constexpr int32_t kMm = 40;

// The job thread asks the state every 100 ms + 2 x 10 ms + two exchanges, each pause sleeping a
// little longer: the end is noticed half a cycle later on average.
constexpr double kEndNoticed = (0.100 + 0.020 + 2 * kExchangeSeconds + 3 * kPauseOvershootSeconds) / 2;
constexpr double kOver = kPauseOvershootSeconds;

} // namespace

// A full-cut square of 100 mm at 500 mm/s (3000 mm/s², a junction deviation of 0.05 mm) from the
// start point: the knife is lowered once (20 ms); the first and last sides run between a stop and
// a corner taken at 19.030 mm/s (0.360444 s each), the two between from corner to corner
// (0.354221 s each: down to the corner over 41.606 mm in 0.160323 s at each end, 16.787 mm at
// 500 mm/s); then the head travels 100 mm back to the lower right from a stop to a stop
// (0.366667 s). One block goes: start point read, announcement, 80 ms, four quarters of 1 ms each,
// end mark, 80 ms, header.
TEST(TimeEstimate, SquareByHand)
{
    const std::vector<PlotPoint> square = {
        {0, 0, 'M'}, {100 * kMm, 0, 'F'}, {100 * kMm, 100 * kMm, 'F'}, {0, 100 * kMm, 'F'}, {0, 0, 'F'}};
    const PageTime time = EstimatePoints(square, Machine());
    EXPECT_EQ(time.points, 5);
    EXPECT_EQ(time.blocks, 1);
    EXPECT_NEAR(time.cutSeconds, 0.020 + 2 * 0.360444 + 2 * 0.354221 + 0.366667 + kEndNoticed, 4e-6);
    EXPECT_NEAR(time.transferSeconds, 0.080 + 4 * 0.001 + 0.080 + 6 * kOver + 8 * kExchangeSeconds, 1e-9);
    EXPECT_NEAR(time.Seconds(), time.transferSeconds + time.cutSeconds, 1e-12);
}

// Two 50 mm pen strokes 950 mm apart, drawn at 10 cm/s (0.533333 s each: 1/30 s up and down over
// 1.667 mm, 46.667 mm at 100 mm/s) with the tools raised in between at 100 cm/s (1.283333 s: 1/3 s
// up and down over 166.667 mm, 616.667 mm at 1000 mm/s): no knife is lowered. The machine ends at
// the lower right, 50 mm below the last point: never at full speed, up to sqrt(3000 · 50) and down,
// 0.258199 s. With 80 pulses per mm in x the same page is the same time: the distances are
// millimetres.
TEST(TimeEstimate, PageWithTravelByHand)
{
    MachinePara para = Machine();
    para.drawSpeed = 10;
    para.travelSpeed = 100;
    const std::vector<PlotPoint> strokes = {
        {0, 0, 'M'}, {50 * kMm, 0, 'P'}, {1000 * kMm, 0, 'M'}, {1000 * kMm, 50 * kMm, 'P'}};
    const double strokesAndTravel = 0.533333 + 1.283333 + 0.533333;
    const double run = strokesAndTravel + 0.258199;
    EXPECT_NEAR(EstimatePoints(strokes, para).cutSeconds, run + kEndNoticed, 4e-6);
    para.xPulsesPerMm = 80.0;
    EXPECT_NEAR(EstimatePoints(strokes, para).cutSeconds, run + kEndNoticed, 4e-6);

    // From a start point the page is cut where it is; only the stop at given coordinates moves,
    // here 100 mm below the last point (0.365148 s).
    para.headStopPlace = 1;
    para.headStopX = 1000;
    EXPECT_NEAR(CutTimeline(strokes, para, {0, 0}).RunSeconds(), run, 4e-6);
    EXPECT_NEAR(CutTimeline(strokes, para, {0, 50 * kMm}).RunSeconds(), strokesAndTravel + 0.365148, 4e-6);
}

// Three blocks of records: each costs its announcement pause and four quarters; every gap between
// points is a 1 mm pen stroke along one line, which the head runs as one 599 mm move (1/3 s of
// ramps, 515.667 mm at 500 mm/s), and the last point is the lower right, where the head stays. The
// largest page, 2048 blocks, travels for close to three minutes.
TEST(TimeEstimate, PageWithManyBlocksByHand)
{
    std::vector<PlotPoint> points;
    for (int32_t i = 0; i < 600; ++i)
        points.push_back({i * kMm, 0, i == 0 ? 'M' : 'P'});
    const PageTime time = EstimatePoints(points, Machine());
    EXPECT_EQ(time.blocks, 3);
    const int exchanges = 1 + 3 * (1 + 4) + 1 + 1;
    EXPECT_NEAR(time.transferSeconds, 4 * (0.080 + kOver) + 3 * 4 * (0.001 + kOver) + exchanges * kExchangeSeconds,
                1e-9);
    EXPECT_NEAR(time.cutSeconds, 1.0 / 3 + 515.667 / 500 + kEndNoticed, 4e-6);

    EXPECT_NEAR(TransferSecondsLeft(3, 0), time.transferSeconds, 1e-12);
    EXPECT_NEAR(TransferSecondsLeft(3, 3), 0.0, 1e-12);
    EXPECT_GT(TransferSeconds(2048), 2048 * 0.080 + 0.080);
    EXPECT_LT(TransferSeconds(2048), 2048 * 0.080 * 1.2);
}

// The knife is lowered before the first stroke after every move, and not between strokes of the
// same cut; the pen has no wait.
TEST(TimeEstimate, KnifeDownWaitsComeAfterEveryMove)
{
    const std::vector<PlotPoint> cuts = {{0, 0, 'M'}, {0, 0, 'H'}, {0, 0, 'H'}, {0, 0, 'M'}, {0, 0, 'F'},
                                         {0, 0, 'M'}, {0, 0, 'F'}, {0, 0, 'M'}, {0, 0, 'P'}};
    MachinePara para = Machine(50, 0);
    para.halfKnifeDelay = 30;
    para.fullKnifeDelay = 70;
    const CutTimeline timeline(cuts, para);
    EXPECT_NEAR(timeline.RunSeconds(), 0.030 + 2 * 0.070, 1e-12);
    EXPECT_NEAR(timeline.ReachedAt(2), 0.030, 1e-12);
    EXPECT_NEAR(timeline.ReachedAt(8), 0.170, 1e-12);
}

// The queue counts every copy left; a page with none left adds nothing, an empty page is never sent.
TEST(TimeEstimate, QueueCountsCopiesLeft)
{
    const PageTime a{.transferSeconds = 1.0, .cutSeconds = 2.0};
    const PageTime b{.transferSeconds = 0.5, .cutSeconds = 0.5};
    const std::vector<PageTime> pages = {a, b, a};
    EXPECT_DOUBLE_EQ(QueueSeconds(pages, std::vector<int>{2, 3, 0}), 9.0);
    EXPECT_DOUBLE_EQ(QueueSeconds(pages, std::vector<int>{-1, 1, 1}), 4.0);
    EXPECT_EQ(EstimatePage(COnePage{}, {}, Machine()).Seconds(), 0.0);
}

namespace {

class EstimateAgainstMachineTest : public RunnerRig, public ::testing::Test {};

CCurve SquareCut(int32_t x, int32_t y, int32_t side)
{
    CCurve c;
    c.m_nKind = kKindFullCut;
    c.m_pPoints = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
    return c;
}

} // namespace

// Pages through the real runner: the machine's own run of what it received (its machine time, so
// the speed factor plays no part) is what the estimate of the page in the list says, the cut
// paths made by the preparation and the cut plan included. Between pages the head goes back to the origin, where
// the start point is: the estimate takes the head to stand at the start point.
TEST_F(EstimateAgainstMachineTest, MachineRunsThePageForTheEstimatedTime)
{
    LinkUp();
    const MachinePara para = state.MachineParaCopy.Get();
    COnePage square;
    square.m_strName = "square.plt";
    square.m_Curves = {SquareCut(0, 0, 4000)};
    COnePage travel = PenLine(3, 2000);
    travel.m_Curves.push_back(PenLine(2, 400).m_Curves.front());
    for (Point& p : travel.m_Curves.back().m_pPoints)
        p = {p.x + 30000, p.y + 8000};
    COnePage blocks = PenLine(700, 37);

    // Squares far apart, listed out of order, the first holding a smaller one: planned, the
    // machine gets them in another order and with fewer points.
    COnePage planned;
    planned.m_strName = "planned.plt";
    planned.m_Curves = {SquareCut(0, 0, 4000), SquareCut(40000, 0, 4000), SquareCut(8000, 0, 4000),
                        SquareCut(1000, 1000, 1000)};
    planned.CalcBoundingBox();

    int taken = 0;
    for (const COnePage& page : {square, travel, blocks, planned}) {
        if (&page == &planned)
            frame.Ui([&] {
                settings.Order = 1;
                settings.Grouping = kGroupFaster;
                settings.Simplify = 25;
            });
        const PageTime estimate = frame.Ui([&] { return EstimatePage(page, PrepareInputsFor(settings, para), para); });
        AddPage(page);
        frame.Ui([&] { runner.OnStartPage(StartRequest::Operator); });
        ASSERT_TRUE(WaitUi([&] { return frame.pagesDone > taken && !runner.IsJobRunning(); }));
        ++taken;
        const sim::Status status = sim.machine->CurrentStatus();
        EXPECT_NEAR(status.pageSeconds, estimate.cutSeconds - kEndNoticed, 1e-9 * estimate.cutSeconds) << taken;
        EXPECT_EQ(estimate.points, static_cast<int64_t>(frame.Ui([&] { return runner.PointList().size(); })));
        frame.Ui([&] { doc.DeletePage(0); });
        ASSERT_EQ(link.Command(cmd::GoOrigin), kLinkOk);
        ASSERT_TRUE(WaitMachine([](const sim::Status& s) { return s.state == mstate::Ready; }));
        ASSERT_EQ(link.Command(cmd::QueryState), kLinkOk);
    }
}
