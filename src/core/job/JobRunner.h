#pragma once

#include "job/DropFolder.h"
#include "job/FramePort.h"
#include "job/PointList.h"
#include "link/MachineStatus.h"
#include "link/PageTransfer.h"
#include "model/Page.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vantrel {

class CMyCommu;
class LinkState;
class CSetDisp;
class CSettings;
class CVantrelDoc;

// The fixed waits of the poll cycle and of the job thread's completion wait. They pace the
// exchanges with the machine; tests shorten them.
struct JobPace {
    std::chrono::milliseconds pause{100};       // poll start, after the state query, end of a cycle
    std::chrono::milliseconds dataDirPause{50}; // after each data folder scan of the poll thread
    std::chrono::milliseconds queryGap{10};     // job thread, between its exchanges
    std::chrono::milliseconds announcePause = kBlockAnnouncePause;
};

struct JobRunnerOptions {
    JobPace pace;
    DropFolder::Clock fileClock;                        // the file system's clock when empty
    std::chrono::milliseconds settledFileAge = kSettledFileAge;
};

// What became of one plot file read into the page list.
struct AddFileResult {
    int load = 0;              // ImportResult or HpglLoadResult (out of memory counts as not opened)
    bool ours = false;         // failed for a reason of this program's: fonts missing, out of memory
    bool removeFailed = false; // it was to be deleted and could not be
    std::string error;         // what failed and where
};

// The job runner: it turns the head page of the document's list (the page being worked, or the
// next one) into motion on the machine, one page at a time.
//
// Threads. The poll thread keeps the link alive, refreshes the machine state and head position,
// asks the frame to scan the data folder and, in automatic work, to start the next page. The job
// thread exists while one page is being sent and carried out; meanwhile the poll thread makes no
// exchange with the machine (PollExchange), so the two never write the link state together. Both reach the frame only through
// FramePort, whose calls return once the user-interface thread has handled them; the handlers
// below run on that thread only. IsJobRunning (JobThread) is set by StartNextPage and cleared by
// OnPageDone, both on the user-interface thread, so WorkPage and PointList, written there before
// the job thread starts, are left alone until the job thread is blocked in its last call.
//
// Ending. RequestStop tells both threads to stop at their next exchange or wait; from then on they
// make no call on the frame, and the last of them to end says so through the callback given. The
// runner keeps WorkPage and PointList until both threads have ended: its destructor waits for
// them.
class JobRunner {
public:
    JobRunner(CVantrelDoc& doc, CSettings& settings, const CSetDisp& display, CMyCommu& link, LinkState& state,
              FramePort& frame, JobRunnerOptions options = {});
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Starts the poll thread; the main frame does this once, when it is created.
    void StartPollThread();
    // Returns at once: true when both threads have ended already. Otherwise whenStopped is called
    // on the thread that ends last, once it has.
    bool RequestStop(std::function<void()> whenStopped = {});
    // Both threads have ended, or never started.
    bool Stopped() const;
    // RequestStop, then waits for both threads. Not to be called on the thread that handles the
    // frame's calls while one may be on its way: a Qt frame first keeps handling events until
    // Stopped(), and only then destroys the runner.
    void Stop();

    // The frame's handlers, user-interface thread only.
    void OnStartPage(StartRequest request);
    void OnPageDone();
    void OnCheckDataDir();
    // Reads one plot file, DXF or SVG drawing or page archive into the page list through the
    // import door; deleteAfter deletes it once read or rejected.
    AddFileResult AddPltFile(const std::string& path, bool deleteAfter);
    // Commands 266 and 267: Pause in state 3; Cancel in states 4, 5 and 6.
    void Pause();
    void Cancel();

    // JobThread is non-null: a page is being sent or carried out.
    bool IsJobRunning() const { return m_jobBusy; }
    const COnePage& WorkPage() const { return m_workPage; }
    const std::vector<PlotPoint>& PointList() const { return m_pointList; }
    PageExtents Extents() const { return m_extents; }

private:
    int StartNextPage();
    void FailStart(PageCheck check);
    void AddDroppedFile(const std::string& path);
    std::string SendFailedText(int code) const;

    void JobThreadProc();
    void WaitJobEnd();
    void PollThreadProc();
    void PollMachine();
    // Runs one exchange of the poll thread, unless a job thread exists; false when it did not
    // run. The job thread waits for the one in progress before its first exchange, so the two
    // never make exchanges at the same time.
    template <class Exchange>
    bool PollExchange(Exchange exchange);
    bool StopRequested() const { return m_stop; }
    // The last act of each thread: marks it ended and, once both have, calls whenStopped.
    void ThreadEnded(std::atomic<bool>& ended);
    // Waits unless told to stop; false once told.
    bool Wait(std::chrono::milliseconds time);

    CVantrelDoc& m_doc;
    CSettings& m_settings;
    const CSetDisp& m_display;
    CMyCommu& m_link;
    LinkState& m_state;
    FramePort& m_frame;
    JobPace m_pace;

    COnePage m_workPage;                // WorkPage
    std::vector<PlotPoint> m_pointList; // PointList
    PageExtents m_extents;              // PageMaxX, PageMaxY
    PageSender m_sender;
    StatePoller m_poller;               // counts PollFailures
    DropFolder m_dropFolder;

    std::atomic<bool> m_jobBusy{false};
    std::mutex m_pollExchange;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_pollEnded{true};
    std::atomic<bool> m_jobEnded{true};
    std::mutex m_stopMutex;
    std::condition_variable m_stopSignal;
    std::function<void()> m_whenStopped;
    std::thread m_pollThread;
    std::thread m_jobThread;
};

} // namespace vantrel
