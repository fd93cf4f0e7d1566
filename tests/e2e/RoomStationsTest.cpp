// A cutting room as it runs: a PostgreSQL server of the test's own, the room's intake on a drop
// folder, and stations (vantrel-cli watch --room) each on a simulated machine of its own at a high
// speed factor. Every page is named by its length, which the machine's page output carries as
// the page's largest x, so what each machine cut tells which pages it cut.
#include "PostgresServer.h"
#include "ProgramRig.h"

#include "link/LinkState.h"
#include "ParamFile.h"
#include "record/ProductionRecord.h"
#include "room/RoomDatabase.h"
#include "room/RoomRecord.h"
#include "room/RoomStatus.h"

#include <csignal>
#include <regex>
#include <set>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Plotter units per page number: page k is a pen line 4k long.
constexpr int32_t kUnitsPerPage = 4;

std::string PagePlot(int k)
{
    const std::string x = std::to_string(k * kUnitsPerPage);
    return "IN;SP1;PU0,0;PD" + x + ",0," + x + ",40;";
}

// One page a machine took: the page it was, and whether the operator was asked to confirm it.
struct Cut {
    int page = 0;
    bool confirmed = false;
};

class Station {
public:
    Station(std::string name, const fs::path& home, double speed, int32_t tableMmX = 0)
        : m_name(std::move(name)), m_out(home / (m_name + "-out")), m_db(home / (m_name + ".db")),
          m_log(home / (m_name + ".log"))
    {
        sim::MachineConfig config;
        config.speed = speed;
        config.bootTime = 0ms;
        config.autoConfirm = true;
        config.clearFinished = true;
        config.outDir = m_out;
        if (tableMmX > 0) {
            MachinePara para = sim::DefaultMachinePara();
            para.tableLengthX = static_cast<uint16_t>(tableMmX);
            config.paramsFile = home / (m_name + ".params");
            std::string error;
            EXPECT_TRUE(sim::SaveParams(config.paramsFile, EncodeMachinePara(para), error)) << error;
        }
        std::string error;
        machine = sim::Machine::Start(config, error);
        if (machine)
            m_server = sim::TcpServer::Start(*machine, "127.0.0.1", 0, error);
        EXPECT_TRUE(m_server) << error;
    }

    void Start(const std::string& conninfo)
    {
        m_watch = std::make_unique<Process>(
            std::vector<std::string>{VANTREL_CLI, "watch", "--room", conninfo, "--station", m_name, "--ip", "127.0.0.1",
                                     "--port", std::to_string(m_server->Port()), "--db", m_db.string()},
            m_log.string());
    }
    void Kill() { m_watch->Signal(SIGKILL); }
    void Stop()
    {
        m_watch->Signal(SIGTERM);
        EXPECT_EQ(m_watch->WaitExit(kProgramPatience), 0) << Log();
    }

    // The pages the machine took, in the order it took them, from its page output.
    std::vector<Cut> Cuts() const
    {
        static const std::regex header(R"re("start": "(\w+)", "count": \d+, "largestX": (\d+))re");
        std::vector<fs::path> files;
        if (fs::exists(m_out))
            for (const auto& entry : fs::directory_iterator(m_out))
                if (entry.path().extension() == ".json")
                    files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        std::vector<Cut> cuts;
        for (const fs::path& file : files) {
            std::smatch match;
            const std::string text = ReadText(file.string());
            if (std::regex_search(text, match, header))
                cuts.push_back({std::stoi(match[2]) / kUnitsPerPage, match[1] == "StartWithConfirm"});
        }
        return cuts;
    }

    // The starts the station's own record holds.
    int64_t LocalStarts() const
    {
        ProductionRecord record;
        int64_t starts = 0;
        EXPECT_TRUE(record.Open(m_db.string(), ProductionRecord::Mode::ReadOnly).ok());
        EXPECT_TRUE(record.Query({}, [&](const PageRecord&) { return ++starts > 0; }).ok());
        return starts;
    }

    std::string Log() const { return ReadText(m_log.string()); }
    const std::string& Name() const { return m_name; }

    std::unique_ptr<sim::Machine> machine;

private:
    std::string m_name;
    fs::path m_out;
    fs::path m_db;
    fs::path m_log;
    std::unique_ptr<sim::TcpServer> m_server;
    std::unique_ptr<Process> m_watch;
};

class RoomRun {
public:
    RoomRun() : m_database(TheServer().NewRoomDatabase())
    {
        EXPECT_EQ(TheServer().Error(), "");
        fs::create_directories(Drops());
        EXPECT_TRUE(m_db.Open(m_database.conninfo).ok());
        m_intake = std::make_unique<Process>(std::vector<std::string>{VANTREL_CLI, "room", "intake", "--room",
                                                                      m_database.conninfo, "--dir", Drops().string()},
                                             (m_dir.Path() / "intake.log").string());
    }
    ~RoomRun()
    {
        m_intake->Signal(SIGTERM);
        EXPECT_EQ(m_intake->WaitExit(kProgramPatience), 0) << ReadText((m_dir.Path() / "intake.log").string());
    }

    Station& AddStation(const std::string& name, double speed = 1000.0, int32_t tableMmX = 0)
    {
        auto& station = m_stations.emplace_back(std::make_unique<Station>(name, m_dir.Path(), speed, tableMmX));
        station->Start(m_database.conninfo);
        return *station;
    }

    // Pages from..to, one file each, renamed into the drop folder whole.
    void Drop(int from, int to)
    {
        fs::create_directories(m_dir.Path() / "staging");
        for (int k = from; k <= to; ++k) {
            const std::string name = "p" + std::to_string(k) + ".plt";
            m_dir.Write("staging/" + name, PagePlot(k));
            fs::rename(m_dir.Path() / "staging" / name, Drops() / name);
        }
    }

    size_t CutsSoFar() const
    {
        size_t cuts = 0;
        for (const auto& station : m_stations)
            cuts += station->Cuts().size();
        return cuts;
    }
    std::multiset<int> CutPages() const
    {
        std::multiset<int> pages;
        for (const auto& station : m_stations)
            for (const Cut& cut : station->Cuts())
                pages.insert(cut.page);
        return pages;
    }

    RoomStatus Status()
    {
        RoomStatus status;
        EXPECT_TRUE(ReadRoomStatus(m_db, status).ok() || ReadRoomStatus(m_db, status).ok());
        return status;
    }
    std::vector<RoomRow> Record()
    {
        std::vector<RoomRow> rows;
        EXPECT_TRUE(QueryRoomRecord(m_db, {}, [&](const RoomRow& row) {
                        rows.push_back(row);
                        return true;
                    }).ok());
        return rows;
    }
    std::string Logs() const
    {
        std::string logs = ReadText((m_dir.Path() / "intake.log").string());
        for (const auto& station : m_stations)
            logs += "--- " + station->Name() + "\n" + station->Log();
        return logs;
    }

    // The test's own connection, after the server was restarted under it.
    bool Reconnect() { return m_db.Open(m_database.conninfo).ok(); }
    size_t ResultFiles() const
    {
        const fs::path results = Drops() / "results";
        return fs::exists(results) ? static_cast<size_t>(std::distance(fs::directory_iterator(results), {})) : 0;
    }

    fs::path Drops() const { return m_dir.Path() / "drops"; }
    RoomDatabase& Db() { return m_db; }
    std::vector<std::unique_ptr<Station>>& Stations() { return m_stations; }

private:
    TempDir m_dir;
    PostgresServer::Database m_database;
    RoomDatabase m_db;
    std::unique_ptr<Process> m_intake;
    std::vector<std::unique_ptr<Station>> m_stations;
};

std::multiset<int> PagesFrom(int from, int to)
{
    std::multiset<int> pages;
    for (int k = from; k <= to; ++k)
        pages.insert(k);
    return pages;
}

int64_t Count(const RoomStatus& status, PageState state)
{
    return status.pages[static_cast<size_t>(state)];
}

} // namespace

// Four stations and a thousand pages, the server restarted while they work: every page is cut
// exactly once; the station with a small table never takes a page too long for it; the room's
// record holds every start once, and its totals are the sum of the stations' own records.
TEST(RoomStations, ThousandPagesEachCutOnceThroughAServerRestart)
{
    constexpr int kPages = 1000;
    constexpr int32_t kSmallTableMm = 60; // takes pages up to 2400 units: 1 to 600
    RoomRun room;
    for (const char* name : {"north", "south", "east"})
        room.AddStation(name);
    Station& small = room.AddStation("small", 1000.0, kSmallTableMm);
    room.Drop(1, kPages);
    ASSERT_TRUE(WaitUntil([&] { return room.CutsSoFar() >= kPages / 3; }, 300s)) << room.Logs();

    TheServer().Stop();
    ASSERT_TRUE(WaitUntil([&] {
        return std::all_of(room.Stations().begin(), room.Stations().end(), [](const auto& station) {
            return station->Log().find("the station goes on with the page it holds") != std::string::npos;
        });
    })) << room.Logs();
    ASSERT_TRUE(TheServer().Start()) << TheServer().Error();
    ASSERT_TRUE(room.Reconnect());
    ASSERT_TRUE(WaitUntil([&] { return room.ResultFiles() >= kPages; }, 300s)) << room.Logs();
    for (const auto& station : room.Stations())
        station->Stop();

    EXPECT_EQ(room.CutPages(), PagesFrom(1, kPages));
    for (const Cut& cut : small.Cuts())
        EXPECT_LE(cut.page * kUnitsPerPage, kSmallTableMm * kUnitsPerMm) << cut.page;
    EXPECT_FALSE(small.Cuts().empty());
    EXPECT_EQ(Count(room.Status(), PageState::Done), kPages);

    const std::vector<RoomRow> rows = room.Record();
    std::set<std::string> pages;
    for (const RoomRow& row : rows) {
        EXPECT_EQ(row.page.outcome, RecordOutcome::Done);
        pages.insert(row.page.source);
    }
    EXPECT_EQ(rows.size(), static_cast<size_t>(kPages));
    EXPECT_EQ(pages.size(), static_cast<size_t>(kPages));
    std::vector<StationTotals> totals;
    ASSERT_TRUE(RoomTotalsByStation(room.Db(), {}, totals).ok());
    ASSERT_EQ(totals.size(), room.Stations().size());
    int64_t sum = 0;
    for (size_t i = 0; i < totals.size(); ++i) {
        const auto station = std::find_if(room.Stations().begin(), room.Stations().end(),
                                          [&](const auto& s) { return s->Name() == totals[i].station; });
        ASSERT_NE(station, room.Stations().end());
        SCOPED_TRACE(totals[i].station);
        EXPECT_EQ(totals[i].pages, static_cast<int64_t>((*station)->Cuts().size()));
        EXPECT_EQ(totals[i].pages, (*station)->LocalStarts());
        sum += totals[i].pages;
    }
    EXPECT_EQ(sum, kPages);
}

// Killed while its machine cuts a page, a station loses that page once its lease runs out: the
// page comes back interrupted, another station cuts it once more after its operator confirms, and
// no other page is cut twice.
TEST(RoomStations, StationKilledMidPageLosesOnlyThatPage)
{
    RoomRun room;
    Station& slow = room.AddStation("slow", 0.05); // 2000 units take seconds on this machine
    room.Drop(500, 500);
    ASSERT_TRUE(slow.machine->WaitFor([](const sim::Status& s) { return s.state == mstate::Working; }, kProgramPatience))
        << room.Logs();
    slow.Kill();
    Station& fast = room.AddStation("fast");
    room.Drop(1, 5);
    ASSERT_TRUE(WaitUntil([&] { return fast.Cuts().size() == 5; })) << room.Logs();
    ASSERT_TRUE(WaitUntil([&] { return Count(room.Status(), PageState::Done) == 6; }, kRoomLease + kProgramPatience))
        << room.Logs();
    fast.Stop();

    EXPECT_EQ(room.CutPages(), (std::multiset<int>{1, 2, 3, 4, 5, 500, 500}));
    const std::vector<Cut> cuts = fast.Cuts();
    EXPECT_EQ(cuts.back().page, 500);
    EXPECT_TRUE(cuts.back().confirmed) << "an interrupted page waits for the operator";
    const RoomStatus status = room.Status();
    EXPECT_EQ(Count(status, PageState::Done), 6);
    ASSERT_EQ(status.stations.size(), 2u);
    EXPECT_EQ(status.stations[1].name, "slow");
    EXPECT_TRUE(status.stations[1].away);
    const std::vector<RoomRow> rows = room.Record();
    ASSERT_EQ(rows.size(), 6u) << "the killed station recorded nothing";
    EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](const RoomRow& row) { return row.station == "fast"; }));
}
