// A station's feed of its page queue from the room, driven as the queue drives it, against the
// real server: one page at a time, the row before the end, the ends and their copies, a room that
// goes away and comes back, a page the station refuses, the station stopping mid-page.
#include "RoomFixtures.h"

#include "job/QueueFile.h"
#include "link/LinkState.h"
#include "record/ProductionRecord.h"
#include "record/Recorder.h"
#include "room/RoomFeed.h"
#include "room/RoomRecord.h"
#include "room/RoomRows.h"
#include "room/RoomStatus.h"
#include "settings/SetDisp.h"

#include <mutex>

using namespace vantrel;
using namespace vantrel::test;
using namespace std::chrono_literals;

namespace {

// A page stopped on the move into point record `move`, a fifth of the way, having cut 2 m.
StopPoint StoppedAt(uint32_t move)
{
    return {.place = {move, {120, 40}},
            .points = 300,
            .digest = 0xfeedULL,
            .start = {8, 9},
            .startedMs = 1000,
            .continuesMs = 0,
            .permille = 200,
            .carried = {0.0, 0.0, 80000.0, 1200.0}};
}

// A page the station can cut: one pen line.
std::string LineGeometry(int32_t length)
{
    COnePage page;
    CCurve& curve = page.m_Curves.emplace_back();
    curve.m_nKind = kKindPen;
    curve.m_pPoints = {{0, 0}, {length, 0}};
    page.CalcBoundingBox();
    return PageGeometry(page);
}

class RoomFeedTest : public RoomTest {
protected:
    void SetUp() override
    {
        RoomTest::SetUp();
        MachinePara para;
        para.tableLengthX = 1000; // mm: 40,000 plotter units
        para.tableLengthY = 1000;
        m_state.MachineParaCopy.Set(para);
        m_state.ParaLoaded = true;
    }

    // A file of pages, each a line of the given length with `copies` copies.
    int64_t AddLines(const std::string& name, const std::vector<int32_t>& lengths, int copies = 1)
    {
        std::vector<RoomPageIn> pages;
        for (size_t i = 0; i < lengths.size(); ++i)
            pages.push_back({static_cast<int>(i + 1), name + " " + std::to_string(i + 1), LineGeometry(lengths[i]),
                             lengths[i], 0, ToolBit(Tool::Pen), copies});
        int64_t fileId = 0;
        bool added = false;
        EXPECT_TRUE(AddRoomFile(m_db, {name, name, m_origin, "bytes of " + name}, pages, 1, fileId, added).ok());
        return fileId;
    }

    std::unique_ptr<RoomFeed> Feed(const std::string& station = "north")
    {
        return std::make_unique<RoomFeed>(m_state, m_display,
                                          RoomFeedOptions{.conninfo = m_conninfo,
                                                          .station = station,
                                                          .record = &m_recorder,
                                                          .link = [] { return std::string("10.0.0.7:5737"); },
                                                          .stopPoint = [this] { return Stop(); },
                                                          .notice =
                                                              [this](const std::string& text) {
                                                                  std::lock_guard lock(m_mutex);
                                                                  m_notices.push_back(text);
                                                              },
                                                          .retry = 20ms});
    }

    // The page the feed hands once the room has answered, as the queue asks for it at each look.
    std::optional<COnePage> Take(RoomFeed& feed, StartRequest request = StartRequest::Automatic)
    {
        std::optional<COnePage> page;
        WaitFor([&] { return (page = feed.Next(request)).has_value(); });
        return page;
    }

    // The end as the queue tells it; one unfinished says where it stopped.
    static void End(RoomFeed& feed, const COnePage& page, PageOutcome outcome, int code = 0, std::string text = {},
                    const StopPoint* stop = nullptr)
    {
        const PageResult result{outcome, code, std::move(text)};
        const auto now = std::chrono::system_clock::now();
        feed.Ended({.page = page,
                    .points = {},
                    .result = result,
                    .started = now - 2s,
                    .ended = now,
                    .estimatedSeconds = std::nullopt,
                    .carried = {},
                    .stop = stop,
                    .continuesMs = 0});
    }

    std::vector<RoomRow> RoomRows()
    {
        std::vector<RoomRow> rows;
        EXPECT_TRUE(QueryRoomRecord(m_db, {}, [&](const RoomRow& row) {
                        rows.push_back(row);
                        return true;
                    }).ok());
        return rows;
    }

    std::vector<PageRecord> LocalRows()
    {
        m_recorder.Flush();
        ProductionRecord local;
        std::vector<PageRecord> rows;
        if (local.Open(m_recorder.Path(), ProductionRecord::Mode::ReadOnly).ok()) {
            EXPECT_TRUE(local.Query({}, [&](const PageRecord& row) {
                            rows.push_back(row);
                            return true;
                        }).ok());
        }
        return rows;
    }

    std::string PageValue(int64_t fileId, int index, const std::string& column)
    {
        return AdminValue("SELECT " + column + " FROM vantrel_room.pages WHERE file_id = " + std::to_string(fileId) +
                          " AND page_index = " + std::to_string(index));
    }

    bool Told(std::string_view text)
    {
        std::lock_guard lock(m_mutex);
        return std::any_of(m_notices.begin(), m_notices.end(),
                           [&](const std::string& notice) { return notice.find(text) != std::string::npos; });
    }

    std::optional<StopPoint> Stop()
    {
        std::lock_guard lock(m_mutex);
        return m_stop;
    }
    void SetStop(const StopPoint& stop)
    {
        std::lock_guard lock(m_mutex);
        m_stop = stop;
    }

    TempDir m_dir;
    LinkState m_state;
    CSetDisp m_display;
    Recorder m_recorder{{.path = (m_dir.Path() / "station.db").string()}};
    std::mutex m_mutex;
    std::vector<std::string> m_notices;
    std::optional<StopPoint> m_stop;
};

} // namespace

// The station holds one page at a time; its row reaches both records before the page's end; each
// copy is a claim of its own, the next asked for as soon as the last was done in automatic work.
TEST_F(RoomFeedTest, OnePageAtATimeRowBeforeTheEndCopiesOneByOne)
{
    const int64_t file = AddLines("a.plt", {4000, 8000}, 2);
    auto feed = Feed();
    std::optional<COnePage> page = Take(*feed);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->m_strName, "a.plt 1");
    EXPECT_EQ(page->m_nCopies, 2);
    EXPECT_EQ(page->m_source.dropName, "a.plt");
    ASSERT_EQ(page->m_Curves.size(), 1u);
    EXPECT_EQ(page->m_Curves[0].m_pPoints.back().x, 4000);
    EXPECT_EQ(page->m_queue.mark.outcome, PageOutcome::None);
    EXPECT_FALSE(feed->Next(StartRequest::Automatic)) << "a station holds one page";
    feed->Started(*page);
    feed->Flush();
    EXPECT_EQ(PageValue(file, 1, "state"), "cutting");
    EXPECT_EQ(PageValue(file, 2, "state"), "queued");

    End(*feed, *page, PageOutcome::Done, mstate::Finished);
    std::optional<COnePage> second = Take(*feed);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->m_strName, "a.plt 1") << "its second copy";
    EXPECT_EQ(second->m_nCopies, 1);
    const std::vector<RoomRow> rows = RoomRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].station, "north");
    EXPECT_EQ(rows[0].page.source, RoomSourceOf(file));
    EXPECT_EQ(rows[0].page.copiesLeft, 1);
    EXPECT_EQ(rows[0].page.link, "10.0.0.7:5737");
    const std::vector<PageRecord> local = LocalRows();
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(RoomRowKey("north", local[0]), RoomRowKey("north", rows[0].page));

    feed->Started(*second);
    End(*feed, *second, PageOutcome::Done, mstate::Finished);
    feed->Flush();
    EXPECT_EQ(PageValue(file, 1, "state"), "done");
    EXPECT_EQ(AdminValue("SELECT count(*) FROM vantrel_room.record"), "2");
}

// How each end reaches the room: a transfer that broke goes back interrupted with its stop point, a
// machine's own failure fails the page, a cancel cancels it, and an operator who removes the page
// before its start gives it back as it was.
TEST_F(RoomFeedTest, EachEndReachesTheRoomAsItsState)
{
    struct Case {
        std::string name;
        std::function<void(RoomFeed&, const COnePage&)> end;
        std::string state;
        std::string stop;
    };
    const StopPoint stop = StoppedAt(42);
    const std::vector<Case> cases = {
        {"transfer broke",
         [&](RoomFeed& feed, const COnePage& page) {
             End(feed, page, PageOutcome::Failed, kPageTransferFailed, "-2", &stop);
         },
         "interrupted", "42"},
        {"memory error",
         [](RoomFeed& feed, const COnePage& page) { End(feed, page, PageOutcome::Failed, mstate::MemoryError, "mem"); },
         "failed", ""},
        {"cancelled", [](RoomFeed& feed, const COnePage& page) { End(feed, page, PageOutcome::Cancelled, 5, "c"); },
         "cancelled", ""},
        {"machine restarted",
         [&](RoomFeed& feed, const COnePage& page) { End(feed, page, PageOutcome::Interrupted, 1, "r", &stop); },
         "interrupted", "42"},
    };
    auto feed = Feed();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t file = AddLines(c.name, {1000});
        std::optional<COnePage> page = Take(*feed);
        ASSERT_TRUE(page);
        ASSERT_EQ(page->m_strName, c.name + " 1");
        feed->Started(*page);
        c.end(*feed, *page);
        feed->Flush();
        EXPECT_EQ(PageValue(file, 1, "state"), c.state);
        EXPECT_EQ(PageValue(file, 1, "stop_record"), c.stop);
        if (c.state == "interrupted") { // the next claim finds it again, for the operator to confirm
            EXPECT_EQ(Take(*feed)->m_queue.mark.outcome, PageOutcome::Interrupted);
            feed->Removed();
            feed->Flush();
        }
        ASSERT_EQ(Admin("UPDATE vantrel_room.pages SET state = 'done'"), "");
    }
    const int64_t file = AddLines("removed", {1000});
    std::optional<COnePage> page = Take(*feed);
    ASSERT_TRUE(page);
    feed->Removed();
    feed->Flush();
    EXPECT_EQ(PageValue(file, 1, "state"), "queued");
    EXPECT_EQ(RoomRows().size(), cases.size());
}

// A page the station's own check refuses goes back for the others, and this station is offered
// the next page instead.
TEST_F(RoomFeedTest, RefusedPageIsLeftToTheOthers)
{
    const int64_t file = AddLines("b.plt", {30000, 2000});
    auto feed = Feed();
    std::optional<COnePage> first = Take(*feed);
    ASSERT_TRUE(first);
    End(*feed, *first, PageOutcome::Refused, 0, "OutofSize X");
    std::optional<COnePage> next = Take(*feed, StartRequest::Automatic);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->m_strName, "b.plt 2");
    EXPECT_EQ(PageValue(file, 1, "state"), "queued");
    RoomStation other(m_db, Station("south", 40000, 40000));
    ASSERT_TRUE(other.Join().ok());
    std::optional<RoomClaim> taken;
    ASSERT_TRUE(other.Claim(taken).ok());
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->pageIndex, 1);
}

// The station goes on while the room is away: the page's end waits, in order behind its row, and
// both reach the room once it is back, each once; the operator is told when it goes and comes.
TEST_F(RoomFeedTest, RoomAwayHoldsTheEndUntilItIsBack)
{
    const int64_t file = AddLines("c.plt", {1000, 1000});
    auto feed = Feed();
    std::optional<COnePage> page = Take(*feed);
    ASSERT_TRUE(page);
    feed->Started(*page);
    feed->Flush();
    TheServer().Stop();
    End(*feed, *page, PageOutcome::Done, mstate::Finished);
    EXPECT_TRUE(WaitFor([&] { return Told("the station goes on with the page it holds"); }));
    EXPECT_FALSE(feed->Next(StartRequest::Automatic)) << "nothing is claimed meanwhile";
    EXPECT_EQ(LocalRows().size(), 1u);
    ASSERT_TRUE(TheServer().Start()) << TheServer().Error();
    std::optional<COnePage> next = Take(*feed);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->m_strName, "c.plt 2");
    EXPECT_TRUE(Told("the room is reached again"));
    EXPECT_EQ(PageValue(file, 1, "state"), "done");
    ASSERT_TRUE(m_db.Open(m_conninfo).ok()); // the test's own connection broke with the server
    EXPECT_EQ(RoomRows().size(), 1u);
}

// Stopped while its page is cut, the station gives it back interrupted where it stopped and leaves;
// at its next start it hands over what its own record holds from the newest row the room has of it
// on, and the room keeps each row once.
TEST_F(RoomFeedTest, StoppedMidPageGivesItBackAndHandsOverAtTheNextStart)
{
    const int64_t file = AddLines("d.plt", {1000, 1000});
    {
        auto feed = Feed();
        std::optional<COnePage> page = Take(*feed);
        ASSERT_TRUE(page);
        End(*feed, *page, PageOutcome::Done, mstate::Finished);
        page = Take(*feed);
        ASSERT_TRUE(page);
        feed->Started(*page);
        SetStop(StoppedAt(17));
    }
    EXPECT_EQ(PageValue(file, 2, "state"), "interrupted");
    EXPECT_EQ(PageValue(file, 2, "stop_record"), "17");
    EXPECT_EQ(PageValue(file, 2, "stop_more->>'digest'"), "000000000000feed") << "kept for a resume";
    RoomStatus status;
    ASSERT_TRUE(ReadRoomStatus(m_db, status).ok());
    ASSERT_EQ(status.stations.size(), 1u);
    EXPECT_EQ(status.stations[0].state, StationState::Left);

    const std::vector<RoomRow> before = RoomRows();
    ASSERT_EQ(before.size(), 2u) << "the page done, and the start the station stopped in";
    EXPECT_EQ(before[1].page.outcome, RecordOutcome::Failed);
    EXPECT_EQ(before[1].page.pageIndex, 2);
    EXPECT_EQ(before[1].page.stopRecord, 17);
    EXPECT_EQ(before[1].page.metres[static_cast<size_t>(Tool::FullCut)], 2.0);
    PageRecord kept = before[1].page; // cut after it while the room was away
    kept.startedMs += 1000;
    kept.endedMs += 1000;
    kept.outcome = RecordOutcome::Done;
    PageRecord own = kept; // started before the newest the room has: the room had it, or never will
    own.startedMs = before[0].page.startedMs - 60000;
    own.file = "older.plt";
    for (const PageRecord& row : {own, kept})
        m_recorder.Record(row);
    m_recorder.Flush();
    auto feed = Feed();
    ASSERT_TRUE(Take(*feed));
    const std::vector<RoomRow> after = RoomRows();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(RoomRowKey("north", after[2].page), RoomRowKey("north", kept));
}

// Readers (status, log) neither make a room nor write one: an empty database is refused as it is,
// and a room opened to read takes no write.
TEST_F(RoomTest, ReaderOpensReadOnly)
{
    const PostgresServer::Database empty = TheServer().NewRoomDatabase();
    RoomDatabase reader;
    const Result refused = reader.Open(empty.conninfo, RoomAccess::ReadOnly);
    EXPECT_EQ(refused.code, kRoomRefused);
    EXPECT_NE(refused.message.find("no room in this database yet"), std::string::npos) << refused.message;
    EXPECT_EQ(TheServer().AdminValue(empty.name, "SELECT count(*) FROM pg_namespace WHERE nspname = 'vantrel_room'"),
              "0");

    ASSERT_TRUE(reader.Open(m_conninfo, RoomAccess::ReadOnly).ok());
    RoomStatus status;
    EXPECT_TRUE(ReadRoomStatus(reader, status).ok());
    RoomStation station(reader, Station("reader"));
    EXPECT_FALSE(station.Join().ok());
    EXPECT_EQ(AdminValue("SELECT count(*) FROM vantrel_room.stations"), "0");
}

// A room's file read back for cutting again is the file as it was added; damaged bytes are refused.
TEST_F(RoomTest, FileReadsBackAsAdded)
{
    const int64_t id = AddFile("e.plt", 1);
    RoomFileOut file;
    ASSERT_TRUE(ReadRoomFile(m_db, id, file).ok());
    EXPECT_EQ(file.name, "e.plt");
    EXPECT_EQ(file.bytes, "bytes of e.plt");
    EXPECT_EQ(file.origin, m_origin);
    EXPECT_FALSE(ReadRoomFile(m_db, id + 1, file).ok());
    ASSERT_EQ(Admin("UPDATE vantrel_room.files SET bytes = 'other'::bytea"), "");
    EXPECT_FALSE(ReadRoomFile(m_db, id, file).ok());

    for (const auto& [source, fileId] : std::vector<std::pair<std::string, std::optional<int64_t>>>{
             {RoomSourceOf(id), id}, {"room:", {}}, {"room:-3", {}}, {"room:0", {}}, {"room:12x", {}},
             {"/data/a.plt\n" + std::string(64, 'a'), {}}, {"room:99999999999999999999", {}}}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(RoomFileOfSource(source), fileId);
    }
}
