/*
 * Feeds DXF text to ReadDxf and checks the page it draws or the error it refuses with. The fixture
 * tests share one drawing, read afresh before each of them, and pick its curves by tool and then
 * by position, so a curve added to the drawing can shift the indexes they use. The other tests
 * build small drawings in strings, where line numbers and group order are known exactly. Expected
 * points are in plotter units, 40 to the millimetre, while curved shapes are compared in
 * millimetres with a formula, within the flattening and rounding allowance.
 */
#include "DrawingTestSupport.h"

#include "formats/DxfReader.h"
#include "hpgl/StrokeFontRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vantrel;
using namespace vantrel::test;
using namespace std::string_literals;

namespace {

constexpr double kPi = std::numbers::pi;

DrawingResult Read(const std::string& bytes, LabelRenderer* labels = nullptr)
{
    return ReadDxf(bytes, "drawing.dxf", DefaultImportTools(), labels);
}

// A DXF of entities only, from "code|value" lines.
std::string Entities(const std::string& groups)
{
    std::string dxf = "0\nSECTION\n2\nENTITIES\n";
    for (std::size_t at = 0; at < groups.size();) {
        // The last line may lack a line feed: find then gives npos, min turns it into the size,
        // and the step past it ends the loop.
        const std::size_t end = std::min(groups.find('\n', at), groups.size());
        const std::string line = groups.substr(at, end - at);
        // Only the first bar splits a line. Every line needs one: without it npos + 1 wraps to 0
        // and the whole line would be written as both code and value.
        dxf += line.substr(0, line.find('|')) + "\n" + line.substr(line.find('|') + 1) + "\n";
        at = end + 1;
    }
    // The ENDSEC group also completes the last entity, which counts only once another 0 group has
    // begun.
    return dxf + "0\nENDSEC\n0\nEOF\n";
}

// The angle is in radians, counter-clockwise from the positive x axis, with y pointing up as in
// the drawing.
Vec2 OnCircle(Vec2 c, double r, double angle)
{
    return {c.x + r * std::cos(angle), c.y + r * std::sin(angle)};
}

class DxfFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        result = Read(Fixture("shapes.dxf"), &fonts);
        // A fatal failure in SetUp keeps the test's body from running, so no test looks into the
        // page of a failed read.
        ASSERT_EQ(result.status, DrawingResult::Read) << result.error;
    }
    // The paths are joined as adjacent literals, so VANTREL_FONT_DIR must be defined as a string
    // literal.
    StrokeFontRenderer fonts{VANTREL_FONT_DIR "/fon_en.bin", VANTREL_FONT_DIR "/fon_hz.bin"};
    DrawingResult result;
};

TEST_F(DxfFixture, PageIsNamedAfterTheFile)
{
    EXPECT_EQ(result.page.m_strName, "drawing.dxf");
    EXPECT_EQ(result.page.m_nPageNo, 1);
}

TEST_F(DxfFixture, RectangleOnLayerOneIsAClosedFullCut)
{
    const auto cuts = CurvesOf(result.page, kKindFullCut);
    ASSERT_EQ(cuts.size(), 2u); // the rectangle and the second notch insert
    // 100 by 50 mm. The first corner comes again at the end, because a closed outline is stored
    // with its closing stroke.
    const std::vector<Point> rectangle = {{0, 0}, {4000, 0}, {4000, 2000}, {0, 2000}, {0, 0}};
    EXPECT_EQ(cuts[0]->m_pPoints, rectangle);
}

TEST_F(DxfFixture, CurvesFollowTheirAnalyticShapesWithinTheTolerance)
{
    const auto pens = CurvesOf(result.page, kKindPen);
    const auto halves = CurvesOf(result.page, kKindHalfCut);
    // The cases below index the first three pens and the first half cut, so these checks must stop
    // the test before a missing curve is read.
    ASSERT_GE(pens.size(), 3u);  // circle (layer 8), bulged polyline (14), spline (7), text
    ASSERT_EQ(halves.size(), 2u); // arc (layer 4), first notch insert
    struct Case {
        const char* what;
        const CCurve* curve;
        std::function<Vec2(double)> f;
        Vec2 first, last;
    };
    const Case cases[] = {
        {"circle", pens[0], [](double t) { return OnCircle({200, 100}, 20, 2 * kPi * t); }, {220, 100}, {220, 100}},
        {"arc", halves[0], [](double t) { return OnCircle({300, 100}, 30, kPi / 2 * t); }, {330, 100}, {300, 130}},
        // bulge 1 from (0, 200) to (100, 200): half a turn counter-clockwise, through (50, 150)
        {"bulge", pens[1], [](double t) { return OnCircle({50, 200}, 50, kPi + kPi * t); }, {0, 200}, {100, 200}},
        {"spline", pens[2],
         [](double t) {
             const double u = 1 - t; // the clamped cubic with four control points is a Bezier curve
             // The control points are (0, 300), (0, 400), (100, 400) and (100, 300); terms with a
             // zero x are left out. At t = 0.5 this gives (50, 375).
             return Vec2{3 * u * t * t * 100 + t * t * t * 100,
                         u * u * u * 300 + 3 * u * u * t * 400 + 3 * u * t * t * 400 + t * t * t * 300};
         },
         {0, 300}, {100, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This measures only from the drawn curve to the formula, so a curve that stops early
        // would pass. The end points below catch that.
        EXPECT_LE(FarthestFrom(*c.curve, c.f), kAllowedMm);
        EXPECT_NEAR(Mm(c.curve->m_pPoints.front()).x, c.first.x, kAllowedMm);
        EXPECT_NEAR(Mm(c.curve->m_pPoints.front()).y, c.first.y, kAllowedMm);
        EXPECT_NEAR(Mm(c.curve->m_pPoints.back()).x, c.last.x, kAllowedMm);
        EXPECT_NEAR(Mm(c.curve->m_pPoints.back()).y, c.last.y, kAllowedMm);
        EXPECT_GT(c.curve->m_pPoints.size(), 8u) << "flattened, not a chord";
    }
}

TEST_F(DxfFixture, BlockInsertedTwiceTakesEachInsertsPlaceScaleRotationAndLayer)
{
    // NOTCH: a 10 mm line from its base point; layer 0 in a block takes the insert's layer.
    const std::vector<Point> plain = {{20000, 0}, {20400, 0}};   // at (500, 0), layer 4: half cut
    // The 10 mm line doubled is 20 mm, or 800 units, and the quarter turn lays it along y from x =
    // 600 * 40 = 24000.
    const std::vector<Point> turned = {{24000, 0}, {24000, 800}}; // at (600, 0), x2, 90 degrees, layer 1
    // Index 1 in both lists: the arc and the rectangle come first on the page.
    EXPECT_EQ(CurvesOf(result.page, kKindHalfCut)[1]->m_pPoints, plain);
    EXPECT_EQ(CurvesOf(result.page, kKindFullCut)[1]->m_pPoints, turned);
}

TEST_F(DxfFixture, TextIsDrawnWithThePenAtItsPlaceEvenOnACuttingLayer)
{
    const auto pens = CurvesOf(result.page, kKindPen);
    // Text strokes follow the circle, the bulged polyline and the spline. Without a fourth pen
    // curve the loop would check nothing and still pass.
    ASSERT_GT(pens.size(), 3u);
    for (std::size_t i = 3; i < pens.size(); ++i) {
        for (const Point p : pens[i]->m_pPoints) {
            EXPECT_GE(Mm(p).x, -0.1);
            EXPECT_LE(Mm(p).x, 10.0);
            EXPECT_GE(Mm(p).y, -20.1); // 5 mm high from the base line at y = -20
            EXPECT_LE(Mm(p).y, -14.9);
        }
    }
}

TEST(DxfReader, UnitsComeFromInsUnitsAndDefaultToMillimetres)
{
    // One drawing unit long, so the end's x is the unit's size in plotter units: an inch gives
    // 25.4 * 40 = 1016.
    const std::string line = "0\nLINE\n8\n1\n10\n0\n20\n0\n11\n1\n21\n0\n";
    const struct {
        const char* header;
        int32_t x;
    } cases[] = {{"", 40}, {"9\n$INSUNITS\n70\n0\n", 40}, {"9\n$INSUNITS\n70\n1\n", 1016},
                 {"9\n$INSUNITS\n70\n5\n", 400}, {"9\n$INSUNITS\n70\n6\n", 40000}};
    for (const auto& c : cases) {
        const std::string dxf = std::string("0\nSECTION\n2\nHEADER\n") + c.header + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
                                line + "0\nENDSEC\n0\nEOF\n";
        const DrawingResult r = Read(dxf);
        ASSERT_EQ(r.status, DrawingResult::Read) << c.header << r.error;
        ASSERT_EQ(r.page.m_Curves.size(), 1u);
        EXPECT_EQ(r.page.m_Curves[0].m_pPoints.back().x, c.x) << c.header;
    }
}

TEST(DxfReader, LayerToolsComeFromTheSettingsTable)
{
    ImportToolMaps tools = DefaultImportTools();
    // Replaces the whole table, so layer 1, a full cut by default, has no entry here and must fall
    // to the tool for other layers.
    tools.dxfLayers = {{"Cut", kKindFullCut}};
    tools.dxfOtherLayers = kKindHalfCut;
    const std::string dxf = Entities("0|LINE\n8|CUT\n10|0\n20|0\n11|1\n21|0\n0|LINE\n8|1\n10|0\n20|0\n11|1\n21|0");
    const DrawingResult r = ReadDxf(dxf, "a.dxf", tools, nullptr);
    ASSERT_EQ(r.page.m_Curves.size(), 2u);
    EXPECT_EQ(r.page.m_Curves[0].m_nKind, kKindFullCut); // layer names ignore case
    EXPECT_EQ(r.page.m_Curves[1].m_nKind, kKindHalfCut);
}

TEST(DxfReader, DownwardExtrusionMirrorsObjectCoordinates)
{
    const DrawingResult r = Read(Entities("0|ARC\n8|1\n10|10\n20|0\n40|5\n50|0\n51|90\n230|-1"));
    ASSERT_EQ(r.page.m_Curves.size(), 1u);
    // The first point is still the arc's start at 0 degrees: mirroring moves the points but must
    // not reverse their order.
    EXPECT_EQ(r.page.m_Curves[0].m_pPoints.front(), (Point{-600, 0})); // (15, 0) mirrored to (-15, 0)
}

TEST(DxfReader, RefusedFilesNameTheEntityAndItsLine)
{
    const struct {
        // The cases with a NUL need the s suffix: a plain literal would convert only up to the NUL
        // and lose the groups after it.
        std::string dxf;
        // Only the start of the message. In the LINE case the second number, 13, is the line of
        // group 11's code, whose value is the overlong one.
        std::string error;
    } cases[] = {
        {Entities("0|LWPOLYLINE\n8|1\n90|2000000000\n10|0\n20|0"), "LWPOLYLINE at line 5: group 90 announces"},
        {Entities("0|SPLINE\n8|1\n71|3\n72|-1"), "SPLINE at line 5: group 72 announces"},
        {Entities("0|SPLINE\n8|1\n71|3\n72|2\n73|2\n40|0\n40|1\n10|0\n20|0\n10|1\n20|1"),
         "SPLINE at line 5: degree 3 with 2 control points"},
        {Entities("0|INSERT\n8|1\n2|NOWHERE\n10|0\n20|0"), "INSERT at line 5: block \"NOWHERE\" is not defined"},
        {Entities("0|LINE\n8|1\n10|0\n20|0\n11|" + std::string(2000, '1') + "\n21|0"), "LINE at line 5: line 13"},
        // libdxflib reads a name up to a NUL, and takes a 9 group for the start of an entity too.
        {Entities("0|LWPOLYLINE\0x\n8|1\n90|2000000000\n10|0\n20|0"s), "LWPOLYLINE at line 5: group 90 announces"},
        {Entities("0|SPLINE\0\n8|1\n71|3\n72|2000000000"s), "SPLINE at line 5: group 72 announces"},
        {Entities("9|LWPOLYLINE\n8|1\n90|2000000000\n10|0\n20|0"), "SECTION at line 1: group 90 announces"},
    };
    for (const auto& c : cases) {
        const DrawingResult r = Read(c.dxf);
        EXPECT_EQ(r.status, DrawingResult::Refused) << c.error;
        EXPECT_EQ(r.error.substr(0, c.error.size()), c.error) << r.error;
    }
}

TEST(DxfReader, BlocksInsertingThemselvesAreRefused)
{
    const DrawingResult r = Read("0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nA\n10\n0\n20\n0\n0\nINSERT\n8\n0\n2\nA\n10\n1\n20\n0\n"
                                 "0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\n1\n2\nA\n10\n0\n20\n0\n0\nENDSEC\n0\nEOF\n");
    EXPECT_EQ(r.status, DrawingResult::Refused);
    // The depth limit refuses too, so the status alone would not show that the cycle was
    // recognised.
    EXPECT_NE(r.error.find("inserted within itself"), std::string::npos) << r.error;
}

// Blocks B1 .. Bn, each inserting the next, the model inserting B1.
std::string NestedBlocks(int levels)
{
    std::string dxf = "0\nSECTION\n2\nBLOCKS\n";
    // Each block but the last shifts the next by 1 mm in x, and the last holds a 5 mm line. At
    // least one level is needed, or the model would insert an undefined B1.
    for (int i = 1; i <= levels; ++i) {
        dxf += "0\nBLOCK\n2\nB" + std::to_string(i) + "\n10\n0\n20\n0\n";
        dxf += i < levels ? "0\nINSERT\n8\n0\n2\nB" + std::to_string(i + 1) + "\n10\n1\n20\n0\n"
                          : "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n5\n21\n0\n"s;
        dxf += "0\nENDBLK\n";
    }
    return dxf + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\n1\n2\nB1\n10\n0\n20\n0\n0\nENDSEC\n0\nEOF\n";
}

TEST(DxfReader, BlocksNestUpToTheDepthLimitAndSaySoBeyond)
{
    const DrawingResult deep = Read(NestedBlocks(41));
    ASSERT_EQ(deep.status, DrawingResult::Read) << deep.error;
    ASSERT_EQ(deep.page.m_Curves.size(), 1u);
    // 41 levels make 40 shifts, so the line runs from 40 to 45 mm.
    EXPECT_EQ(deep.page.m_Curves[0].m_pPoints, (std::vector<Point>{{40 * 40, 0}, {45 * 40, 0}}));
    const DrawingResult tooDeep = Read(NestedBlocks(kMaxInsertDepth + 1));
    EXPECT_EQ(tooDeep.status, DrawingResult::Refused);
    EXPECT_NE(tooDeep.error.find("blocks nest at most 64 deep"), std::string::npos) << tooDeep.error;
    // A long chain without a cycle must not be reported as a block holding itself.
    EXPECT_EQ(tooDeep.error.find("within itself"), std::string::npos) << tooDeep.error;
}

// A spline of fit points alone is the cubic through them that ezdxf builds (its control points
// and knots below, from ezdxf 0.18's fit_points_to_cad_cv), with the file's end tangents when it
// gives both and estimated ones otherwise; it passes through every fit point.
TEST(DxfReader, SplinesByFitPointsFollowTheInterpolatingCurve)
{
    const struct {
        const char* what;
        std::string groups;
        std::vector<Vec2> fit;
        std::vector<Vec2> control;
        // Inner knots are the fit points' shares of the total chord length: in the second case the
        // chords are 14.142 and 17, and 14.142 / 31.142 = 0.4541. There are always control points
        // + degree + 1 knots, here 7 + 4 = 11 and 5 + 4 = 9.
        std::vector<double> knots;
    } cases[] = {
        {"estimated tangents",
         "0|SPLINE\n8|1\n70|8\n71|3\n74|5\n11|0\n21|0\n11|10\n21|5\n11|20\n21|-3\n11|30\n21|8\n11|45\n21|0",
         {{0, 0}, {10, 5}, {20, -3}, {30, 8}, {45, 0}},
         {{0, 0}, {2.445433687, 2.81224874}, {11.184834084, 9.716373717}, {20.923640947, -10.774563893},
          {29.050890261, 16.079092395}, {40.993061573, 4.006938427}, {45, 0}},
         {0, 0, 0, 0, 0.200175613231, 0.429461902148, 0.695627730537, 1, 1, 1, 1}},
        {"the file's tangents",
         "0|SPLINE\n8|1\n70|8\n71|3\n74|3\n12|1\n22|1\n13|1\n23|-2\n11|0\n21|20\n11|10\n21|30\n11|25\n21|22",
         {{0, 20}, {10, 30}, {25, 22}},
         {{0, 20}, {3.333333333, 23.333333333}, {8.821853499, 35.226314643}, {22.465789626, 27.068420749}, {25, 22}},
         {0, 0, 0, 0, 0.454115793297, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DrawingResult r = Read(Entities(c.groups));
        ASSERT_EQ(r.status, DrawingResult::Read) << r.error;
        ASSERT_EQ(r.page.m_Curves.size(), 1u);
        const CCurve& curve = r.page.m_Curves[0];
        const auto f = [&](double t) { return BSplineAt(3, c.knots, c.control, t); };
        EXPECT_LE(FarthestFrom(curve, f), kAllowedMm);
        EXPECT_LE(MissedBy(curve, f), kAllowedMm);
        // A function that ignores t turns MissedBy into the distance from one fit point to the
        // polyline.
        for (const Vec2 p : c.fit)
            EXPECT_LE(MissedBy(curve, [&](double) { return p; }), kAllowedMm) << p.x << ", " << p.y;
    }
}

// A cubic whose control polygon folds back along its chord: the curve runs out to x = 34.6 and
// back. Sampling the middle of each step found every step flat and left the tip out.
TEST(DxfReader, AFoldedSplineKeepsItsTip)
{
    const DrawingResult r = Read(Entities("0|SPLINE\n8|1\n70|8\n71|3\n72|8\n73|4\n40|0\n40|0\n40|0\n40|0\n40|1\n40|1\n40|1\n"
                                          "40|1\n10|0\n20|0\n10|60\n20|0\n10|30\n20|0\n10|0\n20|0.5"));
    ASSERT_EQ(r.status, DrawingResult::Read) << r.error;
    ASSERT_EQ(r.page.m_Curves.size(), 1u);
    const auto f = [](double t) {
        // Here x = 90 t (1 - t) (2 - t), which peaks at t = 0.423 with 34.6, well short of the
        // control point at 60.
        return BSplineAt(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {60, 0}, {30, 0}, {0, 0.5}}, t);
    };
    // This is the check that finds a lost tip: a polyline turning back too soon still lies on the
    // curve, so FarthestFrom would accept it.
    EXPECT_LE(MissedBy(r.page.m_Curves[0], f), kAllowedMm);
    EXPECT_LE(FarthestFrom(r.page.m_Curves[0], f), kAllowedMm);
}

TEST(DxfReader, ArraysOfInsertsStopAtTheInstanceLimit)
{
    // 30000 columns by 30000 rows make 900 million instances of an empty block. Nothing is drawn,
    // so the limit has to count instances, not curves.
    const DrawingResult r = Read("0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nE\n10\n0\n20\n0\n0\nENDBLK\n0\nENDSEC\n"
                                 "0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\n1\n2\nE\n10\n0\n20\n0\n70\n30000\n71\n30000\n"
                                 "0\nENDSEC\n0\nEOF\n");
    EXPECT_EQ(r.status, DrawingResult::Refused);
    EXPECT_NE(r.error.find("block instances"), std::string::npos) << r.error;
}

} // namespace
