#pragma once

#include "PageOutput.h"
#include "TcpSim.h"
#include "TestFiles.h"
#include "hpgl/VantrelDoc.h"
#include "job/JobRunner.h"
#include "job/LockedFrame.h"
#include "link/MachineStatus.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

// The job runner with its threads against the simulated machine over loopback TCP, and a frame
// that records what reached it.
namespace vantrel::test {

// A frame that counts the workers' calls and keeps the messages.
class RecordingFrame : public LockedFrame {
public:
    RecordingFrame()
        : LockedFrame({.message = [this](const std::string& text) {
              std::lock_guard lock(m_mutex);
              m_messages.push_back(text);
          }})
    {
    }

    void startPage(StartRequest request) override
    {
        LockedFrame::startPage(request);
        ++starts;
    }
    void pageDone() override
    {
        LockedFrame::pageDone();
        ++pagesDone;
    }
    void checkDataDir() override
    {
        LockedFrame::checkDataDir();
        ++scans;
    }

    std::vector<std::string> Messages()
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

    std::atomic<int> starts{0};
    std::atomic<int> pagesDone{0};
    std::atomic<int> scans{0};

private:
    std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

// The file system's clock moved by an offset the test sets: far ahead, every file counts as old
// enough to read; far behind, none does.
struct ShiftedFileClock {
    std::atomic<int> hours{1};
    DropFolder::Clock Clock()
    {
        return [this] { return std::filesystem::file_time_type::clock::now() + std::chrono::hours(hours.load()); };
    }
};

struct RigOptions {
    double machineSpeed = 1000.0;
    bool autoConfirm = false;
    // The runner's waits, a millisecond each; the block pauses skipped.
    JobPace pace{.pause = 1ms, .dataDirPause = 1ms, .queryGap = 1ms, .announcePause = 0ms};
};

inline sim::MachineConfig WritingMachine(const std::filesystem::path& out, const RigOptions& options)
{
    sim::MachineConfig config = FastMachine();
    config.outDir = out;
    config.speed = options.machineSpeed;
    config.autoConfirm = options.autoConfirm;
    return config;
}

class RunnerRig {
public:
    explicit RunnerRig(const RigOptions& options = {})
        : sim(WritingMachine(dir.Path() / "out", options)),
          eth([] { return kLoopbackIp; }, {.port = sim.Port()}),
          doc(settings),
          runner(doc, settings, display, link, frame,
                 {.pace = options.pace, .fileClock = fileClock.Clock(), .settledFileAge = kSettledFileAge})
    {
        ResetLinkState();
        SetDefaults(settings, display);
        settings.MakePathsIn((dir.Path() / "program").string());
        std::filesystem::create_directories(dir.Path() / "program");
        std::filesystem::create_directories(DataDir());
        settings.WriteFontFiles();
        settings.DataDir = DataDir().string() + "/";
        display.Language = 1;
        frame.Attach(runner);
        EXPECT_TRUE(sim.machine->WaitForState(mstate::Ready, kPatience));
    }

    std::filesystem::path DataDir() const { return dir.Path() / "data"; }
    std::filesystem::path PageJsonFile(int number) const
    {
        return sim::PageFileStem(dir.Path() / "out", number).string() + ".json";
    }

    // The link as the poll thread leaves it once the machine has answered.
    void LinkUp()
    {
        ASSERT_EQ(ReadMachinePara(link), kLinkOk);
        ASSERT_EQ(link.Command(cmd::QueryState), kLinkOk);
    }

    void SetFaults(auto&& change)
    {
        sim::Faults f = sim.machine->CurrentFaults();
        change(f);
        sim.machine->SetFaults(f);
    }

    bool WaitUi(const std::function<bool()>& condition) { return frame.WaitFor(condition, kPatience); }
    bool WaitMachine(const std::function<bool(const sim::Status&)>& condition)
    {
        return sim.machine->WaitFor(condition, kPatience);
    }

    TempDir dir;
    TcpSim sim;
    CMyEth eth;
    CMyUSB usb;
    CMyCommu link{eth, usb, [] { return true; }};
    CSettings settings;
    CSetDisp display;
    CVantrelDoc doc;
    ShiftedFileClock fileClock;
    RecordingFrame frame;
    JobRunner runner;
};

} // namespace vantrel::test
