/*
 * Checks that the plot reader gives the same pages, labels and errors wherever its block ends fall
 * in the text. The parameterised test puts filler before a short input to move the block end
 * through it, and compares pages and label texts with the values in BlockCase. The remaining tests
 * cover the byte position in an error, a long label, and numbers that fill a file of the largest
 * size.
 */
#include "HpglTestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;
using namespace std::string_literals;

namespace {

struct BlockCase {
    const char* name;
    std::string input;
    std::string pages;
    std::vector<std::string> labels;
};

// GoogleTest finds this by its name and prints the case name in place of the raw bytes of the
// struct.
void PrintTo(const BlockCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<std::string> Texts(const LoadOutcome& out)
{
    std::vector<std::string> texts;
    for (const SeenLabel& label : out.labels)
        texts.push_back(label.text);
    return texts;
}

class BlockBoundaries : public testing::TestWithParam<BlockCase> {};

// The input is shifted by filler bytes so that the end of the first block falls before each of
// its bytes in turn; the result must not change.
TEST_P(BlockBoundaries, DoNotChangeTheResult)
{
    const BlockCase& c = GetParam();
    // A 24-byte input starts at block size - 24, where it ends exactly with the block; at the last
    // shift it starts with the second block. The minimum keeps the shift at 1 or more for inputs
    // longer than a block.
    const std::size_t firstShift = kHpglBlockSize - std::min(c.input.size(), kHpglBlockSize - 1);
    for (std::size_t shift = firstShift; shift <= kHpglBlockSize; ++shift) {
        const LoadOutcome out = LoadBytes(std::string(shift, ';') + c.input);
        ASSERT_EQ(out.result, kHpglLoaded) << out.error;
        ASSERT_EQ(Describe(out.pages), c.pages) << "split after byte " << kHpglBlockSize - shift;
        ASSERT_EQ(Texts(out), c.labels) << "split after byte " << kHpglBlockSize - shift;
    }
}

// In EscSkip the ESC swallows PU9, and the stray 9 is ignored, so the line starts at 0,0. In
// QuotedComment the DF 2 would be refused outside the quotes. The labels show that each one drawn
// moves the position by 10, and that two in a row merge unless an instruction such as LT separates
// them.
INSTANTIATE_TEST_SUITE_P(
    HpglReader, BlockBoundaries,
    testing::Values(
        BlockCase{"Numbers", "PD12345.678,-98765,1.5,2;", "#1 k1:0,0 12346,-98765 2,2", {}},
        BlockCase{"Mnemonic", "PU1,1;PD2,2;", "#1 k1:1,1 2,2", {}},
        BlockCase{"EscSkip", "\x1BPU9,9PD1,1;", "#1 k1:0,0 1,1", {}},
        BlockCase{"EscAfterNumber", "PD1,1\x1BPD2,2;PD3,3;", "#1 k1:0,0 1,1 1,1 3,3", {}},
        BlockCase{"LabelMerge", "PU5,5;LBAB\x03LBCD\x03LO2;", "#1 k1:5,5 15,5", {"ABCD"}},
        BlockCase{"LabelEndsBeforeL", "LBAB\x03LTLBCD\x03", "#1 k1:0,0 10,0 10,0 20,0", {"AB", "CD"}},
        BlockCase{"TerminatorDefinition", "DT*,\0LBAB*LBCD*DT#LB#"s, "#1 k1:0,0 10,0 10,0 20,0",
                  {"ABCD*", ""}},
        BlockCase{"QuotedComment", "CO\"a; DF 2\";PD1,1;", "#1 k1:0,0 1,1", {}},
        BlockCase{"EncodedPolyline", "PE=G\xC2G\xC2\xBFG\xC2;PD;", "#1 k1:0,0 100,100 100,200", {}},
        BlockCase{"NumberOfManyBlocks",
                  "PD" + std::string(2500, '0') + "42.5000" + std::string(1500, '0') + "1,7;",
                  "#1 k1:0,0 43,7", {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(HpglReader, RejectionReportsTheByteAcrossBlocks)
{
    for (std::size_t shift = kHpglBlockSize - 5; shift <= kHpglBlockSize; ++shift) {
        const LoadOutcome out = LoadBytes(std::string(shift, ';') + "DF;DF 9");
        EXPECT_EQ(out.result, kHpglNumberAfterDF);
        // The 9 is six bytes into the text, and past the first block for every shift here. The
        // position must therefore count from the start of the file, not of the block.
        EXPECT_NE(out.error.find("byte " + std::to_string(shift + 6)), std::string::npos) << out.error;
    }
}

TEST(HpglReader, LabelLongerThanABlock)
{
    const LoadOutcome out =
        LoadBytes("LB" + std::string(4321, 'x') + "\x03LB" + std::string(999, 'y') + "\x03");
    ASSERT_EQ(out.labels.size(), 1u);
    EXPECT_EQ(out.labels[0].text, std::string(4321, 'x') + std::string(999, 'y'));
}

TEST(HpglReader, LargestFileOfOneNumber)
{
    // Leaves room for SP, so each text below has exactly the largest size allowed.
    const std::size_t digits = kHpglMaxFileSize - 2;
    // A number too large to hold selects pen 1. Leading zeros do not make a number large: 12.5
    // after them still rounds to 13, and the tiny negative fraction rounds to 0.
    EXPECT_EQ(LoadBytes("SP" + std::string(digits, '9')).records, (std::vector<int32_t>{REC_PEN, 1, 1}));
    EXPECT_EQ(LoadBytes("SP" + std::string(digits - 4, '0') + "12.5").records,
              (std::vector<int32_t>{REC_PEN, 1, 13}));
    EXPECT_EQ(LoadBytes("SP-0." + std::string(digits - 4, '0') + "9").records,
              (std::vector<int32_t>{REC_PEN, 1, 0}));
}

} // namespace
