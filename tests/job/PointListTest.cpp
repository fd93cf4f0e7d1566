#include "job/PointList.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace vantrel;

namespace {

CCurve MakeCurve(int kind, std::vector<Point> points)
{
    CCurve c;
    c.m_nKind = kind;
    c.m_pPoints = std::move(points);
    return c;
}

// A straight curve of n points, one unit apart.
CCurve Line(int kind, int n)
{
    CCurve c;
    c.m_nKind = kind;
    for (int i = 0; i < n; ++i)
        c.m_pPoints.push_back({i, 0});
    return c;
}

auto Fields(const PlotPoint& p)
{
    return std::tie(p.x, p.y, p.tag);
}

MachinePara TableOf(uint16_t xMm, uint16_t yMm)
{
    MachinePara para;
    para.xPulsesPerMm = 40.0;
    para.yPulsesPerMm = 40.0;
    para.tableLengthX = xMm;
    para.tableLengthY = yMm;
    return para;
}

} // namespace

// Pen curves first (kind 1 and below), then half cuts, then full cuts, each group in page order;
// knife points, the first included, are moved by four times their knife's offset.
TEST(PointList, PenThenHalfCutThenFullCutWithKnifeOffsets)
{
    COnePage page;
    page.m_Curves = {
        MakeCurve(kKindFullCut, {{1000, 2000}, {1100, 2000}}),
        MakeCurve(kKindPen, {{0, 0}, {0, 0}, {10, 0}}),
        MakeCurve(kKindHalfCut, {{5, 5}, {6, 6}}),
        MakeCurve(3, {{7, 7}, {8, 8}}),
        MakeCurve(0, {{-3, -4}, {3, 4}}),
    };
    MachinePara para;
    para.fullKnifeOffsetX = -15;
    para.fullKnifeOffsetY = 20;
    para.halfKnifeOffsetX = 1;
    para.halfKnifeOffsetY = -2;
    std::vector<PlotPoint> points;
    ASSERT_EQ(BuildPointList(page, para, points), kPointListOk);

    const std::vector<PlotPoint> expected = {
        {0, 0, 'M'}, {10, 0, 'P'},                 // the repeated point is dropped
        {-3, -4, 'M'}, {3, 4, 'P'},                // kind 0 counts as pen
        {9, -3, 'M'}, {10, -2, 'H'},
        {940, 2080, 'M'}, {1040, 2080, 'F'},
    };
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(Fields(points[i]), Fields(expected[i])) << i;
    EXPECT_EQ(page.m_Curves[1].m_pPoints.size(), 2u);
}

// 524,286 points is the largest page; kinds that are not sent do not count.
TEST(PointList, LargestPagePassesAndOneMorePointEmptiesTheList)
{
    struct Case {
        int sent;
        int notSent;
        int result;
        size_t listed;
    };
    for (const Case c : {Case{kMaxPagePoints, 10, kPointListOk, size_t{kMaxPagePoints}},
                         Case{kMaxPagePoints + 1, 0, kPointListTooLong, 0}}) {
        COnePage page;
        page.m_Curves = {Line(kKindPen, c.sent - 2), Line(kKindFullCut, 2), Line(3, c.notSent)};
        std::vector<PlotPoint> points = {{1, 1, 'P'}};
        EXPECT_EQ(BuildPointList(page, MachinePara{}, points), c.result) << c.sent;
        EXPECT_EQ(points.size(), c.listed) << c.sent;
    }
}

TEST(PointList, ExtentsNeverGoBelowZero)
{
    const std::vector<PlotPoint> negative = {{-5, -7, 'M'}, {-1, -2, 'P'}};
    EXPECT_EQ(ComputeExtents(negative).PageMaxX, 0);
    EXPECT_EQ(ComputeExtents(negative).PageMaxY, 0);
    const std::vector<PlotPoint> mixed = {{-5, 90, 'M'}, {30, -2, 'P'}};
    EXPECT_EQ(ComputeExtents(mixed).PageMaxX, 30);
    EXPECT_EQ(ComputeExtents(mixed).PageMaxY, 90);
}

// A table of 100 x 50 mm at 40 pulses per mm holds 4000 x 2000. The page's largest x and y, in
// plotter units, plus the start point must not pass that; X is checked first.
TEST(PointList, TableCheckLetsEqualityPassAndChecksXFirst)
{
    struct Case {
        int32_t maxX;
        int32_t maxY;
        HeadPosition start;
        PageCheck expected;
    };
    for (const Case c : {Case{4000, 2000, {0, 0}, PageCheck::Ok}, Case{3000, 1500, {1000, 500}, PageCheck::Ok},
                         Case{4001, 2000, {0, 0}, PageCheck::OutofSizeX},
                         Case{3000, 1500, {1001, 0}, PageCheck::OutofSizeX},
                         Case{4001, 2001, {0, 0}, PageCheck::OutofSizeX},
                         Case{4000, 2001, {0, 0}, PageCheck::OutofSizeY},
                         Case{3000, 1500, {0, 501}, PageCheck::OutofSizeY},
                         Case{0, 0, {INT32_MAX, 0}, PageCheck::OutofSizeX}}) {
        COnePage page;
        page.m_Curves = {MakeCurve(kKindPen, {{0, 0}, {c.maxX, c.maxY}})};
        std::vector<PlotPoint> points;
        const PageFit fit = BuildAndCheck(page, TableOf(100, 50), c.start, points);
        EXPECT_EQ(fit.check, c.expected) << c.maxX << " " << c.maxY << " from " << c.start.x << "," << c.start.y;
        EXPECT_EQ(fit.extents.PageMaxX, c.maxX);
    }
}

TEST(PointList, TableLimitTruncatesThePulses)
{
    EXPECT_EQ(TableLimit(2500, 104.16), 260400);
    EXPECT_EQ(TableLimit(3, 0.999), 2);
    EXPECT_EQ(TableLimit(65535, 1e6), INT32_MAX);
}

TEST(PointList, TooManyPointsIsDataOverflowWithTheCount)
{
    COnePage page;
    page.m_Curves = {Line(kKindHalfCut, kMaxPagePoints + 1)};
    std::vector<PlotPoint> points;
    const PageFit fit = BuildAndCheck(page, TableOf(8000, 5000), {}, points);
    EXPECT_EQ(fit.check, PageCheck::DataOverflow);
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(FitText(fit), "Data Overflow: 524287 points, at most 524286");
}

// The check on a page of the list leaves the page as it was and gives its size against the table
// in mm: the 1 mm margin raises the page, and the start point is converted at 40 pulses per mm.
TEST(PointList, FitOnTableOfAListPageGivesItsSizeAgainstTheTable)
{
    COnePage page;
    page.m_Curves = {MakeCurve(kKindPen, {{0, 0}, {4400, 800}})};
    PrepareInputs inputs;
    inputs.YStartPlotPos = 1;
    inputs.xOutputPerMetre = inputs.yOutputPerMetre = 10000;
    inputs.squareness = 100;
    const PageFit fit = FitOnTable(page, inputs, TableOf(100, 50), {400, 80});
    EXPECT_EQ(fit.check, PageCheck::OutofSizeX);
    EXPECT_EQ(fit.points, 2u);
    EXPECT_EQ(FitText(fit), "OutofSize X: 110*21 mm from (10, 2) on a 100*50 mm table");
    EXPECT_EQ(page.m_Curves[0].m_pPoints[1], (Point{4400, 800}));
    EXPECT_TRUE(FitOnTable(page, inputs, TableOf(120, 50), {400, 80}).Fits());
}

// The selected curves as a page of their own are prepared and sent where they lie in the whole
// page: their runs of points are those of the whole page, squareness correction and margin in.
TEST(PointList, SelectedCurvesAreCutWhereTheyLieInTheWholePage)
{
    COnePage whole;
    whole.m_strName = "marker.plt";
    whole.m_Curves = {MakeCurve(kKindFullCut, {{0, 0}, {4000, 0}, {4000, 4000}, {0, 4000}, {0, 0}}),
                      MakeCurve(kKindPen, {{100, 100}, {900, 100}}),
                      MakeCurve(kKindFullCut, {{6000, 2000}, {9000, 2000}, {9000, 5000}, {6000, 2000}}),
                      MakeCurve(kKindHalfCut, {{6500, 3000}, {8000, 3000}})};
    whole.CalcBoundingBox();
    whole.m_Curves[2].m_bSelected = whole.m_Curves[3].m_bSelected = 1;
    const COnePage piece = whole.CopyOfSelected();
    ASSERT_EQ(piece.m_Curves.size(), 2u);
    EXPECT_EQ(piece.m_strName, whole.m_strName);
    EXPECT_EQ(piece.m_nCopies, 1);
    EXPECT_EQ(piece.m_Curves[0].m_bSelected, 0);

    PrepareInputs inputs;
    inputs.YStartPlotPos = 40;
    inputs.SharpAngleCompensite = 20;
    inputs.StartEndCompensite = 20;
    inputs.squareness = 103;
    const MachinePara para = TableOf(2500, 1600);
    std::vector<PlotPoint> wholePoints;
    std::vector<PlotPoint> piecePoints;
    COnePage work;
    ASSERT_TRUE(FitOnTable(whole, inputs, para, {}, work, wholePoints).Fits());
    ASSERT_TRUE(FitOnTable(piece, inputs, para, {}, work, piecePoints).Fits());
    // The whole page's points without the runs of its unselected curves: in the list's order (pen,
    // half cut, full cut) the pen line's and the first full cut's, the first and third runs.
    std::vector<PlotPoint> expected;
    int run = -1;
    for (const PlotPoint& p : wholePoints) {
        run += p.tag == kTagMove;
        if (run != 0 && run != 2)
            expected.push_back(p);
    }
    ASSERT_EQ(piecePoints.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Fields(piecePoints[i]), Fields(expected[i])) << i;
}
