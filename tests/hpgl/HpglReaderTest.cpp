/*
 * Checks how plotter files turn into pages, labels, records and reader state, with expected values
 * written out by hand. Two tables drive parameterized tests: one compares a text rendering of the
 * finished pages, the other the label texts handed to a recording renderer. The remaining tests
 * load bytes or temporary files to look at results, error texts, limits and the state left behind
 * by a load. The last group calls Execute directly with a mnemonic and its numbers, so no file or
 * parsing is involved and one instruction can be checked at a time.
 */
#include "HpglTestSupport.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantrel;
using namespace vantrel::test;
using namespace std::string_literals;

namespace {

// Short inputs are padded in front with spaces, which the reader skips, to the smallest file size.
std::string Plot(std::string text)
{
    // The padding goes in front so that the input's last byte stays the last byte of the file; the
    // cases about a missing final semicolon or terminator depend on that. "PD1,2,3;" has 8 bytes
    // and gets 2 spaces, as the smallest size is 10.
    if (text.size() < kHpglMinFileSize)
        text.insert(0, kHpglMinFileSize - text.size(), ' ');
    return text;
}

// The expected text reads "#" and the page number, then for each curve "k" with its kind and the
// points; " | " separates pages. An empty string means that no page was built.
struct PageCase {
    const char* name;
    std::string input;
    std::string pages;
};

// GoogleTest finds this by argument lookup and prints the name in failure messages instead of
// dumping the struct's bytes.
void PrintTo(const PageCase& c, std::ostream* os)
{
    *os << c.name;
}

class PageBuilding : public testing::TestWithParam<PageCase> {};

TEST_P(PageBuilding, GivesPages)
{
    const LoadOutcome out = LoadBytes(Plot(GetParam().input));
    // Stops here on a rejected input, so the failure shows the loader's error rather than a
    // mismatch against an empty page list.
    ASSERT_EQ(out.result, kHpglLoaded) << out.error;
    EXPECT_EQ(Describe(out.pages), GetParam().pages);
}

// Each PD that continues a line repeats its start point, hence the doubled points. A curve breaks
// when the kind changes, not the pen number: SP1, SP0 and a bare SP all give kind 1, so ToolKinds
// keeps them in one curve. Halves round up: 2.5 gives 3, -2.5 gives -2, and SP8.5 selects pen 9. A
// page break resets the pen but not the position, so NoEmptyPages starts page 2 at 1,1 with kind
// 1. Large values clamp to 1e9, yet the 77- and 80-digit ones both become 1, even the negative
// one. In EscSkipsFourBytes "PU9," is skipped and the stray 9 has no effect.
INSTANTIATE_TEST_SUITE_P(
    HpglReader, PageBuilding,
    testing::Values(
        PageCase{"Basic", "IN;PU100,200;PD300,200,300,400;", "#1 k1:100,200 300,200 300,400"},
        PageCase{"SecondPdContinuesAndRepeatsItsStart", "PU0,0;PD10,0;PD10,10;", "#1 k1:0,0 10,0 10,0 10,10"},
        PageCase{"MoveElsewhereStartsACurve", "PD10,0;PU5,5;PD6,6;", "#1 k1:0,0 10,0 k1:5,5 6,6"},
        PageCase{"LowerCase", "in;pu100,200;pd300,200;", "#1 k1:100,200 300,200"},
        PageCase{"PaWithPenUpOnlyMoves", "PA5,5;PA7,7;PD;PA10,0,10,10;", "#1 k1:7,7 10,0 10,10"},
        PageCase{"PaKeepsThePenFlag", "PD;PA1,1;PU;PA5,5;PA6,6;PD;PA7,7;", "#1 k1:0,0 1,1 k1:6,6 7,7"},
        PageCase{"OddLastCoordinateIgnored", "PD1,2,3;", "#1 k1:0,0 1,2"},
        PageCase{"PuTakesTheLastTwoNumbers", "PU1,2,3;PD9,9;", "#1 k1:2,3 9,9"},
        PageCase{"InResetsPositionAndPen", "PU5,5;PD;IN;PA7,7;PD8,8;", "#1 k1:7,7 8,8"},
        PageCase{"ToolKinds", "SP4;PD10,0;SP9;PD20,0;SP1;PD30,0;SP0;PD40,0;SP;PD50,0;SP9;",
                 "#1 k4:0,0 10,0 k2:10,0 20,0 k1:20,0 30,0 30,0 40,0 40,0 50,0"},
        PageCase{"PenNumberRounds", "SP3.6;PD1,1;SP8.5;PD2,2;", "#1 k4:0,0 1,1 k2:1,1 2,2"},
        PageCase{"PageBreakRestartsWithPen", "SP4;PD1,1;PG;PU2,2;PD3,3;FR;SP9;PD4,4;",
                 "#1 k4:0,0 1,1 | #2 k1:2,2 3,3 | #3 k2:3,3 4,4"},
        PageCase{"NoEmptyPages", "PG;PD1,1;PG;PG;SP4;PG;PD2,2;PG;", "#1 k1:0,0 1,1 | #2 k1:1,1 2,2"},
        PageCase{"NoDrawingNoPage", "IN;SP4;PU1,1;PG;", ""},
        PageCase{"NumberForms", "PD-.5,1.2.3,5-3,+-1,.,007;", "#1 k1:0,0 0,1 5,0 0,7"},
        PageCase{"HalfRoundsUp", "PD2.5,-2.5,-2.7,0.49999;", "#1 k1:0,0 3,-2 -3,0"},
        PageCase{"SeparatorsOfAnyKind", "PD 1 2\r\n3\t4,,5 6;", "#1 k1:0,0 1,2 3,4 5,6"},
        PageCase{"ExponentIsNotANumber", "PD1e5,7;PA2,2;", "#1 k1:0,0 2,2"},
        PageCase{"CoordinatesClampedToOneBillion", "PD3000000000,-2147483649,12,1000000000.4;",
                 "#1 k1:0,0 1000000000,-1000000000 12,1000000000"},
        PageCase{"HugeMagnitudeRoundsToOne",
                 "PD1" + std::string(76, '0') + ",-" + std::string(80, '9') + ";",
                 "#1 k1:0,0 1,1"},
        PageCase{"EscSkipsFourBytes", "\x1BPU9,9PD1,1;", "#1 k1:0,0 1,1"},
        PageCase{"EscEndsNumericAndSkips", "PD1,1\x1BPD2,2;PD3,3;", "#1 k1:0,0 1,1 1,1 3,3"},
        PageCase{"EscAfterALetterIsOnlyDropped", "P\x1BPD1,1;", "#1 k1:0,0 1,1"},
        PageCase{"LoneLetterDropsTheNextByte", "P;PD1,1;P2D3,3;", "#1 k1:0,0 1,1"},
        PageCase{"UnknownInstructionsIgnored", "PD1,1;FT3;XY1,2;LT;PD2,2;", "#1 k1:0,0 1,1 1,1 2,2"},
        PageCase{"DfThenLetterOrSemicolon", "DF;PD1,1;DFPD2,2;DF PD3,3;", "#1 k1:0,0 1,1 1,1 2,2 2,2 3,3"},
        PageCase{"PdAtTheEndWithoutSemicolon", "PU1,1;PD1,2,3,4", "#1 k1:1,1 1,2 3,4"},
        PageCase{"PuAtTheEndOnlyLifts", "PD5,5;PU12", "#1 k1:0,0 5,5"}),
    [](const auto& test) { return std::string(test.param.name); });

// PU12 lacks a second number, so there is no pair to move to: the pen goes up and the position
// stays at 3,4.
TEST(HpglReader, FinalPuWithOneNumberLiftsThePenOnly)
{
    const TempDir dir;
    CHpglFile file;
    file.SetPath(dir.Write("a.plt", "PU3,4;PD;PU12"));
    ASSERT_EQ(file.Load(), kHpglLoaded);
    EXPECT_FALSE(file.PenDown());
    EXPECT_EQ(file.Position(), (Point{3, 4}));
}

TEST(HpglReader, PagesCarryTheBaseNameAndAppendToTheList)
{
    const TempDir dir;
    CHpglFile file;
    file.SetPath(dir.Write("drawing one.plt", "PD1,1;PG;PD2,2;"));
    ASSERT_EQ(file.Load(), kHpglLoaded);
    // The list starts with a foreign page, which shows that BuildPages appends, leaves existing
    // entries alone and still numbers this file's own pages from 1.
    std::vector<COnePage> pages(1);
    pages[0].m_strName = "earlier";
    file.BuildPages(pages, 4, 9);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].m_strName, "earlier");
    EXPECT_EQ(pages[1].m_strName, "drawing one.plt");
    EXPECT_EQ(pages[1].m_nPageNo, 1);
    EXPECT_EQ(pages[2].m_strName, "drawing one.plt");
    EXPECT_EQ(pages[2].m_nPageNo, 2);
}

// With pen 3 given for both knives the two choices collide, and kind 4 wins over kind 2.
TEST(HpglReader, SamePenNumberForBothKnivesMeansFullCut)
{
    const LoadOutcome out = LoadBytes("SP3;PD1,1;", 3, 3);
    EXPECT_EQ(Describe(out.pages), "#1 k4:0,0 1,1");
}

TEST(HpglReader, NumberAfterDfRejectsTheFileKeepingEarlierRecords)
{
    const LoadOutcome out = LoadBytes("PD1,1;DF PD2,2;DF 7;PD3,3;");
    EXPECT_EQ(out.result, kHpglNumberAfterDF);
    // Byte offsets count from 0: "PD1,1;DF PD2,2;" takes bytes 0 to 14, "DF " 15 to 17, so the
    // offending 7 is byte 18.
    EXPECT_NE(out.error.find("byte 18"), std::string::npos) << out.error;
    // Records are flat: a tag, the count of values, then the values. Both PD runs before the error
    // are kept, the second starting with a move to 1,1, and PD3,3 after it leaves nothing.
    EXPECT_EQ(out.records, (std::vector<int32_t>{REC_MOVE, 2, 0, 0, REC_POINTS, 2, 1, 1, REC_MOVE, 2, 1, 1,
                                                 REC_POINTS, 2, 2, 2}));
    EXPECT_TRUE(out.pages.empty());
}

TEST(HpglReader, EscDoesNotEndDf)
{
    // The literal is split because "\x1B1" would be read as a single, longer hex escape.
    EXPECT_EQ(LoadBytes("DF\x1B""1;PD1,1;").result, kHpglNumberAfterDF);
}

// Both limits are inclusive. Spaces and semicolons draw nothing and are valid input, so size alone
// decides the result. The last message also pins the upper limit at 8000000 bytes.
TEST(HpglReader, SizeLimits)
{
    EXPECT_EQ(LoadBytes(std::string(9, ' ')).result, kHpglBadSize);
    EXPECT_EQ(LoadBytes(std::string(10, ' ')).result, kHpglLoaded);
    EXPECT_EQ(LoadBytes(std::string(kHpglMaxFileSize, ';')).result, kHpglLoaded);
    const LoadOutcome big = LoadBytes(std::string(kHpglMaxFileSize + 1, ';'));
    EXPECT_EQ(big.result, kHpglBadSize);
    EXPECT_NE(big.error.find("8000001 bytes"), std::string::npos) << big.error;
}

TEST(HpglReader, FilesThatCannotBeReadGiveOne)
{
    const TempDir dir;
    const LoadOutcome missing = LoadPath((dir.Path() / "missing.plt").string());
    EXPECT_EQ(missing.result, kHpglCannotOpen);
    EXPECT_NE(missing.error.find("missing.plt"), std::string::npos) << missing.error;
    // On some platforms a directory can be opened and fails only when it is read; the result has
    // to be the same as for a missing file.
    EXPECT_EQ(LoadPath(dir.Path().string()).result, kHpglCannotOpen);
}

// The fonts are read at the first label or character move: only a file that needs them fails
// without them, and then it fails at that instruction.
TEST(HpglReader, UnreadableFontsFailOnlyTheLoadsThatNeedThem)
{
    const TempDir dir;
    // Declared before the file so that it outlives the renderer that is given it.
    std::vector<SeenLabel> seen;
    CHpglFile file(std::make_unique<RecordingRenderer>(seen, false));
    for (const char* bytes : {"PD1,1;LBA\x03;PD2,2;", "PD1,1;CP1,0;PD2,2;"}) {
        file.SetPath(dir.Write("a.plt", bytes));
        EXPECT_EQ(file.Load(), kHpglFontsFailed) << bytes;
        EXPECT_NE(file.LastError().find("fon_en.bin"), std::string::npos) << file.LastError();
        // One PD run makes two records, a move and its points. A count of 4 would mean that PD2,2
        // was still carried out after the failure.
        EXPECT_EQ(file.Records().size(), 2u) << bytes; // the run before, not the one after
    }
    EXPECT_TRUE(seen.empty());
    // Reuses the object whose loads have just failed: without a label or character move the fonts
    // are not needed, and both runs give their two records.
    file.SetPath(dir.Write("b.plt", "PD1,1;PU;PD2,2;"));
    EXPECT_EQ(file.Load(), kHpglLoaded) << file.LastError();
    EXPECT_EQ(file.Records().size(), 4u);
}

// The first file changes the pen, position, terminator and label settings; the second sets nothing
// but a position. Its trailing spaces bring it up to the smallest size.
TEST(HpglReader, LoadStartsFromTheDefaults)
{
    const TempDir dir;
    CHpglFile file;
    file.SetPath(dir.Write("a.plt", "PD5,5;DT*;SI1,2;DI0,1;LO3;"));
    ASSERT_EQ(file.Load(), kHpglLoaded);
    file.SetPath(dir.Write("b.plt", "PA1,1;         "));
    ASSERT_EQ(file.Load(), kHpglLoaded);
    EXPECT_EQ(file.Position(), (Point{1, 1}));
    EXPECT_FALSE(file.PenDown());
    // PA draws when the pen is down, so a pen flag left over from PD5,5 would have produced
    // records here.
    EXPECT_EQ(file.Records().size(), 0u);
    EXPECT_EQ(file.LabelTerminator(), kDefaultLabelTerminator);
    EXPECT_EQ(file.Label().height, kDefaultCharHeight);
    EXPECT_EQ(file.Label().direction, 0.0);
    EXPECT_EQ(file.Label().origin, 1);
}

// One string per label that reached the renderer, in order; merged labels count as one.
struct LabelCase {
    const char* name;
    std::string input;
    std::vector<std::string> labels;
};

void PrintTo(const LabelCase& c, std::ostream* os)
{
    *os << c.name;
}

class Labels : public testing::TestWithParam<LabelCase> {};

TEST_P(Labels, GiveTexts)
{
    const LoadOutcome out = LoadBytes(Plot(GetParam().input));
    ASSERT_EQ(out.result, kHpglLoaded) << out.error;
    std::vector<std::string> texts;
    for (const SeenLabel& label : out.labels)
        texts.push_back(label.text);
    EXPECT_EQ(texts, GetParam().labels);
}

// The s suffix is needed where the input holds a zero byte, since a plain literal would end there.
// Literals are split before "DT" because D is a hex digit and would join the escape \x03. With
// mode byte zero the terminator stays in the text, but merging drops the inner one: "AB*" followed
// by "LBCD*" gives "ABCD*". The character '0' is not a zero byte, so it does not select that mode.
// Merging needs an upper-case LB straight after the terminator; LT in between ends the label.
INSTANTIATE_TEST_SUITE_P(
    HpglReader, Labels,
    testing::Values(
        LabelCase{"Plain", "LBHello\x03;", {"Hello"}},
        LabelCase{"RawBytes", "LBa;b\r\n\x1B\x01 c\x03", {"a;b\r\n\x1B\x01 c"}},
        LabelCase{"ConsecutiveLabelsMerge", "LBAB\x03LBCD\x03", {"ABCD"}},
        LabelCase{"LowerCaseLbDoesNotMerge", "LBAB\x03lbCD\x03", {"AB", "CD"}},
        LabelCase{"LetterLAfterTheTerminatorStartsAMnemonic", "LBAB\x03LTLBCD\x03", {"AB", "CD"}},
        LabelCase{"EndOfFileEndsTheLabel", "PU1,1;LBABC", {"ABC"}},
        LabelCase{"EndOfFileRightAfterTheTerminator", "PU1,1;LBABC\x03L", {"ABC"}},
        LabelCase{"DtSetsTheTerminator", "DT*;LBAB*LB\x03*", {"AB\x03"}},
        LabelCase{"DtWithoutCharacterRestoresEtx", "DT*;DT;LBA*B\x03", {"A*B"}},
        LabelCase{"ModeByteZeroKeepsTheTerminator", "DT*,\0LBAB*LBCD*"s, {"ABCD*"}},
        LabelCase{"ModeByteOneDropsIt", "DT*,\x01LBAB*", {"AB"}},
        LabelCase{"DigitZeroIsNotModeZero", "DT*,0LBAB*", {"AB"}},
        LabelCase{"ByteAfterCommaIsReadAgain", "DT*,LBAB*", {"AB"}},
        LabelCase{"ByteAfterTerminatorIsReadAgain", "DT*LBAB*", {"AB"}},
        LabelCase{"DtIgnoresEnqNulAndEsc", "DT\x05LBA\x03" "DT\0LBB\x03" "DT\x1B" "LBC\x03"s,
                  {"A", "B", "C"}},
        LabelCase{"DfRestoresEtx", "DT*,\0;DF;LBAB\x03"s, {"AB"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(HpglReader, LabelGetsPositionAndSettings)
{
    // The bare PU lifts without moving and DF resets the label settings but not the position, so Y
    // starts where X's strokes ended, with default size, direction and origin.
    const LoadOutcome out = LoadBytes("DI0,-1;SI0.2,0.3;LO5;PU10,20;PD30,40;LBX\x03;PU;DF;LBY\x03");
    ASSERT_EQ(out.labels.size(), 2u);
    const SeenLabel& x = out.labels[0];
    EXPECT_EQ(x.position, (Point{30, 40}));
    EXPECT_NEAR(x.settings.direction, -90.0, 1e-9);
    EXPECT_EQ(x.settings.width, 0.2);
    EXPECT_EQ(x.settings.height, 0.3);
    EXPECT_EQ(x.settings.origin, 5);
    const SeenLabel& y = out.labels[1];
    EXPECT_EQ(y.position, (Point{30 + RecordingRenderer::kStrokeLength, 40})); // where X ended
    EXPECT_EQ(y.settings.direction, 0.0);
    EXPECT_EQ(y.settings.width, kDefaultCharWidth);
    EXPECT_EQ(y.settings.height, kDefaultCharHeight);
    EXPECT_EQ(y.settings.origin, 1);
}

TEST(HpglReader, LabelStrokesJoinTheDrawing)
{
    const LoadOutcome out = LoadBytes("SP4;PU5,5;LBA\x03;PD7,7;");
    // The label is drawn although the pen is up, with the kind of the selected pen. The test
    // renderer's stroke is 10 long, so it runs from 5,5 to 15,5.
    EXPECT_EQ(Describe(out.pages), "#1 k4:5,5 15,5 15,5 7,7"); // the drawing goes on from the label's end
}

// Without a renderer a label is still parsed and merged and the load succeeds; its text can be
// read back, but no records arise.
TEST(HpglReader, WithoutRendererLabelsDrawNothing)
{
    const TempDir dir;
    CHpglFile file;
    file.SetPath(dir.Write("a.plt", "PU5,5;LBAB\x03LBCD\x03;"));
    ASSERT_EQ(file.Load(), kHpglLoaded);
    EXPECT_EQ(file.LabelText(), "ABCD");
    EXPECT_TRUE(file.Records().empty());
}

struct DirectionCase {
    const char* mnemonic;
    std::vector<double> params;
    double direction; // from a start of 30 degrees
};

TEST(HpglReader, Directions)
{
    const double kStart = 30.0;
    // An expected kStart means the instruction left the direction alone, 0 that it reset it. DI
    // with fewer than two numbers resets; DR resets without numbers but ignores one or three. A
    // zero vector changes nothing for either. DR replaces the angle instead of adding to it: (0,
    // 1) gives 90, not 120.
    const std::vector<DirectionCase> cases = {
        {"DI", {0, -1}, -90}, {"DI", {-1, 0}, 180}, {"DI", {1, 1}, 45}, {"DI", {0, 0}, kStart},
        {"DI", {}, 0},        {"DI", {2}, 0},       {"DR", {0, 1}, 90}, {"DR", {0, -3}, -90},
        {"DR", {1, 0}, 0},    {"DR", {-2, 0}, 180}, {"DR", {0, 0}, kStart}, {"DR", {1, 1}, 45},
        {"DR", {-1, -1}, -135}, {"DR", {}, 0},      {"DR", {1}, kStart}, {"DR", {0, 1, 2}, kStart},
    };
    for (const DirectionCase& c : cases) {
        CHpglFile file;
        // atan2(1, sqrt 3) is 30 degrees, a start that no reset could produce by chance.
        file.Execute("DI", std::vector<double>{std::sqrt(3.0), 1});
        ASSERT_NEAR(file.Label().direction, kStart, 1e-9);
        file.Execute(c.mnemonic, c.params);
        EXPECT_NEAR(file.Label().direction, c.direction, 1e-9) << c.mnemonic << " with " << c.params.size();
    }
}

TEST(HpglReader, DirectionUsesTheMachinesPi)
{
    CHpglFile file;
    file.Execute("DI", std::vector<double>{1, 1});
    // Compared exactly on purpose: pi cut to 11 decimals puts the result about 3e-12 below 45,
    // which a tolerance of 1e-9 would hide.
    EXPECT_EQ(file.Label().direction, std::atan2(1.0, 1.0) * (180 / 3.14159265359));
    EXPECT_NE(file.Label().direction, 45.0);
}

TEST(HpglReader, LabelOrigins)
{
    const std::vector<std::pair<std::vector<double>, int32_t>> cases = {
        {{}, 1}, {{10}, 1}, {{25}, 1}, {{0}, 1}, {{-3}, 1}, {{19}, 19}, {{9.4}, 9}, {{0.5}, 1},
        {{9.5}, 1}, {{11}, 11}, {{1e80}, 1}, {{3, 7}, 3},
    };
    for (const auto& [params, origin] : cases) {
        CHpglFile file;
        // Starting from 4 tells a fallback to 1 apart from an instruction that was ignored. 9.4
        // rounds to the valid 9, while 9.5 rounds to 10 and falls back to 1 just as a plain 10
        // does.
        file.Execute("LO", std::vector<double>{4});
        file.Execute("LO", params);
        EXPECT_EQ(file.Label().origin, origin) << (params.empty() ? -1.0 : params[0]);
    }
}

TEST(HpglReader, CharacterSize)
{
    CHpglFile file;
    file.Execute("SI", std::vector<double>{0.5, 0.8});
    EXPECT_EQ(file.Label().width, 0.5);
    EXPECT_EQ(file.Label().height, 0.8);
    // A single number resets both width and height; it does not set the width alone.
    file.Execute("SI", std::vector<double>{0.1});
    EXPECT_EQ(file.Label().width, kDefaultCharWidth);
    EXPECT_EQ(file.Label().height, kDefaultCharHeight);
}

// Pen numbers saturate at the int32 limits, not at the 1e9 used for coordinates, and a bare SP
// records pen 0. Collecting the values of all records also shows that each SP stores exactly one.
TEST(HpglReader, PenNumbersSaturate)
{
    CHpglFile file;
    file.Execute("SP", std::vector<double>{1e12});
    file.Execute("SP", std::vector<double>{-1e12});
    file.Execute("SP", std::vector<double>{});
    std::vector<int32_t> pens;
    for (const CHpglRecord record : file.Records())
        pens.insert(pens.end(), record.m_Values.begin(), record.m_Values.end());
    EXPECT_EQ(pens, (std::vector<int32_t>{INT32_MAX, INT32_MIN, 0}));
}

} // namespace
