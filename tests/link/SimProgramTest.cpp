/*
 * Runs the simulator as a separate process and checks it from two sides: the control lines
 * exchanged over a pair of pipes, and the network link that the PC code opens to the port the
 * program announces. Program owns the child and the parent's pipe ends, and its destructor ends a
 * child whose exit code was not collected. A test first reads what the program prints unasked,
 * then sends commands, and takes the exit code last.
 */
#include "LinkTestSupport.h"
#include "TestFiles.h"
#include "link/CMyEth.h"

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// plottersim run as a program, talked to through its standard input and output.
class Program {
public:
    explicit Program(std::vector<std::string> args)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // A child still holding the write end of its own input would never see end of file there,
        // even after the parent closes m_in.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        args.insert(args.begin(), PLOTTERSIM_PROGRAM);
        // The pointers refer into args, so they are taken after the insertion above, which can
        // move the strings.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, PLOTTERSIM_PROGRAM, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // With out[1] still open here, Line() would block for ever after the child's exit instead
        // of meeting end of file.
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        m_out = fdopen(out[0], "r");
    }

    ~Program()
    {
        // kill with -1 would signal every process within reach, and a pid already waited for may
        // belong to another process.
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_in >= 0)
            close(m_in);
        if (m_out)
            fclose(m_out);
    }

    std::string Line()
    {
        char buffer[256];
        if (!m_out || !fgets(buffer, sizeof buffer, m_out))
            return "";
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        return line;
    }

    std::string Ask(const std::string& command)
    {
        const std::string line = command + "\n";
        if (write(m_in, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return "";
        return Line();
    }

    // Blocks until the child ends and marks it reaped for the destructor; a child ended by a
    // signal gives -1.
    int ExitCode()
    {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_exited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    FILE* m_out = nullptr;
    bool m_exited = false;
};

} // namespace

TEST(SimProgram, ListensOnTheAskedPortAndObeysItsControlInput)
{
    TempDir dir;
    // Port 0 leaves the choice to the system, so the real number has to be read from the first
    // line printed.
    Program sim({"--port", "0", "--boot-ms", "0", "--params", (dir.Path() / "p.bin").string()});
    const std::string listening = sim.Line();
    const std::string prefix = "listening on 127.0.0.1:";
    ASSERT_EQ(listening.rfind(prefix, 0), 0u) << listening;
    const int port = std::stoi(listening.substr(prefix.size()));

    LinkState state;
    CMyEth eth(state, [] { return kLoopbackIp; }, {.port = static_cast<uint16_t>(port)});
    ASSERT_EQ(eth.Command(cmd::QueryState), kLinkOk);
    EXPECT_EQ(state.MachineState, mstate::Ready);
    EXPECT_EQ(sim.Ask("state 8"), "state 8 head 0 0 pages 0");
    ASSERT_EQ(eth.Command(cmd::QueryState), kLinkOk);
    EXPECT_EQ(state.MachineState, mstate::MemoryError);
    EXPECT_EQ(sim.Ask("garble-every 1").rfind("state 8", 0), 0u);
    EXPECT_EQ(eth.Command(cmd::QueryState), kStatusReplyMissing);
    EXPECT_EQ(sim.Ask("quit"), "bye");
    EXPECT_EQ(sim.ExitCode(), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "p.bin"));
}

TEST(SimProgram, RefusesAnUnknownFlag)
{
    Program sim({"--no-such-flag"});
    EXPECT_EQ(sim.ExitCode(), 2);
}

TEST(SimProgram, PrintsItsVersion)
{
    Program sim({"--version"});
    EXPECT_EQ(sim.Line().rfind("plottersim ", 0), 0u);
    EXPECT_EQ(sim.ExitCode(), 0);
}
