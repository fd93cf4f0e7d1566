#include "hpgl/HpglNumber.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

using namespace vantrel;

namespace {

// Feeds a run of number characters in pieces of the given sizes, as blocks would bring it.
double Read(const std::string& run, std::size_t piece)
{
    HpglNumber number;
    number.Start();
    for (std::size_t at = 0; at < run.size(); at += piece) {
        const std::string part = run.substr(at, piece);
        EXPECT_EQ(number.Feed(part.data(), part.data() + part.size()), part.data() + part.size());
    }
    return number.Value();
}

// strtod reads exactly the longest prefix of the form [sign] digits [. digits] of such a run. The
// one-pass reading of short runs, where it takes the run, must agree as well.
void ExpectSameAsStrtod(const std::string& run)
{
    const uint64_t expected = std::bit_cast<uint64_t>(std::strtod(run.c_str(), nullptr));
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, run.size() + 1})
        ASSERT_EQ(std::bit_cast<uint64_t>(Read(run, piece)), expected) << run << " in pieces of " << piece;
    const std::string ended = run + ",";
    double value = 0;
    const char* after = HpglNumber::ReadShort(ended.data(), ended.data() + ended.size(), value);
    if (after) {
        ASSERT_EQ(after, ended.data() + run.size()) << run;
        ASSERT_EQ(std::bit_cast<uint64_t>(value), expected) << run;
    }
}

TEST(HpglNumber, ShortReadingLeavesOtherRunsAlone)
{
    double value = 0;
    for (const std::string run : {"1.2.3,", "5-3,", "+-1,", ".,", "1234567890123456,", "12"}) {
        SCOPED_TRACE(run);
        EXPECT_EQ(HpglNumber::ReadShort(run.data(), run.data() + run.size(), value), nullptr);
    }
    const std::string run = "-123456789.012345;";
    EXPECT_EQ(HpglNumber::ReadShort(run.data(), run.data() + run.size(), value), run.data() + 17);
    EXPECT_EQ(value, -123456789.012345);
}

TEST(HpglNumber, StopsAtTheFirstOtherByte)
{
    const std::string text = "-12.5e3";
    HpglNumber number;
    number.Start();
    EXPECT_EQ(number.Feed(text.data(), text.data() + text.size()), text.data() + 5);
    EXPECT_EQ(number.Value(), -12.5);
}

TEST(HpglNumber, PrefixForms)
{
    for (const char* run : {"-.5", "1.2.3", "5-3", "+-1", ".", "-", "+", "..5", "-0", "007", "1.", "+.25-",
                            "0.000", "00.0100", "12-.5", "3..4"})
        ExpectSameAsStrtod(run);
    EXPECT_EQ(Read("+-1", 1), 0.0);
    EXPECT_EQ(Read("1.2.3", 2), 1.2);
}

TEST(HpglNumber, HardRoundingCases)
{
    const std::string tail(1000, '0');
    for (const std::string& run : {
             std::string("9007199254740993"),             // halfway between 2^53 and 2^53 + 2
             "9007199254740993." + tail,                  // still halfway: only zeros follow
             "9007199254740993." + tail + "1",            // just above halfway, far beyond any kept digit
             "9007199254740992." + tail + "1",
             std::string("0.1"), std::string("123456789012345678901234567890"),
             std::string("2.2250738585072011e-308").substr(0, 18),
             "1" + std::string(309, '0'),                 // beyond the largest double: infinite
             "-1" + std::string(400, '0') + ".5",
             "0." + std::string(400, '0') + "1",          // below the smallest subnormal: zero
             std::string("179769313486231580793728971405301") + std::string(276, '0'),
         })
        ExpectSameAsStrtod(run);
}

// The decimal digits of 5^n, most significant first.
std::string PowerOfFive(int n)
{
    std::string digits = "1"; // least significant first while multiplying
    for (int i = 0; i < n; ++i) {
        int carry = 0;
        for (char& d : digits) {
            const int v = (d - '0') * 5 + carry;
            d = static_cast<char>('0' + v % 10);
            carry = v / 10;
        }
        if (carry)
            digits += static_cast<char>('0' + carry);
    }
    return {digits.rbegin(), digits.rend()};
}

// 2^-1075 lies exactly halfway between zero and the smallest subnormal; it takes 752 significant
// digits, so only a reader that keeps enough of them, and notices a later non-zero digit, rounds
// both ways right.
TEST(HpglNumber, HalfwayBelowTheSmallestSubnormal)
{
    const std::string digits = PowerOfFive(1075); // 2^-1075 = 5^1075 / 10^1075
    const std::string half = "0." + std::string(1075 - digits.size(), '0') + digits;
    EXPECT_EQ(Read(half, 1000), 0.0);
    EXPECT_EQ(Read(half + std::string(500, '0'), 1000), 0.0);
    EXPECT_EQ(Read(half + std::string(500, '0') + "1", 1000), std::nextafter(0.0, 1.0));
    ExpectSameAsStrtod(half + std::string(500, '0') + "1");
}

TEST(HpglNumber, MatchesStrtodOnRandomRuns)
{
    std::mt19937 random(20240517);
    const std::string alphabet = "0123456789012345678901234567890123456789.+-";
    std::uniform_int_distribution<std::size_t> length(1, 40);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int i = 0; i < 20000; ++i) {
        std::string run(length(random), ' ');
        for (char& c : run)
            c = alphabet[pick(random)];
        ExpectSameAsStrtod(run);
    }
}

TEST(HpglNumber, MatchesStrtodOnLongDigitStrings)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<std::size_t> length(700, 900);
    for (int i = 0; i < 300; ++i) {
        std::string run = i % 2 ? "0." : "";
        run += std::string(i % 7 * 50, '0');
        for (std::size_t n = length(random); n > 0; --n)
            run += static_cast<char>('0' + digit(random));
        if (i % 3 == 0)
            run.insert(run.size() / 2, ".");
        ExpectSameAsStrtod(run);
    }
}

TEST(HpglNumber, RunsOfMillionsOfDigits)
{
    EXPECT_EQ(Read("7" + std::string(3000000, '0'), 1000), INFINITY);
    EXPECT_EQ(Read("-7" + std::string(3000000, '0'), 1000), -INFINITY);
    EXPECT_EQ(Read(std::string(3000000, '0') + "42.5", 1000), 42.5);
    EXPECT_EQ(Read("0." + std::string(3000000, '0') + "9", 1000), 0.0);
    EXPECT_EQ(Read("3.25" + std::string(3000000, '7'), 1000),
              std::strtod(("3.25" + std::string(400, '7')).c_str(), nullptr));
}

} // namespace
