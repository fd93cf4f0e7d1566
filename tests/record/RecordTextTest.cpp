/*
 * Checks how record data becomes text: times to and from strings, a page as a CSV line, a log
 * table line and JSON, and the JSON writer's numbers and strings. The page tests start from
 * SamplePage and put hostile names in it, then look for exact fragments of the output. The writer
 * tests compare against a reference instead: std::to_chars for numbers, a hand-built expectation
 * for strings.
 */
#include "RecordFixtures.h"

#include "model/Encoding.h"
#include "record/JsonWriter.h"
#include "record/RecordText.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vantrel {
namespace {

using test::SamplePage;

TEST(RecordTextTest, TimesRoundTripAndBadDatesAreRefused)
{
    EXPECT_EQ(IsoTimeUtc(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(IsoTimeUtc(1'700'000'000'250), "2023-11-14T22:13:20.250Z");
    // One millisecond before the epoch must borrow from the second and the day; division that
    // truncates toward zero would go wrong here.
    EXPECT_EQ(IsoTimeUtc(-1), "1969-12-31T23:59:59.999Z");
    // Parsing and printing both use local time, so these checks hold in whatever zone the test
    // runs.
    const std::optional<int64_t> day = ParseLocalTime("2023-11-14");
    ASSERT_TRUE(day);
    EXPECT_EQ(LocalTimeText(*day), "2023-11-14 00:00:00");
    const std::optional<int64_t> moment = ParseLocalTime("2023-11-14T08:05:09");
    ASSERT_TRUE(moment);
    EXPECT_EQ(LocalTimeText(*moment), "2023-11-14 08:05:09");
    // Seconds left out count as zero: 08:05:09 less 9000 ms is 08:05:00.
    EXPECT_EQ(ParseLocalTime("2023-11-14T08:05"), *moment - 9000);
    // "+2023-11-1" has the ten characters of a real date, so a check of length alone would let it
    // through.
    for (const char* bad : {"", "2023", "2023-13-01", "2023-02-30", "2023-11-14 08:05", "2023-11-14T24:00",
                            "yesterday", "2023-11-14T08:05:09Z", "+2023-11-1"})
        EXPECT_FALSE(ParseLocalTime(bad)) << bad;
}

// Names come from dropped files: they must not become formulas in a spreadsheet, break a CSV
// line or move a terminal's cursor.
TEST(RecordTextTest, OutsideNamesStayText)
{
    PageRecord page = SamplePage("=cmd|'/c calc'!A1.plt");
    page.text = "said \"no\",\nthen\x1b[2J";
    const std::string csv = CsvLine(page);
    EXPECT_NE(csv.find("\"'=cmd|'/c calc'!A1.plt\""), std::string::npos) << csv;
    EXPECT_NE(csv.find("\"said \"\"no\"\",\nthen"), std::string::npos) << csv;
    EXPECT_TRUE(csv.ends_with("\r\n"));
    const std::string header = CsvHeader();
    // The line has one comma more than the header, the one inside the quoted text; a new column
    // must go into both.
    EXPECT_EQ(std::count(header.begin(), header.end(), ','), std::count(csv.begin(), csv.end(), ',') - 1);
    const std::string chinese = CsvHeader(false);
    EXPECT_EQ(std::count(chinese.begin(), chinese.end(), ','), std::count(header.begin(), header.end(), ','));
    EXPECT_NE(CsvLine(page, false).find(",\"完成\","), std::string::npos);

    // Changed only now, because the CSV check above needs the outcome Done.
    page.outcome = RecordOutcome::Failed;
    std::string line;
    AppendLogTableLine(line, page);
    EXPECT_EQ(line.find('\x1b'), std::string::npos);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);

    JsonWriter json;
    WritePageJson(json, page);
    EXPECT_NE(json.Text().find("\"text\":\"said \\\"no\\\",\\nthen\\u001b[2J\""), std::string::npos) << json.Text();
    EXPECT_NE(json.Text().find("\"metres\":{\"pen\":1.500,\"halfCut\":0.250,\"fullCut\":3.000,\"travel\":2.000}"),
              std::string::npos)
        << json.Text();
}

// Numbers are written as std::to_chars writes them, also where a shortcut could round otherwise:
// halves, values that are not numbers, values too large to scale, and a spread over magnitudes.
TEST(JsonWriterTest, FixedNumbersAreWrittenAsToCharsWritesThem)
{
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // 2.5 with no decimals is an exact half and gives "2", where adding a half and cutting off
    // gives 3; -0.0004 with three keeps its sign as "-0.000".
    std::vector<double> values = {0.0, -0.0, 0.125, 2.5, 0.0005, 1.0005, 2.675, -1.25, 0.1 + 0.2, 4999.9995,
                                  -0.0004, 1e11 + 0.5, 999'999'999'999.9, 1e12, 1e300, -DBL_MAX, DBL_MIN,
                                  std::nan(""), kInfinity, -kInfinity};
    // The fixed seed makes a failing value come back on each run; the unsigned product wraps by
    // design.
    uint64_t state = 1;
    for (int i = 0; i < 100'000; ++i) {
        state = state * 6364136223846793005U + 1442695040888963407U;
        // The top 53 bits fill a double's mantissa, giving a fraction from 0 up to but not
        // including 1.
        const double fraction = static_cast<double>(state >> 11) * 0x1p-53;
        // Bits 3 to 6 give 0 to 15, so the power of ten runs from -4 to 11.
        values.push_back((state & 1 ? -1 : 1) * fraction * std::pow(10.0, static_cast<int>(state >> 3 & 15) - 4));
    }
    for (const double value : values)
        for (const int decimals : {0, 1, 3, 9}) {
            // Must hold -DBL_MAX with nine decimals: sign, 309 digits, point and nine more make
            // 320 characters.
            char expected[kFixedChars];
            const auto [end, error] =
                std::to_chars(expected, expected + sizeof expected, value, std::chars_format::fixed, decimals);
            ASSERT_EQ(error, std::errc());
            std::string written;
            AppendFixed(written, value, decimals);
            ASSERT_EQ(written, std::string(expected, end)) << value << " with " << decimals;
        }
}

// Texts are escaped as JSON needs wherever the character stands, before, in and after the words
// of eight bytes the writer looks at; bytes that are not UTF-8 are converted first.
TEST(JsonWriterTest, TextsAreEscapedWhereverTheCharacterStands)
{
    const auto written = [](std::string_view text) {
        JsonWriter json;
        json.String(text);
        return std::string(json.Text());
    };
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    const Case cases[] = {{"\"", "\\\""}, {"\\", "\\\\"}, {"\n", "\\n"}, {"\x01", "\\u0001"},
                          {"\x7f", "\x7f"}, {"图", "图"}};
    // Up to 17 characters covers two full words of eight and one byte left over.
    for (size_t length = 0; length <= 17; ++length) {
        const std::string plain(length, 'a');
        EXPECT_EQ(written(plain), '"' + plain + '"');
        for (size_t at = 0; at < length; ++at)
            for (const Case& c : cases) {
                // One 'a' gives way to the whole sequence, so the three bytes of 图 put at 7
                // straddle the first two words.
                std::string text = plain;
                text.replace(at, 1, c.in);
                EXPECT_EQ(written(text), '"' + plain.substr(0, at) + std::string(c.out) + plain.substr(at + 1) + '"')
                    << length << " " << at << " " << c.in;
            }
    }
    EXPECT_TRUE(IsValidUtf8(written("\xB2\xE2 GBK")));
}

} // namespace
} // namespace vantrel
