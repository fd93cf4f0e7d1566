// Stations claiming pages: one page each at a time, never one page twice, only pages that fit, and
// a page back in the room when its station stops renewing its lease or the server restarts.
#include "RoomFixtures.h"

#include "room/RoomHeartbeat.h"
#include "room/RoomStatus.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>

namespace vantrel::test {

namespace {

using namespace std::chrono_literals;

int64_t CountOf(const RoomStatus& status, PageState state)
{
    return status.pages[static_cast<size_t>(state)];
}

// A station cutting whatever the room gives it until nothing is left, as a station's loop does:
// claim, start, done. A call that finds the server away is made again once it is back.
struct Worker {
    std::string conninfo;
    StationInfo info;
    std::vector<int64_t> cut;    // the page of every copy carried out
    int unreachable = 0;         // calls that found the server away
    std::string error;

    template <typename Call>
    bool Retry(Call call)
    {
        for (;;) {
            const Result status = call();
            if (status.ok())
                return true;
            if (status.code != kRoomUnreachable) {
                error = status.message;
                return false;
            }
            ++unreachable;
            std::this_thread::sleep_for(10ms);
        }
    }

    void Run()
    {
        RoomDatabase db;
        if (!Retry([&] { return db.Open(conninfo); }))
            return;
        RoomStation station(db, info);
        if (!Retry([&] { return station.Join(); }))
            return;
        for (;;) {
            std::optional<RoomClaim> claim;
            if (!Retry([&] { return station.Claim(claim); }) || !claim)
                return;
            if (!Retry([&] { return station.StartCutting(*claim); }) || !Retry([&] { return station.Done(*claim); }))
                return;
            cut.push_back(claim->pageId);
        }
    }
};

} // namespace

using RoomClaimTest = RoomTest;

TEST_F(RoomClaimTest, FourStationsCutEveryCopyExactlyOnce)
{
    constexpr int kFiles = 10;
    constexpr int kPagesPerFile = 100;
    for (int file = 0; file < kFiles; ++file)
        AddFile("file" + std::to_string(file) + ".plt", kPagesPerFile);
    AddFile("three copies.plt", 5, 1000, 1000, ToolBit(Tool::FullCut), 3);
    std::vector<Worker> workers(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < workers.size(); ++i) {
        workers[i].conninfo = m_conninfo;
        workers[i].info = Station("station " + std::to_string(i));
        threads.emplace_back([&worker = workers[i]] { worker.Run(); });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::map<int64_t, int> copies;
    for (const Worker& worker : workers) {
        EXPECT_EQ(worker.error, "");
        EXPECT_GT(worker.cut.size(), 0u); // nobody stood idle while others took everything
        for (const int64_t page : worker.cut)
            ++copies[page];
    }
    ASSERT_EQ(copies.size(), size_t{kFiles * kPagesPerFile + 5});
    for (const auto& [page, count] : copies)
        EXPECT_EQ(count, page > kFiles * kPagesPerFile ? 3 : 1) << "page " << page;
    RoomStatus status;
    ASSERT_TRUE(ReadRoomStatus(m_db, status).ok());
    EXPECT_EQ(CountOf(status, PageState::Done), kFiles * kPagesPerFile + 5);
}

// Pages are offered only to stations whose table and tools take them, in room order otherwise.
TEST_F(RoomClaimTest, APageThatDoesNotFitIsNeverClaimed)
{
    const std::vector<RoomPageIn> pages = {
        {1, "wide", "g", 12000, 500, ToolBit(Tool::FullCut), 1},
        {2, "half cut", "g", 8000, 8000, ToolBit(Tool::HalfCut), 1},
        {3, "exactly the table", "g", 10000, 10000, ToolBit(Tool::FullCut) | ToolBit(Tool::Pen), 1},
        {4, "tall", "g", 100, 10001, 0, 1},
    };
    int64_t fileId = 0;
    bool added = false;
    ASSERT_TRUE(AddRoomFile(m_db, {"k", "mixed.plt", m_origin, "bytes"}, pages, 1, fileId, added).ok());
    struct Case {
        StationInfo info;
        std::vector<std::string> gets; // page names, in the order claimed
    };
    const Case cases[] = {
        {Station("pen only", 20000, 20000, kRoomLease, ToolBit(Tool::Pen)), {"tall"}},
        {Station("no half cut", 10000, 10000, kRoomLease, ToolBit(Tool::Pen) | ToolBit(Tool::FullCut)),
         {"exactly the table"}},
        {Station("small", 9000, 9000), {"half cut"}},
        {Station("large", 20000, 20000), {"wide"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info.name);
        RoomStation station(m_db, c.info);
        ASSERT_TRUE(station.Join().ok());
        std::vector<std::string> got;
        for (;;) {
            std::optional<RoomClaim> claim;
            ASSERT_TRUE(station.Claim(claim).ok());
            if (!claim)
                break;
            got.push_back(claim->pageName);
            EXPECT_EQ(claim->geometry, "g");
            ASSERT_TRUE(station.Done(*claim).ok());
        }
        EXPECT_EQ(got, c.gets);
    }
}

// A station that stops renewing (killed, cut off) loses its page within its lease; the next
// station gets it as interrupted, with the point it stopped at; the first can no longer end it.
TEST_F(RoomClaimTest, AStationThatStopsRenewingLosesItsPageWithItsStopPoint)
{
    AddFile("one.plt", 1);
    RoomStation first(m_db, Station("first", 10000, 10000, 1000ms));
    ASSERT_TRUE(first.Join().ok());
    std::optional<RoomClaim> held;
    ASSERT_TRUE(first.Claim(held).ok());
    ASSERT_TRUE(held);
    ASSERT_TRUE(first.StartCutting(*held).ok());
    EXPECT_FALSE(held->interrupted);

    RoomDatabase otherDb;
    ASSERT_TRUE(otherDb.Open(m_conninfo).ok());
    RoomStation second(otherDb, Station("second"));
    ASSERT_TRUE(second.Join().ok());
    const RoomStopPoint stop{4711, HeadPosition{1200, -35}, R"({"pass": 2})"};
    {
        std::atomic<int> lost{0};
        RoomHeartbeat heartbeat(first, {.conninfo = m_conninfo, .leaseLost = [&](int64_t) { ++lost; }});
        heartbeat.Hold(*held);
        // Renewed for longer than one lease: the page is still the first station's.
        ASSERT_TRUE(WaitFor([&] { return heartbeat.Renewals() >= 4; }));
        std::optional<RoomClaim> none;
        ASSERT_TRUE(second.Claim(none).ok());
        EXPECT_FALSE(none);
        RoomStatus status;
        ASSERT_TRUE(ReadRoomStatus(m_db, status).ok());
        ASSERT_EQ(status.stations.size(), 2u);
        EXPECT_EQ(status.stations[0].state, StationState::Cutting);
        EXPECT_EQ(status.stations[0].pageId, held->pageId);
        EXPECT_FALSE(status.stations[0].away);
        heartbeat.Progress(stop);
        const uint64_t renewed = heartbeat.Renewals();
        ASSERT_TRUE(WaitFor([&] { return heartbeat.Renewals() > renewed; }));
        EXPECT_EQ(lost, 0);
    } // the station stops renewing

    std::optional<RoomClaim> taken;
    ASSERT_TRUE(WaitFor([&] { return second.Claim(taken).ok() && taken; }));
    EXPECT_EQ(taken->pageId, held->pageId);
    EXPECT_NE(taken->claimId, held->claimId);
    EXPECT_TRUE(taken->interrupted);
    EXPECT_EQ(taken->stop, stop);
    RoomStatus status;
    EXPECT_TRUE(WaitFor([&] { return ReadRoomStatus(m_db, status).ok() && status.stations[0].away; }));
    {
        std::atomic<int64_t> lostPage{0};
        RoomHeartbeat late(first, {.conninfo = m_conninfo, .leaseLost = [&](int64_t page) { lostPage = page; }});
        late.Hold(*held);
        EXPECT_TRUE(WaitFor([&] { return lostPage == held->pageId; }));
    }

    for (const auto& [name, call] : std::vector<std::pair<const char*, std::function<Result()>>>{
             {"done", [&] { return first.Done(*held); }},
             {"failed", [&] { return first.Failed(*held, "late"); }},
             {"renew", [&] { return first.Renew(*held); }},
             {"interrupt", [&] { return first.Interrupt(*held, stop); }},
             {"release", [&] { return first.Release(*held); }},
         }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call().code, kRoomLeaseLost);
    }
    ASSERT_TRUE(second.Done(*taken).ok());
    ASSERT_TRUE(ReadRoomStatus(m_db, status).ok());
    EXPECT_EQ(CountOf(status, PageState::Done), 1);
}

// Each way a claim ends, and the same call made again after its answer was lost.
TEST_F(RoomClaimTest, EachEndOfAClaimLeavesThePageWhereItBelongs)
{
    struct Case {
        const char* name;
        std::function<Result(RoomStation&, const RoomClaim&)> end;
        PageState state;
        bool interruptedNext;
    };
    const RoomStopPoint stop{12, std::nullopt, ""};
    const Case cases[] = {
        {"done with a copy to go", [](RoomStation& s, const RoomClaim& c) { return s.Done(c); }, PageState::Queued,
         false},
        {"failed", [](RoomStation& s, const RoomClaim& c) { return s.Failed(c, "Out of size"); }, PageState::Failed,
         false},
        {"cancelled", [](RoomStation& s, const RoomClaim& c) { return s.Cancelled(c, "stopped"); },
         PageState::Cancelled, false},
        {"interrupted", [&](RoomStation& s, const RoomClaim& c) { return s.Interrupt(c, stop); },
         PageState::Interrupted, true},
        {"released", [](RoomStation& s, const RoomClaim& c) { return s.Release(c); }, PageState::Queued, false},
    };
    RoomStation station(m_db, Station("east"));
    ASSERT_TRUE(station.Join().ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t fileId = AddFile(c.name, 1, 1000, 1000, ToolBit(Tool::FullCut), 2);
        std::optional<RoomClaim> claim;
        ASSERT_TRUE(station.Claim(claim).ok());
        ASSERT_TRUE(claim);
        EXPECT_EQ(claim->fileId, fileId);
        ASSERT_TRUE(c.end(station, *claim).ok());
        ASSERT_TRUE(c.end(station, *claim).ok()); // again: the room already has it
        RoomStatus status;
        ASSERT_TRUE(ReadRoomStatus(m_db, status).ok());
        EXPECT_EQ(CountOf(status, c.state), 1);
        EXPECT_EQ(status.stations[0].state, StationState::Idle);
        if (c.state == PageState::Failed || c.state == PageState::Cancelled) {
            ASSERT_EQ(AdminValue("SELECT count(*) FROM vantrel_room.pages WHERE state IN ('failed', 'cancelled')"), "1");
            ASSERT_EQ(Admin("DELETE FROM vantrel_room.pages WHERE state IN ('failed', 'cancelled')"), "");
            continue;
        }
        std::optional<RoomClaim> next;
        ASSERT_TRUE(station.Claim(next).ok());
        ASSERT_TRUE(next);
        EXPECT_EQ(next->pageId, claim->pageId);
        EXPECT_EQ(next->copiesLeft, c.name == std::string("done with a copy to go") ? 1 : 2);
        EXPECT_EQ(next->interrupted, c.interruptedNext);
        EXPECT_EQ(next->stop, c.interruptedNext ? std::optional<RoomStopPoint>(stop) : std::nullopt);
        ASSERT_TRUE(station.Failed(*next, "cleared").ok());
        ASSERT_EQ(Admin("DELETE FROM vantrel_room.pages"), "");
    }
}

// A station claims one page at a time: asking again while it holds one hands the same page, as
// after an answer lost with the connection.
TEST_F(RoomClaimTest, AStationHoldsOnePageAtATime)
{
    AddFile("two.plt", 2);
    RoomStation station(m_db, Station("west"));
    ASSERT_TRUE(station.Join().ok());
    std::optional<RoomClaim> first;
    std::optional<RoomClaim> again;
    ASSERT_TRUE(station.Claim(first).ok());
    ASSERT_TRUE(station.Claim(again).ok());
    ASSERT_TRUE(first && again);
    EXPECT_EQ(again->pageId, first->pageId);
    EXPECT_EQ(again->claimId, first->claimId);
    EXPECT_FALSE(again->interrupted);
    // A second program under the same name is kept out while the first is heard from.
    RoomDatabase otherDb;
    ASSERT_TRUE(otherDb.Open(m_conninfo).ok());
    RoomStation twin(otherDb, Station("west"));
    EXPECT_EQ(twin.Join().code, kRoomNameTaken);
    ASSERT_TRUE(station.Leave().ok());
    ASSERT_TRUE(twin.Join().ok());
    std::optional<RoomClaim> taken;
    ASSERT_TRUE(twin.Claim(taken).ok());
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->pageId, first->pageId); // left in order: the page went back as it was
    EXPECT_FALSE(taken->interrupted);
}

// The server restarts while four stations work: their calls fail while it is away and succeed
// once it is back; no page is lost or cut twice, and no lease is lost to the restart.
TEST_F(RoomClaimTest, AServerRestartMidRunLosesAndDoublesNothing)
{
    constexpr int kPages = 400;
    AddFile("restart.plt", kPages);
    std::vector<Worker> workers(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < workers.size(); ++i) {
        workers[i].conninfo = m_conninfo;
        workers[i].info = Station("station " + std::to_string(i), 10000, 10000, 3000ms);
        threads.emplace_back([&worker = workers[i]] { worker.Run(); });
    }
    const auto doneNow = [&] { return AdminValue("SELECT count(*) FROM vantrel_room.pages WHERE state = 'done'"); };
    EXPECT_TRUE(WaitFor([&] { return std::stoi("0" + doneNow()) >= kPages / 8; }));
    TheServer().Stop();
    EXPECT_TRUE(TheServer().Start()) << TheServer().Error();
    for (std::thread& thread : threads)
        thread.join();
    std::set<int64_t> cut;
    int unreachable = 0;
    for (const Worker& worker : workers) {
        EXPECT_EQ(worker.error, "");
        unreachable += worker.unreachable;
        for (const int64_t page : worker.cut)
            EXPECT_TRUE(cut.insert(page).second) << "page " << page << " was cut twice";
    }
    EXPECT_EQ(cut.size(), size_t{kPages});
    EXPECT_GT(unreachable, 0);
    EXPECT_EQ(AdminValue("SELECT count(*) FROM vantrel_room.pages WHERE interrupted"), "0");
}

} // namespace vantrel::test
