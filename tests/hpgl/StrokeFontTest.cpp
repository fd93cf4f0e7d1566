#include "HpglTestSupport.h"
#include "TestFiles.h"

#include "hpgl/StrokeFontRenderer.h"
#include "doc/VantrelDoc.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <vector>

using namespace vantrel;

namespace {

using Bytes = std::vector<uint8_t>;

struct TestGlyph {
    uint16_t code;
    Bytes data;
    uint16_t advance = 0;
    bool outsideFile = false; // the entry points past the end of the file
};

void PutU16(std::string& out, uint32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
}

void PutU32(std::string& out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// A font file: the header as given, the index of the glyphs in the order given, then their data.
std::string FontFile(FontLayout layout, uint16_t first, uint16_t second, const std::vector<TestGlyph>& glyphs)
{
    const bool latin = layout == FontLayout::Latin;
    std::string header;
    PutU16(header, first);
    PutU16(header, second);
    if (latin)
        PutU16(header, 7);
    PutU32(header, static_cast<uint32_t>(glyphs.size()));
    std::string index;
    std::string data;
    const std::size_t dataStart = header.size() + glyphs.size() * (latin ? 10 : 8);
    for (const TestGlyph& g : glyphs) {
        PutU16(index, g.code);
        PutU16(index, static_cast<uint32_t>(g.data.size()));
        if (latin)
            PutU16(index, g.advance);
        PutU32(index, static_cast<uint32_t>(g.outsideFile ? 0xFFFFFFF0u : dataStart + data.size()));
        data.append(g.data.begin(), g.data.end());
    }
    return header + index + data;
}

// Runs appended to the record list: "x,y>x,y>x,y", one per REC_MOVE, separated by spaces.
std::string Runs(const HpglRecordList& records)
{
    std::string text;
    for (const CHpglRecord record : records) {
        const auto& v = record.m_Values;
        for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
            if (record.m_nType == REC_MOVE)
                text += text.empty() ? "" : " ";
            else
                text += ">";
            text += std::to_string(v[i]) + "," + std::to_string(v[i + 1]);
        }
    }
    return text;
}

// The small fonts: Latin A = 1, B = 3 (cell 4), Chinese Hw = 2, Hh = 1, so the common cell is
// C = 4 units; Latin glyphs are drawn at multiplier 1, Chinese ones at 4. At the character height
// 0.01 cm (H = 4 plotter units) one font unit is one plotter unit, and with label origin 1 at
// (100, 100) the glyph point (x, y) lands on (100 + x, 100 + y).
constexpr uint16_t kGlyphA = 'A';
constexpr uint16_t kHanzi = 0xB0A1;
const LabelSettings kUnitScale{0.0, 0.01, 0.02, 1}; // direction, height, width (W = 8), origin
constexpr Point kAt{100, 100};

class StrokeLabels : public ::testing::Test {
protected:
    void SetLatin(std::vector<TestGlyph> glyphs, uint16_t a = 1, uint16_t b = 3)
    {
        m_latin = dir.Write("fon_en.bin", FontFile(FontLayout::Latin, a, b, glyphs));
    }
    void SetChinese(std::vector<TestGlyph> glyphs, uint16_t hw = 2, uint16_t hh = 1)
    {
        m_chinese = dir.Write("fon_hz.bin", FontFile(FontLayout::Chinese, hw, hh, glyphs));
    }
    // The fonts with glyph A (advance 7) and the hanzi 0xB0A1 given, and a space of width 5.
    void SetGlyphs(Bytes a, Bytes hanzi = {0x10})
    {
        SetLatin({{' ', {}, 5}, {kGlyphA, std::move(a), 7}});
        SetChinese({{kHanzi, std::move(hanzi)}});
    }
    std::string Draw(std::string_view text, const LabelSettings& settings = kUnitScale, Point at = kAt)
    {
        StrokeFontRenderer renderer(m_latin, m_chinese);
        const Result fonts = renderer.LoadFontIndexes();
        EXPECT_TRUE(fonts.ok()) << fonts.message;
        HpglRecordList records;
        renderer.LayoutLabel(text, at, settings, records);
        return Runs(records);
    }

    test::TempDir dir;
    std::string m_latin;
    std::string m_chinese;
};

struct ShapeCase {
    const char* name;
    Bytes glyph;
    std::string runs;
};

void PrintTo(const ShapeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShapeBytes : public StrokeLabels, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ShapeBytes, DrawAsTheirCodeSays)
{
    SetGlyphs(GetParam().glyph);
    EXPECT_EQ(Draw("A"), GetParam().runs);
}

INSTANTIATE_TEST_SUITE_P(
    StrokeLabels, ShapeBytes,
    ::testing::Values(
        // Length 3 in each direction: h = 1 on the odd ones; the 16 steps close the loop.
        ShapeCase{"SixteenDirections",
                  {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F},
                  "100,100>103,100>106,101>109,104>110,107>110,110>109,113>106,116>103,117>100,117>97,116>94,113>"
                  "93,110>93,107>94,104>97,101>100,100"},
        ShapeCase{"PenUpMovesPenDownDraws", {2, 0x20, 1, 0x24}, "102,100>102,102"},
        ShapeCase{"SignedOffset", {8, 0xFE, 0x05}, "100,100>98,105"},
        ShapeCase{"OffsetRunEndsAtZeroPair", {9, 1, 0, 0, 2, 0xFF, 0xFF, 0, 0, 0x10},
                  "100,100>101,100>101,102>100,101>101,101"},
        ShapeCase{"ScaleCodesSkipTheirOperand", {3, 0x20, 4, 0x10, 0x14}, "100,100>100,101"},
        ShapeCase{"NopDoesNotEnd", {0, 0x10, 0, 0x14, 0}, "100,100>101,100>101,101"},
        ShapeCase{"SkipVector", {14, 0x20, 0x10}, "100,100>101,100"},
        ShapeCase{"SkipOffset", {14, 8, 5, 5, 0x10}, "100,100>101,100"},
        ShapeCase{"SkipWholeRun", {14, 9, 1, 1, 2, 2, 0, 0, 0x10}, "100,100>101,100"},
        ShapeCase{"SkipScaleCode", {14, 3, 0x20, 0x10}, "100,100>101,100"},
        ShapeCase{"PenCodesActWhileSkipping", {14, 2, 0, 14, 0x20, 0x10, 1, 0x14}, "101,100>101,101"},
        ShapeCase{"CutShortOffsetEnds", {0x10, 8, 1}, "100,100>101,100"},
        ShapeCase{"UnendedRunEnds", {0x10, 9, 1, 1, 2}, "100,100>101,100"},
        ShapeCase{"CutShortScaleCodeEnds", {0x10, 3}, "100,100>101,100"}));

TEST_F(StrokeLabels, UnsupportedCodesEndTheGlyph)
{
    for (const uint8_t code : Bytes{5, 6, 7, 10, 11, 12, 13}) {
        SetGlyphs({0x10, code, 0x14});
        EXPECT_EQ(Draw("A"), "100,100>101,100") << int{code};
    }
}

// Chinese glyphs are drawn at multiplier A + B = 4, and a vector's half length is taken after
// multiplying: 0x11 is (4, 2), not (4, 0).
TEST_F(StrokeLabels, ChineseGlyphsUseTheLatinCellHeight)
{
    SetGlyphs({0x10}, {0x11, 8, 1, 0xFF});
    EXPECT_EQ(Draw("\xB0\xA1"), "100,100>104,102>108,98");
}

// A (width 7) draws; E without data and a tab without entry advance by the space's 5; O's data
// lies outside the file, so it draws nothing but advances by its own 13; hanzi advance a full
// cell (Hw * (A + B) = 8) with or without a glyph; a lead byte ending the line is a Latin code.
TEST_F(StrokeLabels, AdvanceRules)
{
    SetLatin({{' ', {}, 5}, {kGlyphA, {0x10}, 7}, {'E', {}, 11}, {'O', {0x10}, 13, true}, {0xB0, {0x14}, 3}});
    SetChinese({{kHanzi, {0x10}}});
    EXPECT_EQ(Draw("AE\tO\xB0\xA1\xC0\xC1" "A\xB0"), "100,100>101,100 130,100>134,100 146,100>147,100 153,100>153,101");
}

TEST_F(StrokeLabels, LineBreaks)
{
    SetGlyphs({0x10});
    EXPECT_EQ(Draw("A\r\nA"), "100,100>101,100 100,104>101,104");
    EXPECT_EQ(Draw("A\rA"), "100,100>101,100 100,100>101,100");
    EXPECT_EQ(Draw("AA\nA"), "100,100>101,100 107,100>108,100 100,104>101,104");
    // A lead byte before a line end stays a Latin code; the line end is not its trail byte.
    EXPECT_EQ(Draw("\xB0\nA"), "100,104>101,104");
}

TEST_F(StrokeLabels, OnlyTheFirst512BytesAreDrawn)
{
    SetLatin({{' ', {}, 5}, {kGlyphA, {0x10}, 1}, {0xB0, {0x14}, 1}});
    SetChinese({{kHanzi, {0x10}}});
    const std::string runs = Draw(std::string(600, 'A'));
    EXPECT_EQ(std::count(runs.begin(), runs.end(), ' '), 511);
    EXPECT_TRUE(runs.ends_with(" 611,100>612,100")) << runs.substr(runs.size() - 40);
    // The cut falls between the two bytes of a hanzi: its lead byte is drawn as a Latin code.
    EXPECT_TRUE(Draw(std::string(511, 'A') + "\xB0\xA1").ends_with(" 611,100>611,101"));
}

struct OriginCase {
    int32_t origin;
    Point firstPoint;
};

// "AAAA" (n = 4) at (1000, 1000) with W = 8 and H = 4: the line origin is moved by (a * W, b * H),
// and the first glyph point, at the cell's bottom, lies H below it.
TEST_F(StrokeLabels, AllLabelOrigins)
{
    SetGlyphs({0x10});
    const OriginCase cases[] = {
        {1, {1000, 1000}}, {2, {1000, 998}},  {3, {1000, 996}},  {4, {984, 1000}},  {5, {984, 998}},
        {6, {984, 996}},   {7, {968, 1000}},  {8, {968, 998}},   {9, {968, 996}},   {11, {1002, 1001}},
        {12, {1002, 998}}, {13, {1002, 995}}, {14, {984, 1001}}, {15, {984, 998}},  {16, {984, 995}},
        {17, {966, 1001}}, {18, {966, 998}},  {19, {966, 995}},
    };
    for (const OriginCase& c : cases) {
        LabelSettings settings = kUnitScale;
        settings.origin = c.origin;
        const std::string runs = Draw("AAAA", settings, {1000, 1000});
        const std::string first = std::to_string(c.firstPoint.x) + "," + std::to_string(c.firstPoint.y) + ">";
        EXPECT_TRUE(runs.starts_with(first)) << "origin " << c.origin << ": " << runs;
    }
}

// At 90 degrees the text runs along +y and the cell's top lies towards -x; the label origin
// moves along the turned axes too.
TEST_F(StrokeLabels, Direction)
{
    SetGlyphs({0x10, 0x14});
    LabelSettings settings = kUnitScale;
    EXPECT_EQ(Draw("A", settings), "100,100>101,100>101,101");
    settings.direction = 90;
    EXPECT_EQ(Draw("A", settings), "100,100>100,101>99,101");
    settings.origin = 5;
    EXPECT_EQ(Draw("A", settings), "102,96>102,97>101,97");
}

// The defaults (H = 150) with the proportions of the built-in Latin font (A = 4, B = 22,
// Hh = 16: C = 416): glyph y = 0 lies on the label's y, and B starts 14 * 16 * 150 / 416 = 80.8
// units right of A.
TEST_F(StrokeLabels, DefaultSizeWithBuiltInProportions)
{
    SetLatin({{' ', {}, 6}, {'A', {0x10}, 14}, {'B', {0x10}, 14}}, 4, 22);
    SetChinese({{kHanzi, {0x10}}}, 16, 16);
    EXPECT_EQ(Draw("AB", LabelSettings{}, {1000, 1000}), "1000,1000>1006,1000 1081,1000>1087,1000");
}

// The pen is left where the next character would start: after the advance of the last line
// along the text, on the line the breaks led to; CP moves by blanks (5) and lines (H = 4).
TEST_F(StrokeLabels, PenEndsWhereTheNextCharacterWouldStart)
{
    SetGlyphs({0x10});
    StrokeFontRenderer renderer(m_latin, m_chinese);
    const Result fonts = renderer.LoadFontIndexes();
    ASSERT_TRUE(fonts.ok()) << fonts.message;
    const auto end = [&](std::string_view text, const LabelSettings& settings) {
        HpglRecordList records;
        return renderer.LayoutLabel(text, kAt, settings, records);
    };
    LabelSettings turned = kUnitScale;
    turned.direction = 90;
    LabelSettings centred = kUnitScale;
    centred.origin = 5;
    const std::pair<Point, Point> cases[] = {
        {end("AA", kUnitScale), {114, 100}},      {end("A \xB0\xA1", kUnitScale), {120, 100}},
        {end("AA\nA", kUnitScale), {107, 104}},   {end("AA\r", kUnitScale), {100, 100}},
        {end("", kUnitScale), {100, 100}},        {end("AA", turned), {100, 114}},
        {end("AA", centred), {114, 100}},         {end(std::string(600, 'A'), kUnitScale), {100 + 512 * 7, 100}},
        {renderer.MoveByCharacters(kAt, 2, -1, kUnitScale), {110, 96}},
        {renderer.MoveByCharacters(kAt, 1, 1, turned), {96, 105}},
    };
    for (const auto& [got, want] : cases)
        EXPECT_EQ(got, want);
}

// With s = C / H = 2, glyph offsets of -2.5 and 2.5 round to -3 and 3, and -1.5 to -2.
TEST_F(StrokeLabels, GlyphPointsRoundHalfAwayFromZero)
{
    SetGlyphs({8, 0xFB, 0, 8, 10, 0, 8, 0, 1});
    LabelSettings settings = kUnitScale;
    settings.height = 0.005;
    EXPECT_EQ(Draw("A", settings), "100,100>97,100>103,100>103,100");
}

// Segments of one stroke form one run; each glyph starts a run of its own, and so does every
// segment from a point with a coordinate at or below 0.
TEST_F(StrokeLabels, StrokeRuns)
{
    SetLatin({{' ', {}, 5}, {kGlyphA, {0x10, 0x10}, 2}});
    SetChinese({{kHanzi, {0x10}}});
    EXPECT_EQ(Draw("AA"), "100,100>101,100>102,100 102,100>103,100>104,100");
    EXPECT_EQ(Draw("A", kUnitScale, {-100, 100}), "-100,100>-99,100 -99,100>-98,100");
}

// Every number in a description of runs.
std::vector<int64_t> Coordinates(const std::string& runs)
{
    std::vector<int64_t> numbers;
    for (std::size_t i = 0; i < runs.size();) {
        std::size_t used = 0;
        numbers.push_back(std::stoll(runs.substr(i), &used));
        i += used + 1; // and the ',', '>' or ' ' after it
    }
    return numbers;
}

// Huge, zero, negative and endless sizes and directions, far positions: every point stays within
// the reader's coordinate range (and the sanitizers see no overflow).
TEST_F(StrokeLabels, ExtremeLabelsStayInRange)
{
    SetGlyphs({0xF0, 0xF4, 9, 0x7F, 0x7F, 0x81, 0x81, 0, 0}, {0xF2, 8, 0x7F, 0x80});
    constexpr double kHuge = std::numeric_limits<double>::max();
    constexpr double kEndless = std::numeric_limits<double>::infinity();
    for (const double size : {kHuge, -kHuge, kEndless, 0.0, -0.01, 1e6, 1e-300}) {
        for (const double direction : {0.0, 33.0, kEndless}) {
            for (const int32_t origin : {1, 17}) {
                const std::string runs =
                    Draw("A\xB0\xA1\nAA\xB0\xA1", {direction, size, size, origin}, {1000000000, -1000000000});
                for (const int64_t v : Coordinates(runs))
                    ASSERT_LE(std::abs(v), 1000000000) << size << " " << direction << ": " << runs;
            }
        }
    }
}

struct DamagedCase {
    const char* name;
    std::string latin;
    std::string chinese;
    std::string error;
};

std::string ValidLatin()
{
    return FontFile(FontLayout::Latin, 1, 3, {{' ', {}, 5}});
}

std::string ValidChinese()
{
    return FontFile(FontLayout::Chinese, 2, 1, {{kHanzi, {0x10}}});
}

std::string WithCount(std::string font, std::size_t at, uint32_t count)
{
    std::string n;
    PutU32(n, count);
    return font.replace(at, 4, n);
}

// Fonts that cannot serve refuse the import with the file named; nothing is read past a file.
TEST_F(StrokeLabels, DamagedFontsFailCleanly)
{
    const std::string latin = ValidLatin();
    const std::string chinese = ValidChinese();
    const DamagedCase cases[] = {
        {"LatinShorterThanHeader", latin.substr(0, 9), chinese, "fon_en.bin: 9 bytes, shorter than the 10-byte header"},
        {"ChineseShorterThanHeader", latin, chinese.substr(0, 3), "fon_hz.bin: 3 bytes, shorter than the 8-byte header"},
        {"IndexCutShort", latin.substr(0, 15), chinese, "fon_en.bin: the index of 1 entries runs past the end"},
        {"CountPastEnd", latin, WithCount(chinese, 4, 2), "fon_hz.bin: the index of 2 entries runs past the end"},
        {"HugeCount", WithCount(latin, 6, 0xFFFFFFFF), chinese, "the index of 4294967295 entries runs past"},
        {"NoEntries", latin, WithCount(chinese, 4, 0).substr(0, 8), "fon_hz.bin: the index holds no glyphs"},
        {"ZeroCellHeight", FontFile(FontLayout::Latin, 0, 0, {{' ', {}, 5}}), chinese, "glyph cell of height 0"},
    };
    for (const DamagedCase& c : cases) {
        const std::string en = dir.Write("fon_en.bin", c.latin);
        const std::string hz = dir.Write("fon_hz.bin", c.chinese);
        StrokeFontRenderer renderer(en, hz);
        const Result fonts = renderer.LoadFontIndexes();
        EXPECT_FALSE(fonts.ok()) << c.name;
        EXPECT_NE(fonts.message.find(c.error), std::string::npos) << c.name << ": " << fonts.message;
        HpglRecordList records;
        renderer.LayoutLabel("A", kAt, kUnitScale, records); // draws nothing, reads nothing
        EXPECT_TRUE(records.empty()) << c.name;
    }
}

// Through the reader: a missing font fails a load that draws a label; with fonts the
// label draws at the current position and leaves the pen after A's advance of 7, and DT's
// terminator ends it.
TEST_F(StrokeLabels, ReaderDrawsLabels)
{
    SetGlyphs({0x10});
    const std::string plot = dir.Write("plot.plt", "IN;SI0.02,0.01;PU100,100;DT*;LBA*PD200,100;");

    CHpglFile missing(std::make_unique<StrokeFontRenderer>(m_latin, (dir.Path() / "none.bin").string()));
    missing.SetPath(plot);
    EXPECT_EQ(missing.Load(), kHpglFontsFailed);
    EXPECT_NE(missing.LastError().find("none.bin: cannot open: No such file"), std::string::npos)
        << missing.LastError();

    CHpglFile file(std::make_unique<StrokeFontRenderer>(m_latin, m_chinese));
    file.SetPath(plot);
    ASSERT_EQ(file.Load(), kHpglLoaded) << file.LastError();
    std::vector<COnePage> pages;
    file.BuildPages(pages, 4, 9);
    EXPECT_EQ(test::Describe(pages), "#1 k1:100,100 101,100 k1:107,100 200,100");
}

// The files the program carries: the Latin font holds the 95 printable ASCII codes, the
// Chinese one all hanzi of GB2312, both indexes are sorted, and every glyph lies in its file.
TEST(BuiltInFonts, IndexesAndGlyphData)
{
    const std::filesystem::path folder = VANTREL_FONT_DIR;
    StrokeFont latin;
    StrokeFont chinese;
    ASSERT_TRUE(latin.Read((folder / "fon_en.bin").string(), FontLayout::Latin).ok());
    ASSERT_TRUE(chinese.Read((folder / "fon_hz.bin").string(), FontLayout::Chinese).ok());

    EXPECT_EQ(latin.HeaderValue(0), 4);
    EXPECT_EQ(latin.HeaderValue(1), 22);
    ASSERT_EQ(latin.Index().size(), 95u);
    for (std::size_t i = 0; i < latin.Index().size(); ++i)
        EXPECT_EQ(latin.Index()[i].code, 0x20 + i);

    std::size_t unsorted = 0;
    std::size_t hanzi = 0;
    for (std::size_t i = 0; i < chinese.Index().size(); ++i) {
        const uint16_t code = chinese.Index()[i].code;
        unsorted += i > 0 && code <= chinese.Index()[i - 1].code;
        const int lead = code >> 8;
        const int trail = code & 0xFF;
        hanzi += lead >= 0xB0 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE;
    }
    EXPECT_EQ(unsorted, 0u);
    EXPECT_GE(hanzi, 6763u);

    for (const StrokeFont* font : {&latin, &chinese}) {
        std::size_t outside = 0;
        for (const CCharactor& entry : font->Index())
            outside += font->GlyphData(entry).size() != entry.length;
        EXPECT_EQ(outside, 0u);
    }
}

// At the height 3.12 cm the built-in cell of 1248 units maps one to one: the second of two
// hanzi is the first moved by exactly one cell.
TEST(BuiltInFonts, HanziAdvanceAFullCell)
{
    const std::filesystem::path folder = VANTREL_FONT_DIR;
    StrokeFontRenderer renderer((folder / "fon_en.bin").string(), (folder / "fon_hz.bin").string());
    const Result fonts = renderer.LoadFontIndexes();
    ASSERT_TRUE(fonts.ok()) << fonts.message;
    const LabelSettings settings{0.0, 3.12, 2.0, 1};
    const auto draw = [&](std::string_view text, Point at) {
        HpglRecordList records;
        renderer.LayoutLabel(text, at, settings, records);
        return Runs(records);
    };
    const std::string one = draw("\xD6\xD0", {1000, 1000});
    EXPECT_NE(one, "");
    EXPECT_EQ(draw("\xD6\xD0\xD6\xD0", {1000, 1000}), one + " " + draw("\xD6\xD0", {2248, 1000}));
}

// The document imports with the fonts the settings name; the label sheet's top line, at
// y = 11000, is only reached by label strokes.
TEST(BuiltInFonts, DocumentImportsLabels)
{
    const test::TempDir dir;
    CSettings settings;
    CSetDisp display;
    SetDefaults(settings, display);
    settings.AutoMoveToLeft = 0;
    settings.AutoMoveToBottom = 0;
    settings.MakePathsIn(dir.Path().string());

    CVantrelDoc withoutFonts(settings);
    EXPECT_EQ(withoutFonts.ImportPltFile(VANTREL_LABEL_FILE), kHpglFontsFailed);
    EXPECT_NE(withoutFonts.LastImportError().find("fon_en.bin"), std::string::npos);

    settings.WriteFontFiles();
    CVantrelDoc doc(settings);
    ASSERT_EQ(doc.ImportPltFile(VANTREL_LABEL_FILE), kHpglLoaded) << doc.LastImportError();
    ASSERT_EQ(doc.Pages().size(), 1u);
    EXPECT_GT(doc.Pages()[0].m_nMaxY, 11000);
}

} // namespace
