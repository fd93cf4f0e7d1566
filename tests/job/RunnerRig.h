#pragma once

#include "PageOutput.h"
#include "TcpSim.h"
#include "TestFiles.h"
#include "doc/VantrelDoc.h"
#include "job/JobRunner.h"
#include "job/LockedFrame.h"
#include "link/CMyUSB.h"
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

// The page queue and the job runner with its threads against the simulated machine over loopback
// TCP, and a frame that records what reached it.
namespace vantrel::test {

// One pen curve of n points along x, step units apart: no step of the preparation changes it.
inline COnePage PenLine(int n, int32_t step = 10)
{
    COnePage page;
    page.m_strName = "line.plt";
    CCurve& curve = page.m_Curves.emplace_back();
    for (int i = 0; i < n; ++i)
        curve.m_pPoints.push_back({i * step, 0});
    return page;
}

// A frame that counts the workers' calls, keeps the messages and notes and times how long each
// piece of work held the user-interface thread: the runner's handlers, and what the test does as
// the operator through Operator.
class RecordingFrame : public LockedFrame {
public:
    RecordingFrame()
        : LockedFrame({.message =
                           [this](const std::string& text) {
                               if (!t_inHandler)
                                   ++messagesOutsideHandlers;
                               std::lock_guard lock(m_mutex);
                               m_messages.push_back(text);
                           },
                       .status =
                           [this](const std::string& text) {
                               std::lock_guard lock(m_mutex);
                               m_notes.push_back(text);
                           }})
    {
    }

    void Attach(JobRunner& runner, PageQueue& queue)
    {
        LockedFrame::Attach(runner, queue);
        m_runner = &runner;
        m_queue = &queue;
    }

    // Runs f as the user-interface thread and notes how long it took.
    template <class F>
    decltype(auto) Operator(F&& f)
    {
        return Ui([&] {
            const Stopwatch watch(longestUiWork);
            const InHandler in;
            return f();
        });
    }

    void startPage(StartRequest request) override
    {
        Operator([&] {
            m_runner->OnStartPage(request);
            ++starts;
        });
    }
    void pageDone() override
    {
        Operator([&] {
            m_runner->OnPageDone();
            ++pagesDone;
        });
    }
    void checkDataDir() override
    {
        Operator([&] {
            m_queue->OnCheckDataDir();
            ++scans;
        });
    }

    // The plot view drawn: a page shown, or drawn again.
    void showPage(size_t) override { ++draws; }
    void redrawView() override { ++draws; }

    std::vector<std::string> Messages()
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    std::vector<std::string> Notes()
    {
        std::lock_guard lock(m_mutex);
        return m_notes;
    }

    std::atomic<int> starts{0};
    std::atomic<int> pagesDone{0};
    std::atomic<int> scans{0};
    std::atomic<int> draws{0};
    std::atomic<std::chrono::nanoseconds> longestUiWork{};
    // Messages a worker told by itself instead of through a handler of the user-interface thread:
    // in the window it would have waited for a box.
    std::atomic<int> messagesOutsideHandlers{0};

private:
    static inline thread_local bool t_inHandler = false;
    struct InHandler {
        InHandler() { t_inHandler = true; }
        ~InHandler() { t_inHandler = false; }
    };

    class Stopwatch {
    public:
        explicit Stopwatch(std::atomic<std::chrono::nanoseconds>& longest) : m_longest(longest) {}
        ~Stopwatch()
        {
            const std::chrono::nanoseconds took = std::chrono::steady_clock::now() - m_start;
            if (took > m_longest.load())
                m_longest = took;
        }

    private:
        std::atomic<std::chrono::nanoseconds>& m_longest;
        std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    };

    JobRunner* m_runner = nullptr;
    PageQueue* m_queue = nullptr;
    std::mutex m_mutex;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_notes;
};

struct RigOptions {
    double machineSpeed = 1000.0;
    std::chrono::milliseconds bootTime{0}; // machine time
    bool autoConfirm = false;
    std::chrono::milliseconds replyTimeout = kReplyTimeout;
    bool clearFinished = false;
    // How long a dropped file must stand unchanged; the two scans that must see it are enough.
    std::chrono::milliseconds settledAge{0};
    // The program's folders (program/, data/, out/) in this folder instead of one of the rig's own,
    // so that a second rig finds what the first left.
    std::filesystem::path home{};
    std::function<void(const PageEnd&)> pageEnded{};
    std::function<void(const ClaimedFile&, const PageSource&)> fileLeft{};
    // The runner's waits, a millisecond each; the block pauses skipped.
    JobPace pace{.pause = 1ms, .dataDirPause = 1ms, .queryGap = 1ms, .announcePause = 0ms};
    // The saved queue is expected to come back whole; otherwise the test looks at `restored`.
    bool restoreWhole = true;
};

inline sim::MachineConfig WritingMachine(const std::filesystem::path& out, const RigOptions& options)
{
    sim::MachineConfig config = FastMachine();
    config.outDir = out;
    config.speed = options.machineSpeed;
    config.bootTime = options.bootTime;
    config.autoConfirm = options.autoConfirm;
    config.clearFinished = options.clearFinished;
    return config;
}

inline PageQueueOptions QueueOptionsIn(const std::filesystem::path& home, const RigOptions& options)
{
    PageQueueOptions queue;
    queue.queueFile = (home / "program" / "vantrel.queue").string();
    queue.dropFolder.settledAge = options.settledAge;
    queue.pageEnded = options.pageEnded;
    queue.fileLeft = options.fileLeft;
    return queue;
}

class RunnerRig {
public:
    explicit RunnerRig(const RigOptions& options = {})
        : home(options.home.empty() ? dir.Path() : options.home), sim(WritingMachine(home / "out", options)),
          eth(state, [] { return kLoopbackIp; }, {.port = sim.Port(), .replyTimeout = options.replyTimeout}),
          doc(settings), queue(doc, settings, display, state, frame, Prepared(options)),
          runner(queue, settings, display, link, state, frame, options.pace)
    {
        frame.Attach(runner, queue);
        restored = frame.Ui([this] { return queue.Restore(); });
        EXPECT_TRUE(restored.ok() || !options.restoreWhole) << restored.message;
        EXPECT_TRUE(sim.machine->WaitForState(mstate::Ready, kPatience));
    }

    std::filesystem::path DataDir() const { return home / "data"; }
    std::string QueueFile() const { return (home / "program" / "vantrel.queue").string(); }
    std::filesystem::path PageJsonFile(int number) const
    {
        return sim::PageFileStem(home / "out", number).string() + ".json";
    }

    // The settings and folders, made before the queue, which is restored from them.
    PageQueueOptions Prepared(const RigOptions& options)
    {
        SetDefaults(settings, display);
        settings.MakePathsIn((home / "program").string());
        std::filesystem::create_directories(home / "program");
        std::filesystem::create_directories(DataDir());
        settings.WriteFontFiles();
        settings.DataDir = DataDir().string() + "/";
        settings.ConnectViaNet = 1;
        display.Language = 1;
        return QueueOptionsIn(home, options);
    }

    // One look at the data folder as the poll thread makes it, waited for until the worker has
    // finished it; what it read reaches the list at the next look.
    void ScanDataFolder()
    {
        frame.checkDataDir();
        EXPECT_TRUE(WaitUi([this] { return queue.DropFolderIdle(); }));
    }

    // The link as the poll thread leaves it once the machine has answered.
    void LinkUp()
    {
        ASSERT_EQ(ReadMachinePara(link, state), kLinkOk);
        ASSERT_EQ(link.Command(cmd::QueryState), kLinkOk);
    }

    // As the operator adds a page.
    void AddPage(COnePage page)
    {
        frame.Ui([&] { doc.AddPages({std::move(page)}, PageCommandKind::AddFiles); });
    }
    // The list replaced, as the operator would: on the user-interface thread.
    void SetPages(std::vector<COnePage> pages)
    {
        doc.DeleteAllPages();
        doc.AddPages(std::move(pages), PageCommandKind::AddFiles);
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
    std::filesystem::path home;
    TcpSim sim;
    LinkState state;
    CMyEth eth;
    CMyUSB usb{state};
    CMyCommu link{eth};
    CSettings settings;
    CSetDisp display;
    CVantrelDoc doc;
    RecordingFrame frame;
    PageQueue queue;
    JobRunner runner;
    Result restored;
};

} // namespace vantrel::test
