// The instructions real producers write beyond the first set: relative plotting, scaling,
// rotation, shapes, encoded polylines, comments, label runs and character moves. Every expected
// point is worked out by hand in the case's comment; shapes made of sines and cosines may be one
// unit off their exact value.
#include "HpglTestSupport.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

using namespace vantrel;
using namespace vantrel::test;
using namespace std::string_literals;

namespace {

constexpr int32_t kTolerance = 1; // plotter units, for points from sines and cosines

struct Curve {
    int kind;
    std::vector<Point> points;
};

struct InstructionCase {
    const char* name;
    std::string input;
    std::vector<std::vector<Curve>> pages;
};

void PrintTo(const InstructionCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string Plot(std::string text)
{
    if (text.size() < kHpglMinFileSize)
        text.insert(0, kHpglMinFileSize - text.size(), ' ');
    return text;
}

// A number as PE writes it: sign in the lowest bit, base 64 (32 in seven-bit mode) digits from
// the lowest, the last one marked by its range.
std::string Encode(int64_t n, bool sevenBit = false)
{
    uint64_t v = static_cast<uint64_t>(std::llabs(n)) << 1 | (n < 0 ? 1 : 0);
    const int base = sevenBit ? 32 : 64;
    const int lastOffset = sevenBit ? 95 : 191;
    std::string out;
    while (v >= static_cast<uint64_t>(base)) {
        out += static_cast<char>(63 + v % base);
        v /= base;
    }
    out += static_cast<char>(lastOffset + v);
    return out;
}

std::vector<Point> CirclePoints(Point centre, double radius, int chords, double startDegrees = 0)
{
    std::vector<Point> points;
    for (int k = 0; k <= chords; ++k) {
        const double a = (startDegrees + 360.0 * k / chords) * M_PI / 180;
        points.push_back({static_cast<int32_t>(std::lround(centre.x + radius * std::cos(a))),
                          static_cast<int32_t>(std::lround(centre.y + radius * std::sin(a)))});
    }
    return points;
}

std::string Show(const std::vector<Point>& points)
{
    std::ostringstream out;
    for (const Point p : points)
        out << p.x << ',' << p.y << ' ';
    return out.str();
}

class Instructions : public testing::TestWithParam<InstructionCase> {};

TEST_P(Instructions, DrawWhatTheyDescribe)
{
    const LoadOutcome out = LoadBytes(Plot(GetParam().input));
    ASSERT_EQ(out.result, kHpglLoaded) << out.error;
    const auto& want = GetParam().pages;
    ASSERT_EQ(out.pages.size(), want.size()) << Describe(out.pages);
    for (std::size_t p = 0; p < want.size(); ++p) {
        const auto& curves = out.pages[p].m_Curves;
        ASSERT_EQ(curves.size(), want[p].size()) << Describe(out.pages);
        for (std::size_t c = 0; c < curves.size(); ++c) {
            const std::vector<Point>& got = curves[c].m_pPoints;
            EXPECT_EQ(curves[c].m_nKind, want[p][c].kind);
            ASSERT_EQ(got.size(), want[p][c].points.size()) << Show(got);
            for (std::size_t i = 0; i < got.size(); ++i)
                EXPECT_TRUE(std::abs(got[i].x - want[p][c].points[i].x) <= kTolerance
                            && std::abs(got[i].y - want[p][c].points[i].y) <= kTolerance)
                    << "point " << i << ": " << Show(got) << "\nwanted " << Show(want[p][c].points);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    HpglReader, Instructions,
    testing::Values(
        // Each step from the pen: a 500 square from (100, 100).
        InstructionCase{"PrSquare", "IN;PU100,100;PR;PD500,0,0,500,-500,0,0,-500;",
                        {{{1, {{100, 100}, {600, 100}, {600, 600}, {100, 600}, {100, 100}}}}}},
        // PR steps (150,100) (150,150); PA back to the origin; PR steps (10,10); each drawing
        // continues the curve from its last point. PU in PR mode takes every pair as a step.
        InstructionCase{"PaPrMix", "IN;PA100,100;PD;PR50,0,0,50;PA0,0;PR10,10;PU5,5,5,5;PD1,0;",
                        {{{1, {{100, 100}, {150, 100}, {150, 150}, {150, 150}, {0, 0}, {0, 0}, {10, 10}}},
                          {1, {{20, 20}, {21, 20}}}}}},
        // Steps stop at the edge of 1e9 as absolute points do; fractions add up before rounding
        // (0.4, 0.8, 1.2 give 0, 1, 1).
        InstructionCase{"RelativeStepsSaturateAndKeepFractions",
                        "PR;PU999999990,0;PD20,0,-30,0;PU-999999970,10;PD0.4,0,0.4,0,0.4,0;",
                        {{{1, {{999999990, 0}, {1000000000, 0}, {999999970, 0}}},
                          {1, {{0, 10}, {0, 10}, {1, 10}, {1, 10}}}}}},
        // User rectangle 0..100 x 0..50 onto P1 (1000, 1000), P2 (3000, 2000): 20 units each.
        InstructionCase{"ScaleOntoScalingPoints", "IN;IP1000,1000,3000,2000;SC0,100,0,50;PU0,0;PD100,0,100,50;",
                        {{{1, {{1000, 1000}, {3000, 1000}, {3000, 2000}}}}}},
        // Isotropic: x could take 400 per unit, y only 100; x takes 100 too and the 3000 left
        // over are shared 50 : 50, so user 0 lies at 1500. With left 0 it lies at P1; the pen
        // stays where it was drawn to.
        InstructionCase{"IsotropicScaling", "IN;IP0,0,4000,1000;SC0,10,0,10,1;PU0,0;PD10,10;SC0,10,0,10,1,0,100;PD0,0;",
                        {{{1, {{1500, 0}, {2500, 1000}, {2500, 1000}, {0, 0}}}}}},
        // IP with two numbers moves P1 and takes P2 along; type 2: user (10, 20) at P1, 2 and 3
        // units per user unit.
        InstructionCase{"PointFactorScaling", "IN;IP500,500;SC10,2,20,3,2;PU10,20;PD20,30;",
                        {{{1, {{500, 500}, {520, 530}}}}}},
        // Without IP the scaling points are (0, 0) and (10000, 7200); IP after SC rescales (10
        // units each, and PR steps in user units); DF and SC alone end scaling.
        InstructionCase{"ScalingPointsDefaultsAndChanges",
                        "IN;SC0,100,0,72;PU0,0;PD100,72;SC0,10,0,10;IP0,0,100,100;PU0,0;PD10,10;PR;PD-1,0;"
                        "DF;PU0,0;PD10,10;SC0,1,0,1;SC;PD20,20;",
                        {{{1, {{0, 0}, {10000, 7200}}}, {1, {{0, 0}, {100, 100}, {100, 100}, {90, 100}}},
                          {1, {{0, 0}, {10, 10}, {10, 10}, {20, 20}}}}}},
        // A quarter turn: (x, y) lands on (-y, x); a half turn on (-x, -y); RO alone undoes it.
        InstructionCase{"RotationByQuarterTurns", "IN;RO90;PU100,0;PD200,0;RO180;PU100,0;PD200,0;RO;PU1,1;PD2,2;",
                        {{{1, {{0, 100}, {0, 200}}}, {1, {{-100, 0}, {-200, 0}}}, {1, {{1, 1}, {2, 2}}}}}},
        // Chord angle 90: four chords from the angle 0, closed; the pen stays at the centre.
        InstructionCase{"CircleOfFourChords", "IN;PU1000,1000;CI100,90;PD1000,1200;",
                        {{{1, {{1100, 1000}, {1000, 1100}, {900, 1000}, {1000, 900}, {1100, 1000}}},
                          {1, {{1000, 1000}, {1000, 1200}}}}}},
        // The default chord angle, 5 degrees: 72 chords.
        InstructionCase{"CircleOfTheDefaultChordAngle", "IN;SP4;PU1000,1000;CI100;",
                        {{{4, CirclePoints({1000, 1000}, 100, 72)}}}},
        // Round (0, 0) from (1000, 0) by 90 degrees in chords of 30: cos 30 * 1000 = 866. The
        // pen ends at (0, 1000), where the next drawing goes on.
        InstructionCase{"ArcAbsolute", "IN;PU1000,0;PD;AA0,0,90,30;PD0,0;",
                        {{{1, {{1000, 0}, {866, 500}, {500, 866}, {0, 1000}, {0, 1000}, {0, 0}}}}}},
        // The centre a step away; a negative sweep turns clockwise.
        InstructionCase{"ArcRelativeClockwise", "IN;PU1000,0;PD;AR-1000,0,-90,45;",
                        {{{1, {{1000, 0}, {707, -707}, {0, -1000}}}}}},
        // With the pen up an arc only moves it.
        InstructionCase{"ArcWithThePenUpMoves", "IN;PU1000,0;AA0,0,90;PD0,0;", {{{1, {{0, 1000}, {0, 0}}}}}},
        // Edges from the pen to the corner and back, drawn whatever the pen; fills as outlines;
        // the pen stays.
        InstructionCase{"Rectangles", "IN;PU100,100;EA300,200;ER-50,50;RA0,0;RR10,10;",
                        {{{1, {{100, 100}, {300, 100}, {300, 200}, {100, 200}, {100, 100}, {100, 100}, {50, 100},
                               {50, 150}, {100, 150}, {100, 100}, {100, 100}, {0, 100}, {0, 0}, {100, 0}, {100, 100},
                               {100, 100}, {110, 100}, {110, 110}, {100, 110}, {100, 100}}}}}},
        // Under a quarter turn the sides follow the turned axes: A (0, 100), B (-200, 300).
        InstructionCase{"RectangleTurned", "IN;RO90;PU100,0;EA300,200;",
                        {{{1, {{0, 100}, {0, 300}, {-200, 300}, {-200, 100}, {0, 100}}}}}},
        // Out to 0 degrees, round to 90 in chords of 45, back to the centre; a whole turn is a
        // circle from the start angle.
        InstructionCase{"Wedges", "IN;EW100,0,90,45;PU1000,0;WG100,90,360,90;",
                        {{{1, {{0, 0}, {100, 0}, {71, 71}, {0, 100}, {0, 0}}},
                          {1, {{1000, 100}, {900, 0}, {1000, -100}, {1100, 0}, {1000, 100}}}}}},
        // A pen-up absolute move to (100, 100), then steps (50, 0) and (0, 50) drawn.
        InstructionCase{"EncodedPolyline", "IN;PE<=" + Encode(100) + Encode(100) + Encode(50) + Encode(0) + Encode(0)
                                               + Encode(50) + ";",
                        {{{1, {{100, 100}, {150, 100}, {150, 150}}}}}},
        // Pen 4 (full cut), one fraction bit (3 is 1.5, -5 is -2.5), seven-bit digits, numbers
        // of several digits: steps (1000, 1.5) and (-2.5, 500) from the origin.
        InstructionCase{"EncodedPolylineFlags",
                        "IN;PE:" + Encode(4) + ">" + Encode(1) + Encode(2000) + Encode(3) + "7" + Encode(-5, true)
                            + Encode(1000, true) + ";",
                        {{{4, {{0, 0}, {1000, 2}, {998, 502}}}}}},
        // A comment holds what it likes; a quoted one may hold ';', an unquoted one ends at ';'.
        InstructionCase{"Comments", "IN;CO\"pen 2; DF 2\";PU0,0;CO DF 2 PD 9,9;PD10,0;CO\"DF 3\"PD20,0;",
                        {{{1, {{0, 0}, {10, 0}, {10, 0}, {20, 0}}}}}},
        // Labels follow one another (the test renderer's label is 10 wide) and a drawing goes
        // on from the last one's end; a label after a move starts there.
        InstructionCase{"LabelRuns", "PU0,0;LBA\x03;LBB\x03;PD0,100;PU50,50;LBC\x03;",
                        {{{1, {{0, 0}, {10, 0}, {10, 0}, {20, 0}, {20, 0}, {0, 100}}}, {1, {{50, 50}, {60, 50}}}}}},
        // CP moves by cells (the test renderer's are 100 square); CP alone returns to where the
        // pen was last moved, one line lower.
        InstructionCase{"CharacterMoves", "PU0,0;CP2,1;LBA\x03;CP;LBB\x03;",
                        {{{1, {{200, 100}, {210, 100}}}, {1, {{0, -100}, {10, -100}}}}}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(HpglReader, CountsWhatItDoesNotCarryOut)
{
    CHpglFile file;
    const test::TempDir dir;
    file.SetPath(dir.Write("a.plt", "IN;FT3;PM0;PD1,1;PM2;FP;EP;RO45;RO90;SC1,1,0,1;CI;AA1,2;XY;pw"));
    ASSERT_EQ(file.Load(), kHpglLoaded);
    EXPECT_EQ(file.Ignored(), (IgnoredCounts{{"AA", 1}, {"CI", 1}, {"EP", 1}, {"FP", 1}, {"FT", 1}, {"PM", 2},
                                             {"PW", 1}, {"RO", 1}, {"SC", 1}, {"XY", 1}}));
    file.SetPath(dir.Write("b.plt", "IN;PD1,1;        "));
    ASSERT_EQ(file.Load(), kHpglLoaded);
    EXPECT_TRUE(file.Ignored().empty());
}

TEST(HpglReader, LabelsTurnWithTheDrawing)
{
    const LoadOutcome out = LoadBytes("DI1,0;RO90;PU10,0;LBA\x03;RO270;LBB\x03");
    ASSERT_EQ(out.labels.size(), 2u);
    EXPECT_NEAR(out.labels[0].settings.direction, 90, 1e-9);
    EXPECT_EQ(out.labels[0].position, (Point{0, 10}));
    EXPECT_NEAR(out.labels[1].settings.direction, 270, 1e-9);
}

// A comment is skipped whatever bytes it holds, DF and numbers included.
TEST(HpglReader, CommentsCannotRejectTheFile)
{
    EXPECT_EQ(LoadBytes("CO\"... DF 2\";PD1,1;").result, kHpglLoaded);
    EXPECT_EQ(LoadBytes("CO ... DF 2;PD1,1;").result, kHpglLoaded);
    EXPECT_EQ(LoadBytes("CO\"unterminated DF 2").result, kHpglLoaded);
}

} // namespace
