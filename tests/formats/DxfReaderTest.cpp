/*
 * Checks that DXF text becomes the right page of curves: the tool chosen by layer, lengths in
 * units of 1/40 mm, curves flattened within a tolerance, blocks expanded, and bad files refused
 * with a message naming the entity and its line. The fixture tests read shapes.dxf anew before
 * each test and pick curves by tool and position, so the order of entities in that file matters.
 * The other tests build small drawings as strings.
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
        const std::size_t end = std::min(groups.find('\n', at), groups.size());
        const std::string line = groups.substr(at, end - at);
        dxf += line.substr(0, line.find('|')) + "\n" + line.substr(line.find('|') + 1) + "\n";
        at = end + 1;
    }
    return dxf + "0\nENDSEC\n0\nEOF\n";
}

Vec2 OnCircle(Vec2 c, double r, double angle)
{
    return {c.x + r * std::cos(angle), c.y + r * std::sin(angle)};
}

class DxfFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running, so the tests can use result
        // without checking its status again.
        result = Read(Fixture("shapes.dxf"), &fonts);
        ASSERT_EQ(result.status, DrawingResult::Read) << result.error;
    }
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
    // 100 by 50 mm; the first corner comes again at the end because the outline is closed.
    const std::vector<Point> rectangle = {{0, 0}, {4000, 0}, {4000, 2000}, {0, 2000}, {0, 0}};
    EXPECT_EQ(cuts[0]->m_pPoints, rectangle);
}

TEST_F(DxfFixture, CurvesFollowTheirAnalyticShapesWithinTheTolerance)
{
    const auto pens = CurvesOf(result.page, kKindPen);
    const auto halves = CurvesOf(result.page, kKindHalfCut);
    // How many strokes the text adds depends on the font, so the pen curves have a lower bound and
    // not an exact count.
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
             // The control points are (0, 300), (0, 400), (100, 400) and (100, 300); at t = 0.5
             // the curve is at (50, 375).
             const double u = 1 - t; // the clamped cubic with four control points is a Bezier curve
             return Vec2{3 * u * t * t * 100 + t * t * t * 100,
                         u * u * u * 300 + 3 * u * u * t * 400 + 3 * u * t * t * 400 + t * t * t * 300};
         },
         {0, 300}, {100, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LE(FarthestFrom(*c.curve, c.f), kAllowedMm);
        // The ends fix the direction as well: the arc has to start at (330, 100) and finish at
        // (300, 130), not the other way round.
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
    const std::vector<Point> turned = {{24000, 0}, {24000, 800}}; // at (600, 0), x2, 90 degrees, layer 1
    // Index 1 in both lists, since the arc and the rectangle come first among the curves of their
    // tools.
    EXPECT_EQ(CurvesOf(result.page, kKindHalfCut)[1]->m_pPoints, plain);
    EXPECT_EQ(CurvesOf(result.page, kKindFullCut)[1]->m_pPoints, turned);
}

TEST_F(DxfFixture, TextIsDrawnWithThePenAtItsPlaceEvenOnACuttingLayer)
{
    const auto pens = CurvesOf(result.page, kKindPen);
    ASSERT_GT(pens.size(), 3u);
    // The three pen curves before these are the circle, the bulged polyline and the spline; the
    // assertion above makes sure some text is left to check.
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
    const std::string line = "0\nLINE\n8\n1\n10\n0\n20\n0\n11\n1\n21\n0\n";
    const struct {
        const char* header;
        // Where a line of one drawing unit ends: an inch gives 25.4 * 40 = 1016, a centimetre 400,
        // a metre 40000. A file without the variable, or with 0 for unitless, counts in
        // millimetres and gives 40.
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
    // This replaces the default table, in which layer 1 is a full cut, so layer 1 now falls to
    // dxfOtherLayers.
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
    // The arc starts at angle 0, at (10 + 5, 0); 15 mm are 600 units, and the extrusion of -1
    // along z turns the sign of x.
    const DrawingResult r = Read(Entities("0|ARC\n8|1\n10|10\n20|0\n40|5\n50|0\n51|90\n230|-1"));
    ASSERT_EQ(r.page.m_Curves.size(), 1u);
    EXPECT_EQ(r.page.m_Curves[0].m_pPoints.front(), (Point{-600, 0})); // (15, 0) mirrored to (-15, 0)
}

TEST(DxfReader, RefusedFilesNameTheEntityAndItsLine)
{
    const struct {
        std::string dxf;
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

// Block A holds an insert of A, so expanding it would never come to an end.
TEST(DxfReader, BlocksInsertingThemselvesAreRefused)
{
    const DrawingResult r = Read("0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nA\n10\n0\n20\n0\n0\nINSERT\n8\n0\n2\nA\n10\n1\n20\n0\n"
                                 "0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\n1\n2\nA\n10\n0\n20\n0\n0\nENDSEC\n0\nEOF\n");
    EXPECT_EQ(r.status, DrawingResult::Refused);
    EXPECT_NE(r.error.find("inserted within itself"), std::string::npos) << r.error;
}

TEST(DxfReader, ArraysOfInsertsStopAtTheInstanceLimit)
{
    // 30000 columns by 30000 rows make 900 million instances. Block E is empty and would add no
    // curve, so the limit has to count the instances themselves.
    const DrawingResult r = Read("0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nE\n10\n0\n20\n0\n0\nENDBLK\n0\nENDSEC\n"
                                 "0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\n1\n2\nE\n10\n0\n20\n0\n70\n30000\n71\n30000\n"
                                 "0\nENDSEC\n0\nEOF\n");
    EXPECT_EQ(r.status, DrawingResult::Refused);
    EXPECT_NE(r.error.find("block instances"), std::string::npos) << r.error;
}

} // namespace
