// vantrel-cli send under a file size limit: the record's writes fail and are handled, every page
// is cut and, once the record can be written again, recorded.
#include "RunCommand.h"
#include "TcpSim.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

constexpr std::string_view kSquare = "IN;SP4;PU0,0;PD4000,0,4000,4000,0,4000,0,0;";

// Runs the tool with its files held below `limitBytes`, as `ulimit -f` holds them; its exit
// code, or 128 + the signal that ended it.
int RunLimited(const std::vector<std::string>& args, rlim_t limitBytes)
{
    std::vector<char*> argv;
    std::string program = VANTREL_CLI;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{limitBytes, limitBytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_DFL); // as a shell leaves it

        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// A limit the first page's record would once have passed (its record took 458,752 bytes and its
// log more): every page goes through, and the rows the record could not take are recorded at the
// next start, from the journal.
TEST(CliLimits, SendUnderAFileSizeLimitCutsEveryPageAndLosesNoRow)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's own runtime dies of SIGBUS under a file size limit this small";
#endif
    TcpSim sim;
    ASSERT_TRUE(sim.machine->WaitForState(mstate::Ready, kPatience));
    TempDir dir;
    const std::string db = (dir.Path() / "record.db").string();
    std::vector<std::string> args = {"send", "--ip", "127.0.0.1", "--port", std::to_string(sim.Port()), "--db", db};
    constexpr int kFiles = 15;
    for (int i = 0; i < kFiles; ++i)
        args.push_back(dir.Write("part" + std::to_string(i) + ".plt", kSquare));
    EXPECT_EQ(RunLimited(args, 40 << 10), 0);
    EXPECT_EQ(sim.machine->CurrentStatus().pagesTaken, kFiles);

    // The next run records them first; its own page goes after.
    EXPECT_EQ(RunLimited({"send", "--ip", "127.0.0.1", "--port", std::to_string(sim.Port()), "--db", db, args.back()},
                         RLIM_INFINITY),
              0);
    const CommandRun log = RunCommand(std::string(VANTREL_CLI) + " log --db '" + db + "'");
    EXPECT_EQ(std::count(log.out.begin(), log.out.end(), '\n'), kFiles + 2) << log.out; // a heading, the rows
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("record.db-pending")) << entry.path();
}
