/*
 * Checks that ProfileInt skips leading blanks, stops at the first character that is not a digit
 * and gives 0 when no digits lead.
 */
#include "settings/IniText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace vantrel;

TEST(ProfileInt, ReadsTheLeadingIntegerAndWrapsLikeTheWindowsReader)
{
    // Large values keep their low 32 bits: 99999999999 less 23 times 4294967296 is 1215752191.
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"42", 42},
        {" \t-17", -17},
        {"+5", 5},
        {"12abc", 12},
        {"1 2", 1},
        {"abc", 0},
        {"-", 0},
        {"0x10", 0},
        {"-2147483648", INT32_MIN},
        {"2147483648", INT32_MIN},
        {"4294967296", 0},
        {"3674319040", -620648256}, // an address written unsigned reads as its signed form
        {"99999999999", 1215752191},
        {"99999999999999999999999999999", -1610612737},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProfileInt(c.text), c.expected) << c.text;
}
