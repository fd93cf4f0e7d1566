// What of a page the machine certainly carried out, the lengths up to there, and the points a
// resume sends from there.
#include "job/CarriedOut.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

constexpr size_t kPen = 0;
constexpr size_t kHalfCut = 1;
constexpr size_t kFullCut = 2;
constexpr size_t kTravel = 3;

// Two full-cut squares of 400 units (10 mm) side by side, 800 units apart, from (0, 0).
std::vector<PlotPoint> TwoSquares()
{
    std::vector<PlotPoint> points;
    for (const int32_t left : {0, 800}) {
        points.push_back({left, 0, kTagMove});
        for (const Point p : {Point{left + 400, 0}, Point{left + 400, 400}, Point{left, 400}, Point{left, 0}})
            points.push_back({p.x, p.y, kTagFullCut});
    }
    return points;
}

} // namespace

// Strokes count for their tool and moves (the start of every curve) for travel, from the start
// point on; a place within a move counts that move up to it.
TEST(CarriedOut, LengthsCountEachMoveForItsTool)
{
    const std::vector<PlotPoint> points = {
        {40'000, 0, kTagMove},       {40'000, 40'000, kTagPen},     // 1 m travel, 1 m pen
        {0, 40'000, kTagMove},       {0, 80'000, kTagHalfCut},      // 1 m travel, 1 m half cut
        {30'000 * 4, 80'000, kTagFullCut}, {30'000 * 4, 80'000 + 90'000 * 4, kTagFullCut}, // 3 + 9 m
    };
    const ToolLengths whole = PathLengthsOf(points);
    EXPECT_EQ(whole, (ToolLengths{40'000, 40'000, 12 * 40'000, 2 * 40'000}));
    EXPECT_EQ(PathLengthsOf({}), ToolLengths{});
    const ToolLengths part = LengthsUpTo(points, {5, {30'000 * 4, 80'000 + 1000}});
    EXPECT_EQ(part, (ToolLengths{40'000, 40'000, 3 * 40'000 + 1000, 2 * 40'000}));
    EXPECT_EQ(LengthsUpTo(points, {0, {0, 0}}), ToolLengths{});
    EXPECT_EQ(PermilleAt(points, {6, {}}), 1000);
    EXPECT_EQ(PermilleAt(points, {3, {0, 40'000}}), 3 * 1000 / 16);
}

// The travel leads to the overlap before the stop, never back past the start of the stroke under
// way, and the stroke goes on with the tool that was down; a stop between curves resumes the next
// one from its start.
TEST(CarriedOut, ResumeEntersBeforeTheStopWithTheToolThatWasDown)
{
    const std::vector<PlotPoint> whole = TwoSquares();
    struct Case {
        const char* what;
        PathPlace stop;
        double overlap;
        PlotPoint entry;    // the travel move the resume begins with
        uint32_t firstMove; // the move of the whole list the first stroke continues
    };
    const Case cases[] = {
        {"within one move", {2, {400, 300}}, 80, {400, 220, kTagMove}, 2},
        {"back across a corner", {2, {400, 50}}, 80, {370, 0, kTagMove}, 1},
        {"back to the stroke's start", {1, {30, 0}}, 80, {0, 0, kTagMove}, 1},
        {"a stop on a corner", {2, {400, 0}}, 0, {400, 0, kTagMove}, 2},
        {"no overlap", {3, {200, 400}}, 0, {200, 400, kTagMove}, 3},
        {"the second square's first stroke", {6, {1000, 0}}, 80, {920, 0, kTagMove}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ResumeRun run = ResumeFrom(whole, c.stop, c.overlap);
        ASSERT_GE(run.points.size(), 2u);
        EXPECT_EQ(std::tie(run.points[0].x, run.points[0].y, run.points[0].tag),
                  std::tie(c.entry.x, c.entry.y, c.entry.tag));
        EXPECT_EQ(run.firstMove, c.firstMove);
        // After the entry, the rest of the list as it stands, from the move the stroke continues.
        ASSERT_EQ(run.points.size(), whole.size() - c.firstMove + 1);
        for (size_t i = 1; i < run.points.size(); ++i) {
            const PlotPoint& expected = whole[c.firstMove + i - 1];
            EXPECT_EQ(std::tie(run.points[i].x, run.points[i].y, run.points[i].tag),
                      std::tie(expected.x, expected.y, expected.tag));
        }
        EXPECT_EQ(WholePlace(&run, {0, {}}), std::nullopt) << "the entry carries nothing out";
        EXPECT_EQ(WholePlace(&run, {1, {1, 2}}), (PathPlace{c.firstMove, {1, 2}}));
    }
    // Between the squares: the second one from its start.
    const ResumeRun between = ResumeFrom(whole, {5, {500, 0}}, 80);
    EXPECT_EQ(between.points.size(), whole.size() - 5);
    EXPECT_EQ(between.points[0].x, 800);
    EXPECT_EQ(between.points[0].tag, kTagMove);
    EXPECT_EQ(between.firstMove, 6u);
}

// A head read counts only between two answers "working", at the first place of the path at or
// after the one known that comes within tolerance: never ahead of the head, never back.
TEST(CarriedOut, OnlyAReadBetweenTwoWorkingAnswersCounts)
{
    std::vector<PlotPoint> points = TwoSquares();
    // A third pass over the first square's bottom edge, after the second square.
    points.push_back({0, 0, kTagMove});
    points.push_back({400, 0, kTagHalfCut});
    const HeadPosition start{1000, 2000};
    const PulsesPerMm scale{40.0, 40.0};
    const auto head = [&](int32_t x, int32_t y) { return HeadPosition{start.x + x, start.y + y}; };

    CarriedOutTracker tracker(points, start, scale);
    tracker.Answered(mstate::Working);
    tracker.HeadRead(head(400, 200));
    EXPECT_FALSE(tracker.Started()) << "not before the next answer";
    tracker.Answered(mstate::Working);
    EXPECT_EQ(tracker.Certain(), (PathPlace{2, {400, 200}}));

    tracker.HeadRead(head(0, 0)); // the origin: a restart may have sent the head there
    tracker.Answered(mstate::Initialising);
    EXPECT_EQ(tracker.Certain(), (PathPlace{2, {400, 200}}));

    tracker.Answered(mstate::Paused);
    tracker.HeadRead(head(1200, 400)); // a head jogged in a pause
    tracker.Answered(mstate::Working);
    EXPECT_EQ(tracker.Certain(), (PathPlace{2, {400, 200}}));

    // On the bottom edge of the first square, behind the place known, which the travel to the
    // second square and the half cut at the end pass again: the travel, the first of them.
    tracker.HeadRead(head(200, 5));
    tracker.Answered(mstate::Working);
    EXPECT_EQ(tracker.Certain(), (PathPlace{5, {200, 0}}));

    // Off the path, and behind the place known: nothing changes.
    tracker.HeadRead(head(5000, 5000));
    tracker.Answered(mstate::Working);
    tracker.HeadRead(head(400, 100));
    tracker.Answered(mstate::Working);
    EXPECT_EQ(tracker.Certain(), (PathPlace{5, {200, 0}}));
}

// Of two passes over the same spot ahead, the first is taken: the head is at one of them.
TEST(CarriedOut, OfTwoPassesAheadTheFirstIsTaken)
{
    std::vector<PlotPoint> points = TwoSquares();
    points.push_back({400, 200, kTagMove});
    points.push_back({800, 200, kTagFullCut}); // crosses the gap between the squares
    CarriedOutTracker tracker(points, {}, {40.0, 40.0});
    tracker.Answered(mstate::Working);
    tracker.HeadRead({400, 210}); // on the first square's right edge, and on the late crossing
    tracker.Answered(mstate::Working);
    EXPECT_EQ(tracker.Certain().move, 2u);
    tracker.Finished();
    EXPECT_EQ(tracker.Certain().move, points.size());
    EXPECT_EQ(LengthsUpTo(points, tracker.Certain()), PathLengthsOf(points));
    EXPECT_EQ(LengthsUpTo(points, tracker.Certain())[kFullCut], 8 * 400 + 400);
    EXPECT_EQ(LengthsUpTo(points, tracker.Certain())[kPen] + LengthsUpTo(points, tracker.Certain())[kHalfCut], 0);
    EXPECT_GT(LengthsUpTo(points, tracker.Certain())[kTravel], 0);
}
