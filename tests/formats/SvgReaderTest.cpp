#include "DrawingTestSupport.h"

#include "formats/SvgReader.h"
#include "settings/SetDisp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vantrel;
using namespace vantrel::test;

namespace {

constexpr double kPi = std::numbers::pi;

DrawingResult Read(const std::string& bytes, const ImportToolMaps& tools = DefaultImportTools())
{
    return ReadSvg(bytes, "drawing.svg", tools);
}

std::string Svg(const std::string& attributes, const std::string& body)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + attributes + ">" + body + "</svg>";
}

// The fixture is 100 mm high: a point (x, y) of the drawing lands on the page at (x, 100 - y).
Vec2 Page(Vec2 svg)
{
    return {svg.x, 100 - svg.y};
}

class SvgFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        result = Read(Fixture("shapes.svg"));
        ASSERT_EQ(result.status, DrawingResult::Read) << result.error;
    }
    DrawingResult result;
};

TEST_F(SvgFixture, RedRectangleIsAFullCutStandingUpright)
{
    const auto cuts = CurvesOf(result.page, kKindFullCut);
    ASSERT_EQ(cuts.size(), 2u); // the red rectangle, the filled circle
    // The rectangle spans x 10 to 60 and y 10 to 40 on the drawing. Its corner (10, 10) lands at
    // (10, 90) mm, or (400, 3600), and is repeated at the end to close the outline.
    const std::vector<Point> rectangle = {{400, 3600}, {2400, 3600}, {2400, 2400}, {400, 2400}, {400, 3600}};
    EXPECT_EQ(cuts[0]->m_pPoints, rectangle);
    EXPECT_EQ(result.page.m_strName, "drawing.svg");
}

TEST_F(SvgFixture, NestedTransformsCompose)
{
    // translate(100, 50) then rotate(90): the line (0, 0)-(20, 0) runs from (100, 50) to (100, 70).
    const auto halves = CurvesOf(result.page, kKindHalfCut);
    ASSERT_EQ(halves.size(), 1u);
    // The rotation acts first: (20, 0) turns to (0, 20), moves to (100, 70) and lands on the page
    // at (100, 30) mm, or (4000, 1200). The other order would put the line elsewhere.
    const std::vector<Point> line = {{4000, 2000}, {4000, 1200}};
    EXPECT_EQ(halves[0]->m_pPoints, line);
}

TEST_F(SvgFixture, CurvesFollowTheirAnalyticShapesWithinTheTolerance)
{
    const auto pens = CurvesOf(result.page, kKindPen);
    const auto cuts = CurvesOf(result.page, kKindFullCut);
    ASSERT_EQ(pens.size(), 2u);
    struct Case {
        const char* what;
        const CCurve* curve;
        std::function<Vec2(double)> f;
    };
    const Case cases[] = {
        {"cubic", pens[0],
         [](double t) {
             // The control points are (10, 90), (10, 70), (50, 70) and (50, 90); at t = 0.5 the
             // curve is at (30, 75) on the drawing and (30, 25) on the page.
             const double u = 1 - t;
             return Page({3 * u * u * t * 10 + 3 * u * t * t * 50 + t * t * t * 50 + u * u * u * 10,
                          u * u * u * 90 + 3 * u * u * t * 70 + 3 * u * t * t * 70 + t * t * t * 90});
         }},
        // from (120, 80) to (140, 80), radius 10, sweep flag 1: through (130, 70) on the drawing
        {"arc", pens[1], [](double t) { return Page({130 - 10 * std::cos(kPi * t), 80 - 10 * std::sin(kPi * t)}); }},
        {"filled circle", cuts[1], [](double t) { return Page({170 + 15 * std::cos(2 * kPi * t), 50 + 15 * std::sin(2 * kPi * t)}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LE(FarthestFrom(*c.curve, c.f), kAllowedMm);
        EXPECT_GT(c.curve->m_pPoints.size(), 8u);
    }
    EXPECT_EQ(cuts[1]->m_pPoints.front(), cuts[1]->m_pPoints.back()) << "a filled outline is cut closed";
}

TEST(SvgReader, SizesInEveryUnitBecomeMillimetres)
{
    // A line across the whole width of the viewBox.
    const struct {
        const char* size;
        int32_t units;
    } cases[] = {{"width=\"10mm\" height=\"10mm\"", 400},   {"width=\"1cm\" height=\"1cm\"", 400},
                 {"width=\"1in\" height=\"1in\"", 1016},    {"width=\"96px\" height=\"96px\"", 1016},
                 {"width=\"96\" height=\"96\"", 1016},      {"width=\"72pt\" height=\"72pt\"", 1016},
                 {"", 1016 * 10 / 96}, {"width=\"100%\" height=\"100%\"", 1016 * 10 / 96}};
    for (const auto& c : cases) {
        const DrawingResult r = Read(Svg(std::string(c.size) + " viewBox=\"0 0 10 10\"",
                                         "<line x1=\"0\" y1=\"0\" x2=\"10\" y2=\"0\" stroke=\"black\"/>"));
        ASSERT_EQ(r.status, DrawingResult::Read) << c.size << r.error;
        ASSERT_EQ(r.page.m_Curves.size(), 1u) << c.size;
        const auto& p = r.page.m_Curves[0].m_pPoints;
        EXPECT_NEAR(p.back().x - p.front().x, c.units, 1) << c.size;
    }
}

TEST(SvgReader, ColoursChooseTheToolThroughTheTable)
{
    ImportToolMaps tools = DefaultImportTools();
    // Green joins the default table, which keeps its own colours; blue gets its half cut from
    // there, as every other colour is a full cut here.
    tools.svgColors.push_back({RgbColor(0, 128, 0), kKindHalfCut});
    tools.svgOtherColors = kKindFullCut;
    const DrawingResult r = Read(Svg("width=\"10mm\" height=\"10mm\" viewBox=\"0 0 10 10\"",
                                     "<g stroke=\"green\"><line x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"/></g>"
                                     "<line x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\" style=\"stroke:#0000ff\"/>"
                                     "<line x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\" stroke=\"rgb(10,20,30)\"/>"
                                     "<rect width=\"1\" height=\"1\" fill=\"#123456\"/>"
                                     "<rect width=\"1\" height=\"1\" fill=\"red\"/>"
                                     "<rect width=\"1\" height=\"1\" fill=\"none\"/>"
                                     "<rect width=\"1\" height=\"1\" stroke=\"red\" display=\"none\"/>"),
                                 tools);
    ASSERT_EQ(r.status, DrawingResult::Read) << r.error;
    // Seven elements give five curves: the rectangle with neither fill nor stroke and the one with
    // display none leave nothing on the page.
    std::vector<int> kinds;
    for (const CCurve& c : r.page.m_Curves)
        kinds.push_back(c.m_nKind);
    // inherited green; blue; another colour; filled only, unnamed colour: full cut; filled red
    EXPECT_EQ(kinds, (std::vector<int>{kKindHalfCut, kKindHalfCut, kKindFullCut, kKindFullCut, kKindFullCut}));
}

TEST(SvgReader, RefusedFilesSayWhereTheyFailed)
{
    const struct {
        std::string svg;
        std::string error;
    } cases[] = {
        {"<svg", "not XML: line 1"},
        {"<html/>", "no <svg> element at the root"},
        {Svg("", "\n<path d=\"M 0 0 L x\" stroke=\"black\"/>"), "<path> at line 2"},
        {Svg("", std::string(2000, '\n') + "<rect width=\"-1\" height=\"1\" stroke=\"black\"/>"), "<rect> at line 2001"},
        {Svg("", [] {
             // One level more than the limit, with every group closed again, so that the text is
             // well-formed XML and the refusal comes from the depth.
             std::string deep;
             for (int i = 0; i < kMaxSvgDepth + 1; ++i)
                 deep += "<g>";
             for (int i = 0; i < kMaxSvgDepth + 1; ++i)
                 deep += "</g>";
             return deep;
         }()),
         "<g> at line 1: the drawing nests deeper"},
    };
    for (const auto& c : cases) {
        const DrawingResult r = Read(c.svg);
        EXPECT_EQ(r.status, DrawingResult::Refused) << c.error;
        EXPECT_EQ(r.error.substr(0, c.error.size()), c.error) << r.error;
    }
}

// A drawing 100 mm square whose user unit is a millimetre: (x, y) lands at (40 x, 40 (100 - y)).
DrawingResult ReadMm(const std::string& body)
{
    return Read(Svg("xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"100mm\" height=\"100mm\" viewBox=\"0 0 100 100\"", body));
}

std::vector<std::vector<Point>> PointsOf(const DrawingResult& r)
{
    std::vector<std::vector<Point>> points;
    for (const CCurve& c : r.page.m_Curves)
        points.push_back(c.m_pPoints);
    return points;
}

// The transform applies to every shape wherever the attribute stands, before or after the
// geometry; once a path, polyline and polygon ignored it when it came after.
TEST(SvgReader, TransformsMoveEveryShape)
{
    const char* shapes[] = {
        "<path d=\"M 10 10 L 50 10\" transform=\"translate(20,0)\" stroke=\"#000\"/>",
        "<path transform=\"translate(20,0)\" d=\"M 10 10 L 50 10\" stroke=\"#000\"/>",
        "<polyline points=\"10,10 50,10\" transform=\"translate(20,0)\" stroke=\"#000\"/>",
        "<polygon points=\"10,10 50,10 50,20\" transform=\"translate(20,0)\" stroke=\"#000\"/>",
        "<line x1=\"10\" y1=\"10\" x2=\"50\" y2=\"10\" transform=\"translate(20,0)\" stroke=\"#000\"/>",
        "<rect x=\"10\" y=\"10\" width=\"40\" height=\"5\" transform=\"translate(20,0)\" stroke=\"#000\"/>",
    };
    for (const char* shape : shapes) {
        const DrawingResult r = ReadMm(std::string("<g transform=\"scale(0.5)\">") + shape + "</g>");
        ASSERT_EQ(r.status, DrawingResult::Read) << r.error;
        ASSERT_EQ(r.page.m_Curves.size(), 1u) << shape;
        EXPECT_EQ(r.page.m_Curves[0].m_pPoints.front(), (Point{15 * 40, 95 * 40})) << shape;
    }
}

// Attributes of other elements, as Inkscape writes them (a d on a circle it keeps as an arc, an
// href on a path), are passed over; the drawing was refused whole.
TEST(SvgReader, AttributesOfOtherElementsArePassedOver)
{
    const DrawingResult r = ReadMm("<circle cx=\"50\" cy=\"50\" r=\"10\" d=\"M 0 0\" stroke=\"#000\"/>"
                                   "<path d=\"M 0 0 L 10 0\" href=\"#x\" stroke=\"#000\"/>");
    ASSERT_EQ(r.status, DrawingResult::Read) << r.error;
    EXPECT_EQ(r.page.m_Curves.size(), 2u);
}

// A use draws what it refers to after its own transform and its x and y, through nested uses and
// symbols; one that refers to nothing, or to an element holding it, draws nothing and is counted.
TEST(SvgReader, UsesDrawWhatTheyReferTo)
{
    const DrawingResult r = ReadMm(
        "<defs><path id=\"dash\" d=\"M 0 0 L 10 0\" stroke=\"#000\"/>"
        "<g id=\"pair\"><use xlink:href=\"#dash\"/><use href=\"#dash\" y=\"5\"/></g>"
        "<symbol id=\"mark\" viewBox=\"0 0 2 2\"><path d=\"M 0 0 L 2 0\" stroke=\"#000\"/></symbol></defs>"
        "<use xlink:href=\"#dash\" x=\"10\" y=\"20\"/>"
        "<use xlink:href=\"#pair\" transform=\"translate(30,0)\" x=\"1\"/>"
        "<use xlink:href=\"#mark\" x=\"50\" y=\"50\" width=\"20\" height=\"20\"/>"
        "<use xlink:href=\"#nothing\"/>"
        "<g id=\"loop\"><use xlink:href=\"#loop\"/></g>");
    ASSERT_EQ(r.status, DrawingResult::Read) << r.error;
    EXPECT_EQ(PointsOf(r), (std::vector<std::vector<Point>>{{{400, 3200}, {800, 3200}},
                                                            {{1240, 4000}, {1640, 4000}},
                                                            {{1240, 3800}, {1640, 3800}},
                                                            {{2000, 2000}, {2800, 2000}}}));
    EXPECT_EQ(r.ignored, (IgnoredCounts{{"<use>", 2}}));
}

// Uses of uses multiply a small file: ten levels of ten would walk ten billion elements. The walk
// counts every element it visits and is refused at the tree's bound.
TEST(SvgReader, UsesCannotMultiplyPastTheElementBound)
{
    std::string body = "<defs><path id=\"l0\" d=\"M 0 0 L 1 0\" stroke=\"#000\"/>";
    for (int level = 1; level <= 10; ++level) {
        body += "<g id=\"l" + std::to_string(level) + "\">";
        for (int k = 0; k < 10; ++k)
            body += "<use xlink:href=\"#l" + std::to_string(level - 1) + "\"/>";
        body += "</g>";
    }
    const DrawingResult r = ReadMm(body + "</defs><use xlink:href=\"#l10\"/>");
    EXPECT_EQ(r.status, DrawingResult::Refused);
    EXPECT_NE(r.error.find("holds more than 1000000 elements"), std::string::npos) << r.error;
}

// Text, images and the other elements that would be drawn are counted by tag, never left out in
// silence, and so are elements of SVG's namespace the reader does not know (Inkscape's flowed
// text); hidden ones, those in definitions no use draws and other namespaces' are not.
TEST(SvgReader, ElementsNotDrawnAreCounted)
{
    const DrawingResult r = ReadMm("<text x=\"1\" y=\"2\">A<tspan>B</tspan></text><text>C</text>"
                                   "<image width=\"5\" height=\"5\"/><switch><path d=\"M0 0 L 1 1\"/></switch>"
                                   "<g display=\"none\"><text>hidden</text></g><defs><text id=\"t\">D</text></defs>"
                                   "<use xlink:href=\"#t\"/><path d=\"M 0 0 L 1 0\" stroke=\"#000\"/>"
                                   "<flowRoot><flowPara>E</flowPara></flowRoot><x:note xmlns:x=\"urn:x\"/>");
    ASSERT_EQ(r.status, DrawingResult::Read) << r.error;
    EXPECT_EQ(r.page.m_Curves.size(), 1u);
    EXPECT_EQ(r.ignored, (IgnoredCounts{{"<flowRoot>", 1}, {"<image>", 1}, {"<switch>", 1}, {"<text>", 3}}));
}

// Radii far beyond the page make a few chords, not a cast of a number that is not one.
TEST(SvgReader, ArcsOfDegenerateRadiiAreSound)
{
    const DrawingResult r = ReadMm("<path d=\"M 0 0 A 2e107 2e107 0 0 1 10 0 A 1e-300 1e-300 0 0 1 20 0\" stroke=\"#000\"/>"
                                   "<path d=\"M 0 50 A 2e107 2e107 0 0 1 0 50\" stroke=\"#000\"/>");
    ASSERT_EQ(r.status, DrawingResult::Read) << r.error;
    ASSERT_FALSE(r.page.m_Curves.empty());
    EXPECT_EQ(r.page.m_Curves[0].m_pPoints.back(), (Point{800, 4000}));
}

TEST(SvgReader, EntitiesAreNotExpandedFromOutside)
{
    // Expanded, the entity would put the contents of a local file into the path data. The page
    // must have no curves, whether the reader refuses the drawing or reads it without the entity.
    const DrawingResult r = Read("<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                                 "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"&x;\"/></svg>");
    EXPECT_TRUE(r.page.m_Curves.empty());
}

} // namespace
