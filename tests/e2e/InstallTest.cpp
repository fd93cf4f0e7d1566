// vantrel-cli installed as a package installs it, then run by a user who may not write its folder:
// it reads the built-in fonts and keeps its record in the user's own folders.
#include "Process.h"
#include "TcpSim.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

constexpr uid_t kNobody = 65534;

std::string ReadAll(const fs::path& path)
{
    return test::ReadText(path.string());
}

// Starts argv as `user` (when this is root; otherwise as this user) with only `environment`, its
// standard output to `out`: the child's process id.
pid_t StartAs(uid_t user, const std::vector<std::string>& argv, const std::vector<std::string>& environment,
              const fs::path& out)
{
    std::vector<char*> args, env;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : environment)
        env.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    env.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        if (geteuid() == 0 && (setgid(user) != 0 || setuid(user) != 0))
            _exit(120);
        execve(args[0], args.data(), env.data());
        _exit(121);
    }
    return child;
}

// The process catches the signal: its handler is in place (the SigCgt mask of /proc).
bool Catches(pid_t process, int signal)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("SigCgt:"))
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
    return false;
}

int ExitCodeOf(pid_t child)
{
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same, run to its end: the exit code, or -1.
int RunAs(uid_t user, const std::vector<std::string>& argv, const std::vector<std::string>& environment,
          const fs::path& out)
{
    return ExitCodeOf(StartAs(user, argv, environment, out));
}

TEST(Install, TheInstalledToolWorksForAUserWhoCannotWriteItsFolder)
{
    TempDir dir;
    fs::permissions(dir.Path(), fs::perms(0755));
    const fs::path root = dir.Path() / "root";
    const std::string install = "DESTDIR='" + root.string() + "' '" + std::string(VANTREL_CMAKE) + "' --install '" +
                                VANTREL_BUILD_DIR + "' --prefix /usr >/dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0);
    const fs::path bin = root / "usr/bin";
    ASSERT_TRUE(fs::exists(bin / "vantrel-cli"));
    EXPECT_TRUE(fs::exists(root / "usr/share/man/man1/vantrel-cli.1.gz"));
    EXPECT_TRUE(fs::exists(root / "usr/share/bash-completion/completions/vantrel-cli"));
    fs::permissions(bin, fs::perms(0555)); // root may write it still, so root runs the tool as nobody

    const uid_t user = geteuid() == 0 ? kNobody : geteuid();
    const fs::path home = dir.Path() / "home";
    fs::create_directory(home);
    ASSERT_EQ(chown(home.c_str(), user, user), 0);
    const fs::path plot = home / "10x10.plt";
    fs::copy_file(fs::path(VANTREL_TEST_PLOT_DIR) / "10x10.plt", plot);
    const std::vector<std::string> env = {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string()};
    const std::string cli = (bin / "vantrel-cli").string();
    const fs::path out = dir.Path() / "out.json";

    ASSERT_EQ(RunAs(user, {cli, "import", "--summary", plot.string()}, env, out), 0) << ReadAll(out);
    EXPECT_NE(ReadAll(out).find("\"result\":0"), std::string::npos) << ReadAll(out);
    EXPECT_NE(ReadAll(out).find("\"pages\":1,"), std::string::npos) << ReadAll(out);

    test::TcpSim sim;
    ASSERT_TRUE(sim.machine->WaitForState(mstate::Ready, test::kPatience));
    ASSERT_EQ(RunAs(user, {cli, "send", "--ip", "127.0.0.1", "--port", std::to_string(sim.Port()), plot.string()}, env,
                    out),
              0);
    EXPECT_EQ(sim.machine->CurrentStatus().pagesTaken, 1);
    EXPECT_TRUE(fs::exists(home / "data/vantrel/vantrel.db"));
    ASSERT_EQ(RunAs(user, {cli, "log", "--json"}, env, out), 0);
    EXPECT_NE(ReadAll(out).find("\"file\":\"10x10.plt\""), std::string::npos) << ReadAll(out);
    EXPECT_NE(ReadAll(out).find("\"result\":\"done\""), std::string::npos) << ReadAll(out);
#ifdef VANTREL_PROGRAM
    // The window as well: its settings, queue, data folder and log in the XDG folders, its test
    // plots and catalog from share/vantrel.
    const fs::path runtime = home / "run";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    ASSERT_EQ(chown(runtime.c_str(), user, user), 0);
    std::vector<std::string> windowEnv = env;
    windowEnv.push_back("QT_QPA_PLATFORM=offscreen");
    windowEnv.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    const pid_t window = StartAs(user, {(bin / "vantrel").string()}, windowEnv, dir.Path() / "window.txt");
    const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
    while (!Catches(window, SIGTERM) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(window, SIGTERM);
    const fs::path queue = home / "data/vantrel/vantrel.queue";
    EXPECT_EQ(ExitCodeOf(window), 0);
    EXPECT_TRUE(fs::exists(queue));
    EXPECT_TRUE(fs::is_directory(home / "data/vantrel/plot"));
    EXPECT_TRUE(fs::exists(home / ".config/vantrel/setting.ini"));
    EXPECT_TRUE(fs::exists(home / ".local/state/vantrel/vantrel.log"));
#endif
    for (const auto& entry : fs::directory_iterator(bin))
        EXPECT_TRUE(entry.path().filename() == "vantrel-cli" || entry.path().filename() == "plottersim" ||
                    entry.path().filename() == "vantrel")
            << "written beside the program: " << entry.path();
}

} // namespace
} // namespace vantrel
