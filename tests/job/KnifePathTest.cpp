// The knife path of a page, the tool along it at a moment, the head followed along it, and where
// a page lands on the table.
#include "job/KnifePath.h"
#include "job/Placement.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

constexpr int32_t kMm = 40;

MachinePara Machine()
{
    MachinePara para;
    para.xPulsesPerMm = para.yPulsesPerMm = 40.0;
    para.xOutputPerMetre = para.yOutputPerMetre = 10000;
    para.squareness = 100;
    para.drawSpeed = para.fullCutSpeed = para.halfCutSpeed = para.travelSpeed = 10; // 100 mm/s
    para.fullKnifeDelay = 200;
    return para;
}

// A full-cut square of 100 mm at (100, 100) mm, cut from its lower left corner anticlockwise.
KnifePath Square()
{
    const int32_t a = 100 * kMm;
    const int32_t b = 200 * kMm;
    return KnifePathOf({{a, a, 'M'}, {b, a, 'F'}, {b, b, 'F'}, {a, b, 'F'}, {a, a, 'F'}}, Machine());
}

} // namespace

// The travel of 141.4 mm to the corner from a stop to a stop (1/30 s up to 100 mm/s and down over
// 1.667 mm each, 138.088 mm at speed: 1.447547 s), the knife lowered for 0.2 s, then the sides:
// the first and last between a stop and a corner taken at 19.030 mm/s (1.027593 s each), the two
// between from corner to corner (1.021854 s each). Along a move the tool is placed by time.
TEST(KnifePath, ToolAlongThePathAtAMoment)
{
    const KnifePath path = Square();
    const double travel = 1.447547;
    EXPECT_NEAR(path.Seconds(), travel + 0.2 + 2 * 1.027593 + 2 * 1.021854, 4e-6);
    const double secondSide = (path.timeline.ReachedAt(1) + path.timeline.ReachedAt(2)) / 2;
    const struct {
        double seconds;
        size_t reached;
        Point position;
        char tag;
    } moments[] = {
        {0.0, 0, {0, 0}, 'M'},
        {travel / 2, 0, {50 * kMm, 50 * kMm}, 'M'},
        {travel + 0.1, 1, {100 * kMm, 100 * kMm}, 'F'}, // the knife going down
        {secondSide, 2, {200 * kMm, 150 * kMm}, 'F'},
        {100.0, 5, {100 * kMm, 100 * kMm}, 'F'},
    };
    for (const auto& m : moments) {
        const ToolAt at = ToolAtTime(path, m.seconds);
        EXPECT_EQ(at.reached, m.reached) << m.seconds;
        EXPECT_NEAR(at.position.x, m.position.x, 1) << m.seconds;
        EXPECT_NEAR(at.position.y, m.position.y, 1) << m.seconds;
        EXPECT_EQ(at.tag, m.tag) << m.seconds;
    }
    EXPECT_EQ(ToolAtTime(KnifePath{}, 1.0).reached, 0u);
}

// The corner where the square starts and ends is passed twice: the moment expected decides which
// pass the head is on. A head off the path is not found, and what was reached stays.
TEST(KnifePath, HeadIsFollowedForwardAlongThePath)
{
    const KnifePath path = Square();
    const Point corner{100 * kMm, 100 * kMm};
    const double tolerance = 5 * kMm;
    const PathFollow early = FollowHead(path, corner, 0, 1.5, tolerance);
    ASSERT_TRUE(early.found);
    EXPECT_EQ(early.reached, 1u);
    const PathFollow late = FollowHead(path, corner, 3, path.Seconds(), tolerance);
    ASSERT_TRUE(late.found);
    EXPECT_EQ(late.reached, 5u);
    EXPECT_NEAR(late.seconds, path.Seconds(), 1e-9);

    // Halfway up the right side, 2 mm off the line.
    const PathFollow side = FollowHead(path, {202 * kMm, 150 * kMm}, 1, 3.0, tolerance);
    ASSERT_TRUE(side.found);
    EXPECT_EQ(side.reached, 2u);
    EXPECT_EQ(side.position, (Point{200 * kMm, 150 * kMm}));
    EXPECT_NEAR(side.seconds, (path.timeline.ReachedAt(1) + path.timeline.ReachedAt(2)) / 2, 1e-6);

    // Seen from the top side already reached, the head on the bottom side is behind: not found.
    const PathFollow behind = FollowHead(path, {150 * kMm, 100 * kMm}, 3, 4.5, tolerance);
    EXPECT_FALSE(behind.found);
    EXPECT_EQ(behind.reached, 3u);
    EXPECT_FALSE(FollowHead(path, {150 * kMm, 500 * kMm}, 0, 2.0, tolerance).found);
}

// The prepared page: raised by the margin, the corners of the full cut looped, its ends run on.
TEST(KnifePath, MadeFromThePreparedPage)
{
    COnePage page;
    CCurve& cut = page.m_Curves.emplace_back();
    cut.m_nKind = kKindFullCut;
    cut.m_pPoints = {{0, 0}, {4000, 0}, {4000, 4000}, {0, 4000}, {0, 0}};
    page.CalcBoundingBox();
    const PrepareInputs inputs;
    const KnifePath path = MakeKnifePath(page, inputs, Machine());
    ASSERT_GT(path.points.size(), 5u);
    EXPECT_EQ(path.points.front().tag, 'M');
    EXPECT_EQ(path.points.front().y, inputs.YStartPlotPos * kMm);
    EXPECT_EQ(path.points.front().x, -inputs.StartEndCompensite);
    EXPECT_EQ(path.timeline.Size(), path.points.size());
    EXPECT_TRUE(MakeKnifePath(COnePage{}, inputs, Machine()).points.empty());
    EXPECT_EQ(page.m_Curves[0].m_pPoints.size(), 5u);
}

// Copies of a page prepared alike share a digest; a moved point, another setting or another
// parameter makes another.
TEST(KnifePath, DigestKnowsAPageAgain)
{
    COnePage page;
    page.m_Curves.emplace_back().m_pPoints = {{0, 0}, {100, 0}};
    COnePage copy;
    copy.CopyFrom(page);
    const PrepareInputs inputs;
    const uint64_t digest = PageDigest(page, inputs, Machine());
    EXPECT_EQ(PageDigest(copy, inputs, Machine()), digest);
    copy.m_Curves[0].m_pPoints[1].x = 101;
    EXPECT_NE(PageDigest(copy, inputs, Machine()), digest);
    PrepareInputs other;
    other.StartEndCompensite = 21;
    EXPECT_NE(PageDigest(page, other, Machine()), digest);
    MachinePara faster = Machine();
    faster.fullCutSpeed = 11;
    EXPECT_NE(PageDigest(page, inputs, faster), digest);
}

// From the start point (pulses on the table) with the margin, each knife moved by its offset
// (0.1 mm, four units each); without the parameters, the display area and no offsets.
TEST(Placement, PageLandsFromTheStartPointWithMarginAndOffsets)
{
    MachinePara para = Machine();
    para.xPulsesPerMm = 80.0;
    para.tableLengthX = 2500;
    para.tableLengthY = 1600;
    para.fullKnifeOffsetX = -15;
    para.fullKnifeOffsetY = 20;
    para.halfKnifeOffsetY = 5;
    const Placement placed = PlacementOf(para, true, {80 * 300, 40 * 100}, 40, 1200, 900);
    EXPECT_EQ(placed.tableWidthMm, 2500);
    EXPECT_EQ(placed.tableHeightMm, 1600);
    EXPECT_EQ(placed.start, (Point{300 * kMm, 100 * kMm}));
    EXPECT_EQ(placed.ShiftFor(kKindPen), (Point{300 * kMm, 140 * kMm}));
    EXPECT_EQ(placed.ShiftFor(kKindHalfCut), (Point{300 * kMm, 140 * kMm + 20}));
    EXPECT_EQ(placed.ShiftFor(kKindFullCut), (Point{300 * kMm - 60, 140 * kMm + 80}));
    EXPECT_EQ(placed.PreparedShift(), placed.start);

    const Placement unknown = PlacementOf(para, false, {80 * 300, 0}, 0, 1200, 900);
    EXPECT_EQ(unknown.tableWidthMm, 1200);
    EXPECT_EQ(unknown.ShiftFor(kKindFullCut), (Point{0, 0}));
    EXPECT_EQ(PulsesToUnits(100, 0.0), 0);
}
