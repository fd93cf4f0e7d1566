/*
 * Compares AnsiToUtf8 with hand-made byte pairs: text that is valid UTF-8 stays as it is, other
 * text is read as GBK, and bytes that fit neither become U+FFFD.
 */
#include "model/Encoding.h"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(Encoding, AnsiTextBecomesUtf8AndBadBytesBecomeReplacements)
{
    const std::string ce = "\xB2\xE2"; // GBK "测"
    const std::string ceUtf8 = "\xE6\xB5\x8B";
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},
        {"abc.plt", "abc.plt"},
        {ceUtf8 + ".plt", ceUtf8 + ".plt"},
        {ce + ".plt", ceUtf8 + ".plt"},
        {"a\xFF" + ce, "a" + replacement + ceUtf8},
        {ce + "\xB2", ceUtf8 + replacement},                      // cut inside a character
        {"\xC0\x80", "\xE7\xBA\xAE"},                   // overlong UTF-8 is GBK here
        {"\xED\xA0\x80", "\xE9\xA0\x8E\xE2\x82\xAC"}, // so is an encoded surrogate
    };
    for (const Case& tc : cases)
        EXPECT_EQ(AnsiToUtf8(tc.in), tc.out) << tc.in;
}

TEST(Encoding, LongTextIsConvertedWhole)
{
    std::string gbk, utf8;
    for (int i = 0; i < 1000; ++i) {
        gbk += "\xB2\xE2x";
        utf8 += "\xE6\xB5\x8Bx";
    }
    // The bad byte comes last, so a conversion that stopped early would lose its replacement: 3001
    // bytes go in and 4003 must come out.
    gbk += "\xFF";
    utf8 += "\xEF\xBF\xBD";
    EXPECT_EQ(AnsiToUtf8(gbk), utf8);
}
