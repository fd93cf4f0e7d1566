#pragma once

#include "Machine.h"
#include "Process.h"
#include "TcpServer.h"
#include "TestFiles.h"
#include "job/QueueFile.h"
#include "base/ByteOrder.h"
#include "link/Protocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// The programs as an operator runs them, vantrel-cli watch and the window, against the simulated
// machine, with a drop folder, a folder of files nobody may touch, and the page queues they keep.
namespace vantrel::test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Bound for every wait on a program or the machine; a pass never comes near it.
inline constexpr std::chrono::milliseconds kProgramPatience = 60s;

inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds patience = kProgramPatience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A pen polyline of n points that the import keeps as it is (it turns at every point), so that
// the point count the machine receives names the file it came from.
inline std::string Zigzag(int n, int32_t step = 100)
{
    std::string text = "IN;SP1;PU0,0;PD";
    for (int i = 1; i < n; ++i)
        text += (i > 1 ? "," : "") + std::to_string(i * step) + "," + std::to_string(i % 2 * step);
    return text + ";";
}

// A loopback address of this test's own (127.a.b.c), so that the window, which always reaches its
// machine on port 5737, meets only this test's machine.
inline std::string OwnLoopbackAddress()
{
    static int next = 0;
    const unsigned value = static_cast<unsigned>(::getpid()) * 16u + static_cast<unsigned>(next++);
    return "127." + std::to_string(1 + value / 65536 % 250) + "." + std::to_string(value / 256 % 256) + "." +
           std::to_string(1 + value % 250);
}

// One page header the machine received: its point count and whether it asked for confirmation.
struct Header {
    int32_t count = 0;
    bool confirm = false;
    bool operator==(const Header&) const = default;
};

inline std::vector<Header> Headers(const sim::Machine& machine)
{
    std::vector<Header> headers;
    for (const auto& f : machine.FrameLog())
        if (f.size() > 5 && (f[1] == cmd::StartNow || f[1] == cmd::StartWithConfirm))
            headers.push_back({GetLeI32(f.data() + 2), f[1] == cmd::StartWithConfirm});
    return headers;
}

inline std::multiset<int32_t> Counts(const std::vector<Header>& headers)
{
    std::multiset<int32_t> counts;
    for (const Header& h : headers)
        counts.insert(h.count);
    return counts;
}

// Every file under a folder with its bytes, to show that nothing there was touched.
inline std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[entry.path().string()] = entry.is_regular_file() ? ReadText(entry.path().string()) : "";
    return files;
}

// The page queue a program saved, empty when there is none or it cannot be read.
inline SavedQueue ReadSavedQueue(const fs::path& file)
{
    const std::string bytes = ReadText(file.string());
    SavedQueue queue;
    ReadQueue(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), queue);
    return queue;
}

struct ProgramRig {
    ProgramRig()
    {
        fs::create_directories(Data());
        fs::create_directories(Victim());
        std::ofstream(Victim() / "victim.plt") << Zigzag(9);
        std::ofstream(Victim() / "document.txt") << "nobody may touch this";
        sim::MachineConfig config;
        config.speed = 1000.0;
        config.bootTime = 0ms;
        config.clearFinished = true;
        std::string error;
        machine = sim::Machine::Start(config, error);
        if (machine)
            server = sim::TcpServer::Start(*machine, address, kMachinePort, error);
        if (!server)
            ADD_FAILURE() << "the simulated machine does not start: " << error;
        victimBefore = Snapshot(Victim());
    }

    fs::path Home() const { return dir.Path(); }
    fs::path Data() const { return dir.Path() / "data"; }
    fs::path Victim() const { return dir.Path() / "victim"; }
    void Drop(const std::string& name, std::string_view bytes) const { dir.Write("data/" + name, bytes); }

    // The files of the drop folder, its own subfolders and what they hold left out.
    std::vector<std::string> DataFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Data()))
            if (!entry.is_directory())
                names.push_back(entry.path().filename().string());
        return names;
    }

    bool MachineHoldsPage() { return machine->CurrentStatus().awaitingConfirm; }
    int PagesTaken() { return machine->CurrentStatus().pagesTaken; }

    void ExpectVictimUntouched() const { EXPECT_EQ(Snapshot(Victim()), victimBefore); }

    TempDir dir;
    std::string address = OwnLoopbackAddress();
    std::unique_ptr<sim::Machine> machine;
    std::unique_ptr<sim::TcpServer> server;
    std::map<std::string, std::string> victimBefore;
};

// The operator at the machine: confirms every page that waits for it, until it goes.
class MachineOperator {
public:
    explicit MachineOperator(sim::Machine& machine)
        : m_thread([this, &machine] {
              while (!m_stop)
                  if (machine.WaitFor([this](const sim::Status& s) { return s.awaitingConfirm || m_stop; }, 50ms))
                      machine.Confirm();
          })
    {
    }
    ~MachineOperator()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace vantrel::test

namespace vantrel::test {

// vantrel-cli watch on the rig's drop folder and machine (or the machine at `address`); its queue
// and its stderr in the home folder under `name`, and each `sets` entry a --set KEY=VALUE. Run as
// `user` when given, with the home folder as its HOME.
inline std::unique_ptr<Process> StartWatch(const std::string& cli, const ProgramRig& rig, const std::string& name,
                                           const std::vector<std::string>& sets, const std::string& address = "",
                                           std::optional<uid_t> user = std::nullopt)
{
    std::vector<std::string> argv = {cli, "watch", "--ip", address.empty() ? rig.address : address,
                                     "--port", std::to_string(kMachinePort),
                                     "--queue", (rig.Home() / (name + ".queue")).string(),
                                     "--set", "DataDir=" + rig.Data().string() + "/"};
    for (const std::string& set : sets) {
        argv.push_back("--set");
        argv.push_back(set);
    }
    std::vector<std::pair<std::string, std::string>> environment;
    if (user)
        environment = {{"HOME", rig.Home().string()},
                       {"XDG_CONFIG_HOME", (rig.Home() / ".config").string()},
                       {"XDG_DATA_HOME", (rig.Home() / ".local/share").string()},
                       {"XDG_STATE_HOME", (rig.Home() / ".local/state").string()}};
    return std::make_unique<Process>(argv, (rig.Home() / (name + ".log")).string(), environment, user);
}

// The window installed in a folder of its own, as the program keeps setting.ini and its page
// queue beside itself; it runs on the offscreen platform with temporary folders of its own, so
// that it meets no other Vantrel of this user.
class WindowInstall {
public:
    WindowInstall(const std::string& program, const ProgramRig& rig)
        : m_folder(rig.Home() / "program"), m_log((rig.Home() / "window.log").string()), m_rig(rig)
    {
        fs::create_directories(m_folder);
        fs::create_directories(rig.Home() / "tmp");
        fs::create_directories(rig.Home() / "run");
        fs::permissions(rig.Home() / "run", fs::perms::owner_all);
        fs::copy_file(program, m_folder / "vantrel");
    }

    // setting.ini with the machine at the rig's address over the network, the rig's drop folder
    // and these extra lines.
    void WriteSettings(const std::string& extra) const
    {
        unsigned a = 0, b = 0, c = 0, d = 0;
        std::sscanf(m_rig.address.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
        const int32_t ip = static_cast<int32_t>(a | b << 8 | c << 16 | d << 24);
        std::ofstream(m_folder / "setting.ini") << "[Para]\nMachineIP=" << ip << "\nConnectViaNet=1\nDataDir="
                                                << m_rig.Data().string() << "/\n" << extra;
    }
    std::string Settings() const { return ReadText((m_folder / "setting.ini").string()); }
    fs::path QueueFile() const { return m_folder / "vantrel.queue"; }
    // The program's own log, beside it.
    fs::path LogFile() const { return m_folder / "vantrel.log"; }

    std::unique_ptr<Process> Start() const
    {
        return std::make_unique<Process>(std::vector<std::string>{(m_folder / "vantrel").string()}, m_log,
                                         std::vector<std::pair<std::string, std::string>>{
                                             {"QT_QPA_PLATFORM", "offscreen"},
                                             {"TMPDIR", (m_rig.Home() / "tmp").string()},
                                             {"XDG_RUNTIME_DIR", (m_rig.Home() / "run").string()}});
    }

private:
    fs::path m_folder;
    std::string m_log;
    const ProgramRig& m_rig;
};

} // namespace vantrel::test
