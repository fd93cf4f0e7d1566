/*
 * Starts a program for a test with its output going to a log file, and sees it to its end. The
 * constructor builds the argument and environment arrays, then launches with posix_spawn, or
 * through fork and exec when a user is given. The other methods turn on m_pid, positive once a
 * child exists, and on m_status, which keeps the wait status after Ended or WaitExit has reaped
 * the child.
 */
#include "Process.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vantrel::test {

namespace {

// How often WaitExit looks whether the program has ended.
constexpr std::chrono::milliseconds kExitCheck{5};

// With HOME=/a in the test's environment and a change of HOME to /b, the old entry is left out and
// HOME=/b is added at the end, so the program does not find both.
std::vector<std::string> EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& changes)
{
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& change : changes)
            replaced = replaced || change.first == name;
        if (!replaced)
            entries.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        entries.push_back(name + "=" + value);
    return entries;
}

// The pointers lead into the strings themselves, so those must stay alive and unaltered while the
// array is used; the closing null ends the list for exec.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The child becomes the user before it runs the program; its output file is opened first, as the
// test's own.
pid_t StartAs(uid_t user, const std::vector<char*>& argv, const std::vector<char*>& env, const std::string& logFile)
{
    const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const pid_t child = ::fork();
    if (child == 0) {
        const int input = ::open("/dev/null", O_RDONLY);
        // Groups and gid go before the uid, since an ordinary user may no longer change them after
        // setuid.
        if (log < 0 || input < 0 || ::dup2(log, STDOUT_FILENO) < 0 || ::dup2(log, STDERR_FILENO) < 0 ||
            ::dup2(input, STDIN_FILENO) < 0 || ::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 ||
            ::setuid(user) != 0)
            _exit(127);
        ::execve(argv[0], argv.data(), env.data());
        // Reached when execve fails: the parent has a pid by then, so this shows as exit code 127
        // and not as a failed start.
        _exit(127);
    }
    if (log >= 0)
        ::close(log);
    return child;
}

} // namespace

Process::Process(const std::vector<std::string>& argv, const std::string& logFile,
                 const std::vector<std::pair<std::string, std::string>>& environment, std::optional<uid_t> user)
{
    std::vector<std::string> args = argv;
    std::vector<std::string> env = EnvironmentWith(environment);
    const std::vector<char*> argPointers = Pointers(args);
    const std::vector<char*> envPointers = Pointers(env);
    if (user) {
        m_pid = StartAs(*user, argPointers, envPointers, logFile);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Must follow the open of standard output, which it copies, so that both streams append to the
    // same file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (posix_spawn(&m_pid, args[0].c_str(), &actions, nullptr, argPointers.data(), envPointers.data()) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

Process::~Process()
{
    if (Started() && !Ended()) {
        Signal(SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

void Process::Signal(int signal) const
{
    // Without this check a pid of -1 would make kill signal every process the test may reach.
    if (Started())
        kill(m_pid, signal);
}

bool Process::Ended()
{
    if (m_status || !Started())
        return true;
    int status = 0;
    // A child still running gives 0 here. A successful wait reaps the child, so its status can be
    // had once and is kept for later calls.
    if (waitpid(m_pid, &status, WNOHANG) != m_pid)
        return false;
    m_status = status;
    return true;
}

std::optional<int> Process::WaitExit(std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!Ended() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kExitCheck);
    if (!Ended()) {
        Signal(SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_status = status;
        return std::nullopt;
    }
    if (!m_status || !WIFEXITED(*m_status))
        return std::nullopt;
    return WEXITSTATUS(*m_status);
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace vantrel::test
