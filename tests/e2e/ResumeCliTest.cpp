// vantrel-cli send --queue killed with kill -9 while a page of many pieces is cut, the machine
// stopped by its operator, then vantrel-cli resume: from the simulated machine's page files the two
// runs cut every stroke, nothing twice beyond the overlap and how far the saved stop point lagged;
// the record has both starts, the second continuing the first. And vantrel-cli frame.
#include "PageCoverage.h"
#include "ProgramRig.h"
#include "PageOutput.h"
#include "RunCommand.h"
#include "TcpSim.h"

#include <regex>

using namespace vantrel;
using namespace vantrel::test;

namespace {

constexpr double kOverlap = 2.0 * 40; // the default ResumeOverlap, pulses at 40 per mm
constexpr double kSlack = 2.0;

// Twelve full-cut squares of 40 mm, each with a half cut across and a pen mark.
std::string Pieces()
{
    std::string plot = "IN;";
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) {
            const int x = column * 2000;
            const int y = row * 2000;
            const auto at = [&](int dx, int dy) { return std::to_string(x + dx) + "," + std::to_string(y + dy); };
            plot += "SP4;PU" + at(0, 0) + ";PD" + at(1600, 0) + "," + at(1600, 1600) + "," + at(0, 1600) + "," +
                    at(0, 0) + ";";
            plot += "SP9;PU" + at(200, 800) + ";PD" + at(1400, 800) + ";";
            plot += "SP1;PU" + at(400, 400) + ";PD" + at(800, 400) + "," + at(800, 600) + ";";
        }
    return plot;
}

class ResumeCliTest : public ::testing::Test {
protected:
    ResumeCliTest() : sim(Config(dir)), machine(sim.machine) { plot = dir.Write("marker.plt", Pieces()); }

    static sim::MachineConfig Config(const TempDir& dir)
    {
        sim::MachineConfig config = FastMachine();
        config.speed = 3.0;
        config.outDir = dir.Path() / "out";
        return config;
    }

    std::vector<std::string> Command(const std::string& name, std::vector<std::string> rest) const
    {
        std::vector<std::string> argv = {VANTREL_CLI, name, "--ip", "127.0.0.1", "--port", std::to_string(sim.Port())};
        argv.insert(argv.end(), rest.begin(), rest.end());
        return argv;
    }
    std::string Queue() const { return (dir.Path() / "send.queue").string(); }
    std::string Db() const { return (dir.Path() / "record.db").string(); }
    fs::path PageFile(int number) const { return sim::PageFileStem(dir.Path() / "out", number).string() + ".json"; }

    TempDir dir;
    TcpSim sim;
    std::shared_ptr<sim::Machine> machine;
    std::string plot;
};

} // namespace

TEST_F(ResumeCliTest, KilledWhileCuttingThenResumedCutsEveryStrokeOnce)
{
    const std::string sendLog = (dir.Path() / "send.log").string();
    {
        Process send(Command("send", {"--queue", Queue(), "--db", Db(), plot}), sendLog);
        // Killed once the saved queue knows where the page has come, as it learns every few seconds.
        ASSERT_TRUE(WaitUntil([&] {
            const SavedQueue saved = ReadSavedQueue(Queue());
            return !saved.pages.empty() && saved.pages[0].m_queue.stop;
        })) << ReadText(sendLog);
        send.Signal(SIGKILL);
        send.WaitExit(kProgramPatience);
    }
    ASSERT_EQ(machine->CurrentStatus().state, mstate::Working) << "the machine goes on without the program";
    machine->ForceState(mstate::Stopped); // its operator stops it
    const SavedQueue saved = ReadSavedQueue(Queue());
    ASSERT_EQ(saved.pages.size(), 1u);
    EXPECT_EQ(saved.pages[0].m_queue.mark.outcome, PageOutcome::Working);
    const StopPoint stop = *saved.pages[0].m_queue.stop;

    const std::string resumeLog = (dir.Path() / "resume.log").string();
    Process resume(Command("resume", {"--queue", Queue(), "--db", Db()}), resumeLog);
    ASSERT_EQ(resume.WaitExit(kProgramPatience), 0) << ReadText(resumeLog);
    EXPECT_NE(ReadText(resumeLog).find("resuming marker.plt page 1 from " + std::to_string(stop.Percent()) + "%"),
              std::string::npos)
        << ReadText(resumeLog);
    EXPECT_TRUE(ReadSavedQueue(Queue()).pages.empty());

    const std::optional<SimPage> first = ReadEndedSimPage(PageFile(1));
    const std::optional<SimPage> second = ReadEndedSimPage(PageFile(2));
    ASSERT_TRUE(first && second);
    const ResumeCoverage c = CheckResume(*first, *second);
    const SimRecord from = first->From(stop.place.move);
    const double known = first->Along(stop.place.move) +
                         std::hypot(first->startX + stop.place.at.x - from.x, first->startY + stop.place.at.y - from.y);
    RecordProperty("lagUnits", std::to_string(std::lround(c.firstReached - known)));
    RecordProperty("twiceUnits", std::to_string(std::lround(c.twice)));
    EXPECT_LE(known, c.firstReached + kSlack);
    EXPECT_LE(c.missed, kSlack);
    EXPECT_LE(c.twice, kOverlap + (c.firstReached - known) + kSlack);

    // The killed start is recorded when its queue is restored, up to where it was saved; the
    // resume's row continues it.
    const std::string logLog = (dir.Path() / "log.log").string();
    Process log({VANTREL_CLI, "log", "--db", Db(), "--json"}, logLog);
    ASSERT_EQ(log.WaitExit(kProgramPatience), 0);
    const std::string json = ReadText(logLog);
    std::smatch ids;
    ASSERT_TRUE(std::regex_search(json, ids, std::regex("\\{\"id\":(\\d+)"))) << json;
    EXPECT_NE(json.find("\"result\":\"failed\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"stop\":{\"record\":" + std::to_string(stop.place.move) + ","), std::string::npos) << json;
    EXPECT_NE(json.find("\"result\":\"done\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"continues\":" + ids[1].str() + "}"), std::string::npos) << json;
}

TEST_F(ResumeCliTest, FrameGoesAroundThePage)
{
    const std::string frameLog = (dir.Path() / "frame.log").string();
    Process frame(Command("frame", {plot}), frameLog);
    ASSERT_EQ(frame.WaitExit(kProgramPatience), 0) << ReadText(frameLog);
    const std::optional<SimPage> traced = ReadEndedSimPage(PageFile(1));
    ASSERT_TRUE(traced);
    ASSERT_EQ(traced->records.size(), 5u);
    for (const SimRecord& r : traced->records)
        EXPECT_EQ(r.tag, 'M');
    // The box of the page as a start prepares it: prepare's largest x and y, from the start point.
    const CommandRun prepared = RunCommand(std::string(VANTREL_CLI) + " prepare '" + plot + "'");
    std::smatch max;
    ASSERT_TRUE(std::regex_search(prepared.out, max, std::regex("\"pageMax\":\\[(\\d+),(\\d+)\\]")));
    EXPECT_EQ(traced->records[2].x - traced->startX, std::stod(max[1].str()));
    EXPECT_EQ(traced->records[2].y - traced->startY, std::stod(max[2].str()));
    EXPECT_NE(ReadText(frameLog).find("\"points\":[[" + std::to_string(static_cast<int>(traced->records[0].x -
                                                                                          traced->startX))),
              std::string::npos)
        << ReadText(frameLog);
}
