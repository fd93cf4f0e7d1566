#include "RecordFixtures.h"

#include "record/JsonWriter.h"
#include "record/RecordText.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vantrel {
namespace {

using test::SamplePage;

TEST(RecordTextTest, TimesRoundTripAndBadDatesAreRefused)
{
    EXPECT_EQ(IsoTimeUtc(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(IsoTimeUtc(1'700'000'000'250), "2023-11-14T22:13:20.250Z");
    EXPECT_EQ(IsoTimeUtc(-1), "1969-12-31T23:59:59.999Z");
    const std::optional<int64_t> day = ParseLocalTime("2023-11-14");
    ASSERT_TRUE(day);
    EXPECT_EQ(LocalTimeText(*day), "2023-11-14 00:00:00");
    const std::optional<int64_t> moment = ParseLocalTime("2023-11-14T08:05:09");
    ASSERT_TRUE(moment);
    EXPECT_EQ(LocalTimeText(*moment), "2023-11-14 08:05:09");
    EXPECT_EQ(ParseLocalTime("2023-11-14T08:05"), *moment - 9000);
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
    EXPECT_EQ(std::count(header.begin(), header.end(), ','), std::count(csv.begin(), csv.end(), ',') - 1);

    page.outcome = RecordOutcome::Failed;
    const std::string line = LogTableLine(page);
    EXPECT_EQ(line.find('\x1b'), std::string::npos);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);

    JsonWriter json;
    WritePageJson(json, page);
    EXPECT_NE(json.Text().find("\"text\":\"said \\\"no\\\",\\nthen\\u001b[2J\""), std::string::npos) << json.Text();
    EXPECT_NE(json.Text().find("\"metres\":{\"pen\":1.500,\"halfCut\":0.250,\"fullCut\":3.000,\"travel\":2.000}"),
              std::string::npos)
        << json.Text();
}

} // namespace
} // namespace vantrel
