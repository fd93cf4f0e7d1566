// The room's record and intake: every station's starts in one place, each counted once; result
// files once a file's pages have ended; and what the database hands back checked, whatever it
// holds.
#include "RoomFixtures.h"

#include "Process.h"
#include "room/RoomRecord.h"
#include "room/RoomStatus.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <cmath>
#include <filesystem>
#include <map>

namespace vantrel::test {

namespace {

PageRecord Start(const std::string& file, int pageIndex, int64_t startedMs, RecordOutcome outcome, double fullCut)
{
    PageRecord page;
    page.file = file;
    page.filePath = "/drops/" + file;
    page.fileHash = "ab12";
    page.pageIndex = pageIndex;
    page.pageName = file + " " + std::to_string(pageIndex);
    page.startedMs = startedMs;
    page.endedMs = startedMs + 2500;
    page.outcome = outcome;
    page.code = outcome == RecordOutcome::Done ? 6 : 5;
    page.records = 100;
    page.blocks = 1;
    page.metres = {0.5, 0.0, fullCut, 1.0};
    page.link = "127.0.0.1:5737";
    page.estimatedSeconds = 2.0;
    return page;
}

std::vector<RoomRow> Rows(RoomDatabase& db, const RoomRecordFilter& filter = {})
{
    std::vector<RoomRow> rows;
    const Result status = QueryRoomRecord(db, filter, [&](const RoomRow& row) {
        rows.push_back(row);
        return true;
    });
    EXPECT_TRUE(status.ok()) << status.message;
    return rows;
}

} // namespace

using RoomRecordTest = RoomTest;

// Three stations record 2,500 starts between them; the room's totals are the sums over the
// stations, and every filter takes what it names.
TEST_F(RoomRecordTest, RecordTotalsAreTheSumOverTheStations)
{
    const std::string stations[] = {"north", "south", "east"};
    std::map<std::string, int64_t> pagesOf;
    std::map<std::string, double> metresOf;
    constexpr int kStarts = 2500;
    ASSERT_TRUE(m_db.Transaction([&] {
                        for (int i = 0; i < kStarts; ++i) {
                            const std::string& station = stations[i % 3];
                            const RecordOutcome outcome = i % 10 == 0 ? RecordOutcome::Failed : RecordOutcome::Done;
                            PageRecord page = Start(i % 7 == 0 ? "100%_wool.plt" : "shirt.plt", i % 5 + 1,
                                                    1'000'000 + i * 1000, outcome, 0.25 * (i % 4));
                            if (Result added = AddRoomRow(m_db, station, page); !added.ok())
                                return added;
                            ++pagesOf[station];
                            metresOf[station] += page.metres[2];
                        }
                        return Result{};
                    })
                    .ok());
    std::vector<StationTotals> totals;
    ASSERT_TRUE(RoomTotalsByStation(m_db, {}, totals).ok());
    ASSERT_EQ(totals.size(), 3u);
    int64_t pages = 0;
    for (const StationTotals& station : totals) {
        EXPECT_EQ(station.pages, pagesOf[station.station]);
        EXPECT_DOUBLE_EQ(station.metres[2], metresOf[station.station]);
        EXPECT_EQ(station.byOutcome[0] + station.byOutcome[1], station.pages);
        EXPECT_DOUBLE_EQ(station.seconds, 2.5 * static_cast<double>(station.pages));
        pages += station.pages;
    }
    const std::vector<RoomRow> all = Rows(m_db);
    ASSERT_EQ(static_cast<int64_t>(all.size()), pages);
    EXPECT_EQ(pages, kStarts);
    for (size_t i = 1; i < all.size(); ++i)
        ASSERT_LT(all[i - 1].page.id, all[i].page.id);
    EXPECT_EQ(all[4].station, "south");
    EXPECT_EQ(all[4].page.pageName, "shirt.plt 5");
    EXPECT_EQ(all[4].page.estimatedSeconds, 2.0);

    struct Case {
        const char* name;
        RoomRecordFilter filter;
        size_t rows;
    };
    RoomRecordFilter station;
    station.station = "east";
    RoomRecordFilter pattern;
    pattern.record.file = "%_"; // plain text, not a pattern
    RoomRecordFilter failed;
    failed.record.outcome = RecordOutcome::Failed;
    RoomRecordFilter window;
    window.record.fromMs = 1'000'000 + 100 * 1000;
    window.record.toMs = 1'000'000 + 200 * 1000;
    RoomRecordFilter newest;
    newest.record.limit = 1001;
    newest.record.newestFirst = true;
    const Case cases[] = {
        {"one station", station, static_cast<size_t>(pagesOf["east"])},
        {"file text", pattern, 358},
        {"failed", failed, 250},
        {"a time window", window, 100},
        {"the newest 1001", newest, 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<RoomRow> rows = Rows(m_db, c.filter);
        EXPECT_EQ(rows.size(), c.rows);
        std::vector<StationTotals> some;
        ASSERT_TRUE(RoomTotalsByStation(m_db, c.filter, some).ok());
    }
    EXPECT_EQ(Rows(m_db, newest).front().page.id, all.back().page.id);
}

// The room's totals by day are the local record's for the same starts, in a zone three quarters
// of an hour off the hour.
TEST_F(RoomRecordTest, DayTotalsAreTheLocalRecordsOwn)
{
    const char* zone = std::getenv("TZ");
    const std::string before = zone ? zone : "";
    setenv("TZ", "Asia/Kathmandu", 1);
    tzset();
    TempDir folder;
    ProductionRecord local;
    ASSERT_TRUE(local.Open((folder.Path() / "vantrel.db").string(), ProductionRecord::Mode::ReadWrite).ok());
    constexpr int64_t kStart = 1'767'225'600'000; // 2026-01-01T00:00Z
    for (int i = 0; i < 300; ++i) {
        PageRecord page = Start("day.plt", 1, kStart + i * 17 * 60 * 1000, i % 9 ? RecordOutcome::Done : RecordOutcome::Refused,
                                0.125 * (i % 3));
        PageRecord copy = page;
        ASSERT_TRUE(local.Add(copy).ok());
        ASSERT_TRUE(AddRoomRow(m_db, "north", page).ok());
    }
    std::vector<DayTotals> expected;
    std::vector<DayTotals> days;
    ASSERT_TRUE(local.Totals({}, expected).ok());
    ASSERT_TRUE(RoomTotalsByDay(m_db, {}, days).ok());
    if (before.empty())
        unsetenv("TZ");
    else
        setenv("TZ", before.c_str(), 1);
    tzset();
    ASSERT_EQ(days.size(), expected.size());
    EXPECT_EQ(days.size(), 4u);
    for (size_t i = 0; i < days.size(); ++i) {
        SCOPED_TRACE(expected[i].day);
        EXPECT_EQ(days[i].day, expected[i].day);
        EXPECT_EQ(days[i].pages, expected[i].pages);
        EXPECT_EQ(days[i].byOutcome, expected[i].byOutcome);
        for (size_t tool = 0; tool < kToolCount; ++tool)
            EXPECT_DOUBLE_EQ(days[i].metres[tool], expected[i].metres[tool]);
        EXPECT_DOUBLE_EQ(days[i].seconds, expected[i].seconds);
    }
}

// Starts a station kept while the room was away are handed over once, however often they are
// handed over, and alongside those the room had already.
TEST_F(RoomRecordTest, AStartHandedOverAgainIsCountedOnce)
{
    std::vector<PageRecord> kept;
    for (int i = 0; i < 6; ++i)
        kept.push_back(Start("kept.plt", i + 1, 5000 + i, RecordOutcome::Done, 1.0));
    PageRecord sentBefore = kept[0];
    bool added = false;
    ASSERT_TRUE(AddRoomRow(m_db, "west", sentBefore, &added).ok());
    EXPECT_TRUE(added);
    size_t count = 0;
    ASSERT_TRUE(HandOverRows(m_db, "west", kept, count).ok());
    EXPECT_EQ(count, 5u);
    ASSERT_TRUE(HandOverRows(m_db, "west", kept, count).ok());
    EXPECT_EQ(count, 0u);
    PageRecord again = kept[0];
    ASSERT_TRUE(AddRoomRow(m_db, "west", again, &added).ok());
    EXPECT_FALSE(added);
    EXPECT_EQ(again.id, sentBefore.id);
    // The same start of another station is another start.
    ASSERT_TRUE(HandOverRows(m_db, "east", kept, count).ok());
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(Rows(m_db).size(), 12u);
}

// Names with quotes and SQL in them, text that is not UTF-8 or holds NUL, and text as long as the
// room takes are stored as values and read back; longer ones are refused with a clear message.
TEST_F(RoomRecordTest, HostileValuesAreStoredAsValues)
{
    const std::string station = "O'Brien\"; DROP TABLE vantrel_room.record; --";
    PageRecord page = Start("it's \\ $1 \"quoted\".plt", 1, 10, RecordOutcome::Cancelled, 1.0);
    page.pageName = std::string("nul\0inside", 10);
    page.text = "\xb4\xf2\xd3\xa1"; // GBK, not UTF-8
    page.link = std::string(kRoomMaxText, 'x');
    page.metres[3] = std::nan("");
    ASSERT_TRUE(AddRoomRow(m_db, station, page).ok());
    RoomStation joined(m_db, Station(station));
    ASSERT_TRUE(joined.Join().ok());
    const std::vector<RoomRow> rows = Rows(m_db);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].station, station);
    EXPECT_EQ(rows[0].page.file, page.file);
    EXPECT_EQ(rows[0].page.pageName, "nul\xEF\xBF\xBDinside");
    EXPECT_EQ(rows[0].page.text, "\xe6\x89\x93\xe5\x8d\xb0");
    EXPECT_EQ(rows[0].page.link.size(), kRoomMaxText);
    EXPECT_EQ(rows[0].page.metres[3], 0.0);
    RoomStatus status;
    ASSERT_TRUE(ReadRoomStatus(m_db, status).ok());
    ASSERT_EQ(status.stations.size(), 1u);
    EXPECT_EQ(status.stations[0].name, station);

    PageRecord tooLong = page;
    tooLong.text = std::string(kRoomMaxText + 1, 'y');
    const Result refused = AddRoomRow(m_db, "west", tooLong);
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(refused.message.find("longer than the room takes"), std::string::npos);
    RoomStation unnamed(m_db, Station(""));
    EXPECT_FALSE(unnamed.Join().ok());
}

// Rows a damaged database or another program left: out-of-range values are read within their
// fields or refused, never trusted; a damaged page is ended as failed and the next one is claimed.
TEST_F(RoomRecordTest, DamagedRowsAreReadSafely)
{
    PageRecord page = Start("ok.plt", 1, 10, RecordOutcome::Done, 1.0);
    ASSERT_TRUE(AddRoomRow(m_db, "north", page).ok());
    ASSERT_EQ(Admin("ALTER TABLE vantrel_room.record ALTER page_index TYPE bigint;"
                    "UPDATE vantrel_room.record SET page_index = 1099511627776, result = 'exploded',"
                    " pen_m = 'NaN', estimated_s = '-Infinity', text = repeat('z', 2000000)"),
              "");
    const std::vector<RoomRow> rows = Rows(m_db);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].page.pageIndex, INT_MAX);
    EXPECT_EQ(rows[0].page.outcome, RecordOutcome::Failed);
    EXPECT_EQ(rows[0].page.metres[0], 0.0);
    EXPECT_EQ(rows[0].page.estimatedSeconds, 0.0);
    EXPECT_EQ(rows[0].page.text, "");

    const int64_t fileId = AddFile("damaged.plt", 6);
    ASSERT_EQ(Admin("ALTER TABLE vantrel_room.pages DROP CONSTRAINT pages_width_check,"
                    " DROP CONSTRAINT pages_tools_check, DROP CONSTRAINT pages_copies_check,"
                    " DROP CONSTRAINT pages_stop_record_check, DROP CONSTRAINT pages_page_index_check;"
                    "UPDATE vantrel_room.pages SET width = -1 WHERE page_index = 1;"
                    "UPDATE vantrel_room.pages SET copies = 0, copies_left = 0 WHERE page_index = 2;"
                    "UPDATE vantrel_room.pages SET stop_record = -5, interrupted = true WHERE page_index = 3;"
                    "UPDATE vantrel_room.pages SET stop_record = 1, stop_more = ('{\"a\": \"' || repeat('m', 2000000)"
                    " || '\"}')::jsonb WHERE page_index = 4;"
                    "UPDATE vantrel_room.pages SET page_index = 0 WHERE page_index = 5"),
              "");
    RoomStation station(m_db, Station("north"));
    ASSERT_TRUE(station.Join().ok());
    std::optional<RoomClaim> claim;
    ASSERT_TRUE(station.Claim(claim).ok());
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim->fileId, fileId);
    EXPECT_EQ(claim->pageIndex, 6);
    // A width of -1 fits every table: it was offered, found damaged and ended.
    EXPECT_EQ(AdminValue("SELECT string_agg(page_index::text, ',' ORDER BY page_index) FROM vantrel_room.pages"
                         " WHERE state = 'failed' AND end_text LIKE '%damaged%'"),
              "0,1,2,3,4");

    ASSERT_EQ(Admin("ALTER TABLE vantrel_room.stations DROP CONSTRAINT stations_table_width_check;"
                    "UPDATE vantrel_room.stations SET table_width = -40"),
              "");
    RoomStatus status;
    const Result read = ReadRoomStatus(m_db, status);
    EXPECT_FALSE(read.ok());
    EXPECT_NE(read.message.find("damaged station row"), std::string::npos);
}

// A file goes in whole, once; when all its pages have ended, wherever they were cut, its result
// file holds each page's last start.
TEST_F(RoomRecordTest, AFileWhosePagesEndedGetsItsResultFile)
{
    TempDir drops;
    m_origin = drops.Path().string();
    const std::vector<RoomPageIn> pages = {{1, "p1", "g1", 100, 100, 0, 1}, {2, "p2", "g2", 100, 100, 0, 1}};
    int64_t fileId = 0;
    bool added = false;
    ASSERT_TRUE(AddRoomFile(m_db, {"drop-1", "shirt.plt", m_origin, "PU;PD100,100;"}, pages, 7, fileId, added).ok());
    ASSERT_TRUE(added);
    int64_t again = 0;
    ASSERT_TRUE(AddRoomFile(m_db, {"drop-1", "shirt.plt", m_origin, "PU;PD100,100;"}, pages, 8, again, added).ok());
    EXPECT_FALSE(added);
    EXPECT_EQ(again, fileId);
    AddFile("elsewhere.plt", 1); // from another origin, never listed here
    m_origin = "/drops/south";
    AddFile("south.plt", 1);

    for (const auto& [name, bad] : std::vector<std::pair<const char*, std::vector<RoomPageIn>>>{
             {"no pages", {}},
             {"a page 0", {{0, "p", "g", 1, 1, 0, 1}}},
             {"a page twice", {{1, "p", "g", 1, 1, 0, 1}, {1, "q", "g", 1, 1, 0, 1}}},
             {"no copies", {{1, "p", "g", 1, 1, 0, 0}}},
         }) {
        SCOPED_TRACE(name);
        int64_t none = 0;
        EXPECT_FALSE(AddRoomFile(m_db, {std::string("bad ") + name, "bad.plt", "/x", ""}, bad, 1, none, added).ok());
    }

    std::vector<EndedRoomFile> ended;
    ASSERT_TRUE(EndedRoomFiles(m_db, drops.Path().string(), ended).ok());
    EXPECT_TRUE(ended.empty());
    // Page 1 is cut at one station; page 2 is cancelled at another and cut again at the first. The
    // last start of each page goes into the result.
    RoomStation north(m_db, Station("north", 100, 100));
    RoomStation south(m_db, Station("south", 100, 100));
    ASSERT_TRUE(north.Join().ok());
    ASSERT_TRUE(south.Join().ok());
    int64_t now = 1'000'000;
    for (RoomStation* station : {&north, &south, &north}) {
        std::optional<RoomClaim> claim;
        ASSERT_TRUE(station->Claim(claim).ok());
        ASSERT_TRUE(claim);
        ASSERT_EQ(claim->fileId, fileId);
        PageRecord start = Start(claim->fileName, claim->pageIndex, now += 1000,
                                 station == &south ? RecordOutcome::Cancelled : RecordOutcome::Done, 1.0);
        start.source = claim->source;
        ASSERT_TRUE(AddRoomRow(m_db, station->Info().name, start).ok());
        ASSERT_TRUE((station == &south ? station->Interrupt(*claim, std::nullopt) : station->Done(*claim)).ok());
    }
    ASSERT_TRUE(EndedRoomFiles(m_db, drops.Path().string(), ended).ok());
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].target.fileName, "shirt.plt");
    EXPECT_EQ(ended[0].target.fileHash, "6f6821266594233a48ccedd57c0d5c1fc79572711f016d23629c259e88524c61"); // sha256sum of the bytes
    ASSERT_TRUE(WriteRoomResult(m_db, ended[0], now).ok());
    const std::string result = ReadText((drops.Path() / "results" / "shirt.plt.result.json").string());
    EXPECT_NE(result.find("\"allDone\":true"), std::string::npos) << result;
    EXPECT_NE(result.find("\"page\":1"), std::string::npos);
    EXPECT_NE(result.find("\"page\":2"), std::string::npos);
    EXPECT_EQ(result.find("cancelled"), std::string::npos); // page 1's start at south was not its last
    ASSERT_TRUE(EndedRoomFiles(m_db, drops.Path().string(), ended).ok());
    EXPECT_TRUE(ended.empty());
}

} // namespace vantrel::test
