// vantrel-cli prepare, send and watch as a script would run them; send and watch against the
// simulated machine on loopback.
#include "TcpSim.h"
#include "Process.h"
#include "RunCommand.h"
#include "TestFiles.h"
#include "link/Protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sstream>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

constexpr std::string_view kSquare = "IN;SP4;PU0,0;PD4000,0,4000,4000,0,4000,0,0;";

using CliRun = vantrel::test::CommandRun;

CliRun Cli(const std::string& args)
{
    return vantrel::test::RunCommand(std::string(VANTREL_CLI) + " " + args);
}

bool Contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

class CliJobTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, std::string_view bytes) { return "'" + dir.Write(name, bytes) + "'"; }
    TempDir dir;
};

class CliMachineTest : public CliJobTest {
protected:
    CliMachineTest() { EXPECT_TRUE(sim.machine->WaitForState(mstate::Ready, kPatience)); }
    std::string Address() const { return "--ip 127.0.0.1 --port " + std::to_string(sim.Port()) + " "; }
    TcpSim sim;
};

} // namespace

// The pen curve first, then the square's full cut moved by the knife offset (-15, 20) tenths of a
// millimetre, its corners swung round by loops; raised by the 1 mm margin.
TEST_F(CliJobTest, PrepareShowsThePageAsStartingItWouldSendIt)
{
    const std::string plot = Write("a.plt", std::string(kSquare) + "SP1;PU100,100;PD200,100;");
    const CliRun run = Cli("prepare --set YStartPlotPos=1 --para fullCutOffsetX=-15 --para fullCutOffsetY=20 " + plot);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.starts_with("{\"result\":\"ok\",\"workPage\":{\"name\":\"a.plt\"")) << run.out;
    EXPECT_TRUE(Contains(run.out, "\"points\":[[100,140,\"M\"],[200,140,\"P\"],[-80,120,\"M\"],[3940,120,\"F\"],"))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "\"pageMax\":[3959,4139],\"records\":34,\"blocks\":1}")) << run.out;
}

// The file's order draws the mark of the far square first and cuts the square by the start
// point last; planned piece by piece, the near square goes first, then the far one's mark and the
// far square. The same records either way.
TEST_F(CliJobTest, PreparePrintsThePlannedPointList)
{
    const std::string plot = Write("two.plt", "IN;SP4;PU20000,0;PD24000,0,24000,4000,20000,4000,20000,0;" +
                                                  std::string(kSquare.substr(7)) + "SP1;PU21000,1000;PD23000,1000;");
    const auto moves = [&](const std::string& settings) {
        const CliRun run = Cli("prepare --set YStartPlotPos=0 " + settings + plot);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(Contains(run.out, "\"records\":66,")) << run.out;
        std::vector<size_t> found;
        for (const char* move : {"[-20,0,\"M\"]", "[21000,1000,\"M\"]", "[19980,0,\"M\"]"})
            found.push_back(run.out.find(move));
        return found;
    };
    const std::vector<size_t> today = moves("");
    EXPECT_TRUE(today[1] < today[2] && today[2] < today[0]);
    const std::vector<size_t> planned = moves("--set Order=1 --set Grouping=1 ");
    EXPECT_TRUE(planned[0] < planned[1] && planned[1] < planned[2]);
    EXPECT_EQ(Cli("prepare --set Grouping=3 " + plot).exitCode, 2);
}

TEST_F(CliJobTest, PrepareChecksThePageAgainstTheTable)
{
    // A pen line 8000 long is left as it is; at 40 pulses per mm the smallest table, 200 mm, holds
    // it exactly.
    const std::string line = Write("line.plt", "IN;SP1;PU0,0;PD8000,0;");
    struct Case {
        std::string args;
        std::string result;
    };
    for (const Case& c : {Case{"--para tableLengthX=200", "ok"}, Case{"--para tableLengthX=200 --start 1,0", "OutofSize X"},
                          Case{"--para tableLengthY=200 --start 0,8000", "ok"},
                          Case{"--para tableLengthY=200 --start 0,8001", "OutofSize Y"},
                          Case{"--para tableLengthX=200 --para tableLengthY=200 --start 1,8001", "OutofSize X"},
                          Case{"--para xPulsesPerMm=20 --para tableLengthX=400", "ok"},
                          Case{"--para xPulsesPerMm=20 --para tableLengthX=399", "OutofSize X"}}) {
        const CliRun run = Cli("prepare --set YStartPlotPos=0 " + c.args + " " + line);
        EXPECT_EQ(run.exitCode, 0) << c.args;
        EXPECT_TRUE(run.out.starts_with("{\"result\":\"" + c.result + "\"")) << c.args << ": " << run.out;
    }
}

// A start gives the page up before copying its points; prepare shows them all the same.
TEST_F(CliJobTest, PrepareShowsAPageOfTooManyPoints)
{
    std::string plot = "IN;SP1;PU0,0;PD";
    for (int i = 0; i < (kMaxPagePoints + 1) / 2; ++i)
        plot += "10,0,0,0,";
    plot.back() = ';';
    const CliRun run = Cli("prepare --set YStartPlotPos=0 " + Write("many.plt", plot));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.starts_with("{\"result\":\"Data Overflow\",\"workPage\":")) << run.out.substr(0, 200);
    EXPECT_TRUE(Contains(run.out, "\"points\":[[0,0,\"M\"],[10,0,\"P\"],[0,0,\"P\"],"));
    EXPECT_TRUE(Contains(run.out, "\"pageMax\":[10,0],\"records\":" + std::to_string(kMaxPagePoints + 1) + ","));
}

// Split at 4040 units, a single line 9000 long makes no empty pieces before it.
TEST_F(CliJobTest, PrepareOfASplitFileFindsNoEmptyPage)
{
    const std::string line = Write("long.plt", "IN;SP1;PU0,0;PD9000,0;");
    EXPECT_TRUE(Contains(Cli("prepare --set PLTFilePageLen=101 --page 0 " + line).out, "\"result\":\"ok\""));
    EXPECT_EQ(Cli("prepare --set PLTFilePageLen=101 --page 1 " + line).exitCode, 1);
}

TEST_F(CliJobTest, PrepareAndSendRefuseBadArguments)
{
    const std::string line = Write("line.plt", "IN;SP1;PU0,0;PD4000,0;");
    EXPECT_EQ(Cli("prepare --page 1 " + line).exitCode, 1);
    for (const std::string args : {"prepare", "prepare --para squareness=256 x.plt", "prepare --para bogus=1 x.plt",
                                   "prepare --para tableLengthX x.plt", "prepare --start 1 x.plt",
                                   "send x.plt", "send --ip 127.0.0.1", "send --ip 1.2.3 x.plt",
                                   "send --ip 127.0.0.1 --port 0 x.plt", "watch", "watch --ip 127.0.0.1 x.plt"})
        EXPECT_EQ(Cli(args).exitCode, 2) << args;
}

TEST_F(CliMachineTest, SendTakesEveryPageThroughTheMachine)
{
    const std::string a = Write("a.plt", kSquare);
    const std::string b = Write("b.plt", "IN;SP1;PU0,0;PD100,0,100,100;");
    const CliRun run = Cli("send " + Address() + a + " " + b);
    EXPECT_EQ(run.exitCode, 0);
    const sim::Status status = sim.machine->CurrentStatus();
    EXPECT_EQ(status.pagesTaken, 2);
    const int32_t records = 32 + 3;
    EXPECT_TRUE(run.out.starts_with("{\"pages\":2,\"records\":" + std::to_string(records) + ",\"blocks\":2,\"time\":"))
        << run.out;
    EXPECT_EQ(sim.machine->LastPage()->count, 3);
}

// Not a terminal: one line each time the whole percentage grows, with the time left, up to 100%.
TEST_F(CliMachineTest, SendReportsProgressOnStderrInLines)
{
    const std::string a = Write("a.plt", kSquare);
    const CliRun run = vantrel::test::RunCommand("{ " + std::string(VANTREL_CLI) + " send " + Address() + a +
                                                 " 2>&1 >/dev/null; }");
    std::vector<int> percents;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        int percent = -1;
        if (std::sscanf(line.c_str(), "%d%%", &percent) == 1) {
            percents.push_back(percent);
            EXPECT_TRUE(line.ends_with(" s left")) << line;
        }
    }
    ASSERT_FALSE(percents.empty()) << run.out;
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << run.out;
    EXPECT_EQ(percents.back(), 100) << run.out;
}

// On a terminal (a pseudo-terminal through script): a bar redrawn in place that no message ever
// shares a line with; TERM=dumb, which cannot move the cursor, gets the lines instead.
TEST_F(CliMachineTest, SendDrawsABarOnlyWhereTheTerminalTakesIt)
{
    const std::string a = Write("a.plt", kSquare);
    const auto onTerminal = [&](const std::string& term) {
        const std::string command = "TERM=" + term + " " + std::string(VANTREL_CLI) + " send " + Address() + "--db '" +
                                    (dir.Path() / "r.db").string() + "' " + a + " 2>&1 >/dev/null";
        return vantrel::test::RunCommand("script -qec \"" + command + "\" /dev/null").out;
    };
    const std::string bar = onTerminal("xterm");
    EXPECT_TRUE(Contains(bar, "\r[")) << bar;
    std::istringstream lines(bar);
    for (std::string line; std::getline(lines, line);) {
        const std::string shown = line.substr(line.find_last_of('\r') == std::string::npos ? 0 : line.find_last_of('\r') + 1);
        EXPECT_FALSE(Contains(shown, "] ") && Contains(shown, "vantrel-cli:")) << "a message on the bar's line: " << line;
    }
    const std::string dumb = onTerminal("dumb");
    EXPECT_FALSE(Contains(dumb, "\x1b[")) << dumb;
    EXPECT_TRUE(Contains(dumb, "100% cutting, 0 s left")) << dumb;
}

TEST_F(CliMachineTest, SendFailsWhenAPageDoesNotGoThrough)
{
    // The machine's table is 2500 mm long.
    const std::string wide = Write("wide.plt", "IN;SP1;PU0,0;PD100001,0;");
    const CliRun run = Cli("send " + Address() + wide);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.starts_with("{\"pages\":0,\"records\":0,\"blocks\":0,")) << run.out;
    EXPECT_EQ(sim.machine->CurrentStatus().pagesTaken, 0);
}

TEST_F(CliMachineTest, WatchWorksTheDataFolderUntilInterrupted)
{
    const std::filesystem::path data = dir.Path() / "data";
    std::filesystem::create_directory(data);
    const std::string port = std::to_string(sim.Port());
    const std::string dataDir = "DataDir=" + data.string() + "/";
    std::vector<std::string> args = {VANTREL_CLI, "watch", "--ip", "127.0.0.1", "--port", port,
                                     "--queue", (dir.Path() / "watch.queue").string(),
                                     "--set", "AutoStartWork=1", "--set", dataDir,
                                     "--db", (dir.Path() / "record.db").string()};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, VANTREL_CLI, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    const std::string file = dir.Write("data/square.plt", kSquare);
    const bool worked = sim.machine->WaitFor([](const sim::Status& s) { return s.pagesTaken == 1; }, kPatience);
    // The result file is written once the page has ended on the machine.
    const std::filesystem::path resultFile = data / "results" / "square.plt.result.json";
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!std::filesystem::exists(resultFile) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(worked);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // The program that dropped the file finds its result, whole, once the program has ended.
    std::ifstream in(resultFile);
    ASSERT_TRUE(in.is_open());
    const std::string result((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(result.starts_with("{\"format\":\"vantrel-result\",\"version\":1,\"file\":\"square.plt\",")) << result;
    EXPECT_TRUE(Contains(result, "\"allDone\":true,\"pages\":[{")) << result;
    EXPECT_TRUE(Contains(result, "\"page\":1,\"name\":\"square.plt\",\"copiesLeft\":0,\"result\":\"done\",")) << result;
    EXPECT_TRUE(result.ends_with("}]}\n")) << result;
}

// Each way a start ends is in the record that log prints: done, failed by a machine fault (it
// restarts while the page ends), cancelled on the machine, and refused as too large.
TEST_F(CliMachineTest, SendRecordsEveryStartAndLogPrintsThem)
{
    const std::string db = "--db '" + (dir.Path() / "record.db").string() + "' ";
    const std::string square = Write("square.plt", kSquare);
    ASSERT_EQ(Cli("send " + Address() + db + square).exitCode, 0);
    sim::Faults restart;
    restart.restartAfterPage = true;
    sim.machine->SetFaults(restart);
    Cli("send " + Address() + db + square);
    ASSERT_TRUE(sim.machine->WaitForState(mstate::Ready, kPatience));
    EXPECT_EQ(Cli("send " + Address() + db + Write("wide.plt", "IN;SP1;PU0,0;PD100001,0;")).exitCode, 1);

    const CliRun json = Cli("log --json " + db);
    EXPECT_EQ(json.exitCode, 0);
    const std::string& out = json.out;
    ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 4) << out;
    EXPECT_TRUE(Contains(out, "\"file\":\"square.plt\",\"hash\":\"")) << out;
    EXPECT_TRUE(Contains(out, "\"page\":1,\"name\":\"square.plt\",\"copiesLeft\":0,\"result\":\"done\",\"code\":6,"))
        << out;
    EXPECT_TRUE(Contains(out, "\"result\":\"failed\",\"code\":")) << out; // the state it came back in
    EXPECT_TRUE(Contains(out, "\"file\":\"wide.plt\"")) << out;
    EXPECT_TRUE(Contains(out, "\"result\":\"refused\",\"code\":0,\"text\":\"OutofSize X: ")) << out;
    EXPECT_TRUE(Contains(out, "\"records\":0,\"blocks\":0,\"link\":\"127.0.0.1:")) << out;
    EXPECT_TRUE(Contains(out, "\"records\":32,\"blocks\":1,")) << out;
    // Only the refused page went without an estimate.
    size_t withoutEstimate = 0;
    for (size_t at = out.find("\"estimatedSeconds\":null"); at != std::string::npos;
         at = out.find("\"estimatedSeconds\":null", at + 1))
        ++withoutEstimate;
    EXPECT_EQ(withoutEstimate, 1u) << out;

    const CliRun table = Cli("log --file wide " + db);
    EXPECT_EQ(table.exitCode, 0);
    EXPECT_EQ(std::count(table.out.begin(), table.out.end(), '\n'), 2) << table.out;
    EXPECT_TRUE(Contains(table.out, "refused")) << table.out;
    EXPECT_TRUE(Contains(Cli("log --since 2000-01-01 " + db).out, "square.plt 1"));
    EXPECT_EQ(Cli("log --since 2999-01-01 " + db).out, Cli("log --file nothing " + db).out);
    EXPECT_EQ(Cli("log --since yesterday " + db).exitCode, 2);
    EXPECT_EQ(Cli("log --db '" + (dir.Path() / "none.db").string() + "'").exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "none.db"));
}

// The operator cancels on the machine while it cuts: the start is recorded as cancelled.
TEST_F(CliJobTest, ACancelledPageIsRecordedAndNotSentAgain)
{
    sim::MachineConfig config = FastMachine();
    config.speed = 1.0; // the page runs long enough to be caught working
    TcpSim slow(config);
    ASSERT_TRUE(slow.machine->WaitForState(mstate::Ready, kPatience));
    const std::string db = "--db '" + (dir.Path() / "record.db").string() + "' ";
    const std::string line = Write("line.plt", "IN;SP4;PU0,0;PD80000,0,80000,4000,0,4000;");
    CliRun sent;
    std::thread send([&] { sent = Cli("send --ip 127.0.0.1 --port " + std::to_string(slow.Port()) + " " + db + line); });
    const bool working = slow.machine->WaitForState(mstate::Working, kPatience);
    slow.machine->ForceState(mstate::Stopped);
    send.join();
    ASSERT_TRUE(working);
    // The operator stopped the page: it is not started again, and send says it did not go through.
    EXPECT_EQ(sent.exitCode, 1);
    EXPECT_EQ(slow.machine->CurrentStatus().pagesTaken, 1);
    const CliRun json = Cli("log --json " + db);
    EXPECT_TRUE(Contains(json.out, "\"result\":\"cancelled\",\"code\":5,")) << json.out;
}

// The tool speaks English whatever the window's language: the cancelled page's message, on
// stderr and in the record, has no Chinese in it even with Language=0.
TEST_F(CliJobTest, MessagesAreEnglishWhateverTheLanguage)
{
    sim::MachineConfig config = FastMachine();
    config.speed = 1.0;
    TcpSim slow(config);
    ASSERT_TRUE(slow.machine->WaitForState(mstate::Ready, kPatience));
    const std::string db = "--db '" + (dir.Path() / "record.db").string() + "' ";
    const std::string line = Write("line.plt", "IN;SP4;PU0,0;PD80000,0,80000,4000,0,4000;");
    CliRun sent;
    std::thread send([&] {
        sent = vantrel::test::RunCommand("{ " + std::string(VANTREL_CLI) + " send --set Language=0 --ip 127.0.0.1 --port " +
                                         std::to_string(slow.Port()) + " " + db + line + " 2>&1; }");
    });
    const bool working = slow.machine->WaitForState(mstate::Working, kPatience);
    slow.machine->ForceState(mstate::Stopped);
    send.join();
    ASSERT_TRUE(working);
    const std::string said = sent.out + Cli("log --json " + db).out;
    EXPECT_TRUE(Contains(said, "\"result\":\"cancelled\"")) << said;
    // Every CJK ideograph is three bytes in UTF-8, the first 0xE4 to 0xE9.
    EXPECT_FALSE(std::any_of(said.begin(), said.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0xE4 && byte <= 0xE9;
    })) << said;
}

namespace {

// A loopback port nothing listens on: taken free, then let go.
uint16_t ClosedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

} // namespace

// A machine that cannot be reached is said at once, with its address, instead of being waited for.
TEST_F(CliJobTest, SendSaysAtOnceWhenTheMachineCannotBeReached)
{
    const std::string line = Write("line.plt", "IN;SP1;PU0,0;PD4000,0;");
    const std::string port = std::to_string(ClosedPort());
    const struct {
        std::string args;
        std::string says;
    } cases[] = {
        {"--ip 127.0.0.1 --port " + port, "cannot reach the machine at 127.0.0.1:" + port + ": Connection refused"},
        {"--host localhost --port " + port, "cannot reach the machine at localhost:" + port + ": Connection refused"},
        {"--host nosuch.invalid", "cannot find the host nosuch.invalid"},
    };
    for (const auto& c : cases) {
        const CliRun run = vantrel::test::RunCommand("{ " + std::string(VANTREL_CLI) + " send --db '" +
                                                     (dir.Path() / "r.db").string() + "' " + c.args + " " + line +
                                                     " 2>&1; }");
        EXPECT_EQ(run.exitCode, 1) << c.args;
        EXPECT_TRUE(Contains(run.out, c.says)) << c.args << ": " << run.out;
    }
}

// The machine by name and by IPv6 address; the record names the link as the command line did.
TEST_F(CliMachineTest, SendTakesHostNamesAndIPv6)
{
    std::string error;
    const auto v6 = sim::TcpServer::Start(*sim.machine, "::1", 0, error);
    ASSERT_TRUE(v6) << error;
    const std::string a = Write("a.plt", kSquare);
    const std::string db = "'" + (dir.Path() / "r.db").string() + "'";
    const std::string port = std::to_string(sim.Port());
    const std::string port6 = std::to_string(v6->Port());
    EXPECT_EQ(Cli("send --db " + db + " --host localhost --port " + port + " " + a).exitCode, 0);
    EXPECT_EQ(Cli("send --db " + db + " --ip ::1 --port " + port6 + " " + a).exitCode, 0);
    EXPECT_EQ(Cli("send --db " + db + " --host [::1] --port=" + port6 + " " + a).exitCode, 0);
    const std::string log = Cli("log --json --db " + db).out;
    EXPECT_TRUE(Contains(log, "\"link\":\"localhost:" + port + "\"")) << log;
    EXPECT_TRUE(Contains(log, "\"link\":\"[::1]:" + port6 + "\"")) << log;
    EXPECT_EQ(sim.machine->CurrentStatus().pagesTaken, 3);
}

// SIGINT or SIGTERM while the machine cuts: send stops, records the page as interrupted and prints
// the totals.
TEST(CliSignalTest, AnEndSignalDuringACutIsRecordedAndTheTotalsPrinted)
{
    sim::MachineConfig realTime = FastMachine();
    realTime.speed = 1.0;
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        TcpSim sim(realTime);
        ASSERT_TRUE(sim.machine->WaitForState(mstate::Ready, kPatience));
        TempDir dir;
        // Two metres of full cut: seconds at any speed the machine takes.
        const std::string plot = dir.Write("long.plt", "IN;SP4;PU0,0;PD80000,0,80000,4000,0,4000;");
        const std::string db = (dir.Path() / "r.db").string();
        const std::string out = (dir.Path() / "out.txt").string();
        Process send({VANTREL_CLI, "send", "--ip", "127.0.0.1", "--port", std::to_string(sim.Port()), "--db", db, plot},
                     out);
        ASSERT_TRUE(sim.machine->WaitFor([](const sim::Status& s) { return s.state == mstate::Working; }, kPatience));
        // The machine works once it has the page's header, before send has heard its answer: the
        // signal waits until send says it follows the cut.
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!Contains(ReadText(out), "cutting") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        send.Signal(signal);
        EXPECT_EQ(send.WaitExit(kPatience), 1);
        const std::string text = ReadText(out);
        EXPECT_TRUE(Contains(text, "{\"pages\":0,\"records\":")) << text;
        const std::string name = signal == SIGINT ? "SIGINT" : "SIGTERM";
        EXPECT_TRUE(Contains(text, "stopped by " + name)) << text;
        const std::string log = Cli("log --json --db '" + db + "'").out;
        EXPECT_TRUE(Contains(log, "\"result\":\"failed\",\"code\":" + std::to_string(signal))) << log;
        EXPECT_TRUE(Contains(log, "stopped by " + name + " while the machine cut the page")) << log;
    }
}
