#pragma once

#include "job/DropImporter.h"
#include "job/FramePort.h"
#include "job/JobProgress.h"
#include "job/KnifePath.h"
#include "job/PageEnd.h"
#include "job/PointList.h"
#include "job/QueueStore.h"
#include "link/LinkChangeLog.h"
#include "link/MachineStatus.h"
#include "link/PageTransfer.h"
#include "model/Page.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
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
    // Where the page queue is saved and the claim folder it owns; empty: the queue is not saved
    // and the data folder is not watched (vantrel-cli send).
    std::string queueFile{};
    DropFolder::Options dropFolder{};
    // Called on the user-interface thread at every end of a start: carried out, failed, cancelled,
    // interrupted (also a page found being worked when the queue is restored), or refused as too
    // large. The one place a page's result is known whole; PageEnd says what it holds.
    std::function<void(const PageEnd& end)> pageEnded{};
    // Called on the user-interface thread when no page of a dropped file is left in the queue: its
    // last page was cut, or the operator removed the pages that were left. Every end of its pages
    // has been told through pageEnded before. `source` is that of its pages; empty when they were
    // restored from a queue saved without it, or when the file was released before this run.
    std::function<void(const ClaimedFile& claim, const PageSource& source)> fileLeft{};
};

// What became of one plot file read into the page list.
struct AddFileResult {
    int load = 0;      // ImportResult or HpglLoadResult (out of memory counts as not opened)
    std::string error; // what failed and where
};

// The job runner: it turns the pages of the document's list into motion on the machine, one page
// at a time, always the first page that still has copies to cut.
//
// Threads. The poll thread keeps the link alive, refreshes the machine state and head position,
// asks the frame to look at the data folder and, in automatic work, to start the next page. The
// job thread exists while one page is being sent and carried out; meanwhile the poll thread makes
// no exchange with the machine (PollExchange), so the two never write the link state together.
// The drop folder's worker (DropImporter) claims and reads dropped files and checks pages against
// the table. All three reach the frame only through FramePort or the results the handlers
// collect; the handlers below run on the user-interface thread only. IsJobRunning (JobThread) is
// set by StartNextPage and cleared by OnPageDone, both on the user-interface thread, so WorkPage
// and PointList, written there before the job thread starts, are left alone until the job thread
// is blocked in its last call.
//
// The queue. Every change of the list goes to the queue's writer (QueueStore) before the handler
// returns, and a page goes to the machine only once the queue that marks it as being worked is on
// the disk. A page's copies count down only when the machine reports it carried out; at 0 the
// page leaves the queue. A page that failed, was cancelled or interrupted keeps its copies and is
// marked; one that does not fit the table is marked with its size against it and nothing else is
// touched.
//
// Ending. RequestStop tells the threads to stop at their next exchange or wait; from then on they
// make no call on the frame, and the last of the poll and job threads to end says so through the
// callback given. The runner keeps WorkPage and PointList until both threads have ended: its
// destructor waits for them.
class JobRunner {
public:
    JobRunner(CVantrelDoc& doc, CSettings& settings, const CSetDisp& display, CMyCommu& link, LinkState& state,
              FramePort& frame, JobRunnerOptions options = {});
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Before the poll thread starts: takes the queue's lock and appends the saved queue to the
    // list, a page saved as being worked marked interrupted. Fails, leaving the queue unsaved and
    // the data folder unwatched, when another program uses the same queue; a damaged queue file
    // is reported and set aside, and the list starts without it.
    Result RestoreQueue();
    // The queue is saved: RestoreQueue took its lock.
    bool QueueSaved() const { return m_queueReady; }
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
    // Reads one plot file, DXF or SVG drawing or page archive of the operator's into the page list
    // through the import door (the test plots).
    AddFileResult AddPltFile(const std::string& path);
    // The operator changed the list or a page in it: the queue is saved, new pages are checked
    // against the table.
    void QueueChanged();
    // Returns once the queue as it stands is on the disk.
    void FlushQueue();
    // Commands 266 and 267: Pause in state 3; Cancel in states 4, 5 and 6.
    void Pause();
    void Cancel();

    // Nothing asked of the drop folder's worker is waiting or in hand.
    bool DropFolderIdle() { return m_importer.Idle(); }
    // JobThread is non-null: a page is being sent or carried out.
    bool IsJobRunning() const { return m_jobBusy; }
    // The list's index of the page being sent or carried out.
    std::optional<size_t> WorkedPage() const;
    const COnePage& WorkPage() const { return m_workPage; }
    const std::vector<PlotPoint>& PointList() const { return m_pointList; }
    // The page under way as the machine will run it, from its start point; the same rules as
    // PointList.
    const KnifePath& JobPath() const { return m_jobPath; }
    // How far the page under way has come, or the last page once it is done (running false). Any
    // thread; the job thread publishes after each block and each head read.
    JobProgress Progress() const;
    PageExtents Extents() const { return m_extents; }

private:
    int StartNextPage(StartRequest request);
    void Refuse(COnePage& page, const PageFit& fit, StartRequest request);
    void TellStop(const COnePage& page, StartRequest request, const std::string& advice);
    void StartProgress(const MachinePara& para, HeadPosition start);
    void CountResult(size_t index, const PageResult& result);
    void EndPage(const COnePage& page, const PageResult& result);
    std::optional<size_t> FindPage(uint64_t id) const;
    void NumberPages();
    void SaveQueue();
    std::optional<FitInputs> CurrentFitInputs() const;
    void CheckNewPages();
    void TakeDropResults();
    void AddImported(ImportedFile& file);
    void ApplyFit(uint64_t id, const PageFit& fit);
    std::string SendFailedText(int code) const;
    PageResult ResultOf(uint8_t endState) const;

    void JobThreadProc();
    bool HeaderTaken(uint8_t before);
    uint8_t WaitJobEnd();
    // Job thread: the tracker's state, made readable by Progress.
    void PublishProgress();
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
    std::function<void(const PageEnd&)> m_pageEnded;
    std::function<void(const ClaimedFile&, const PageSource&)> m_fileLeft;

    COnePage m_workPage;                // WorkPage
    std::vector<PlotPoint> m_pointList; // PointList
    PageExtents m_extents;              // PageMaxX, PageMaxY
    KnifePath m_jobPath;                // JobPath
    ProgressTracker m_tracker;          // written by the job thread while it exists
    mutable std::mutex m_progressMutex;
    JobProgress m_progress;             // Progress, under m_progressMutex
    PageSender m_sender;
    StatePoller m_poller;               // counts PollFailures
    LinkChangeLog m_linkLog;

    // The queue, user-interface thread only unless noted.
    std::unique_ptr<QueueStore> m_store; // null when the queue is not saved
    bool m_queueReady = false;           // the store holds its lock
    uint64_t m_nextId = 1;
    uint64_t m_workedId = 0;             // the page being worked, 0 for none
    uint64_t m_stoppedAt = 0;            // the page automatic work stopped at, told once
    std::map<ClaimedFile, PageSource> m_held; // the claimed files of the pages at the last save
    std::set<ClaimedFile> m_releasing;   // claimed files without pages, until removed
    std::unordered_map<uint64_t, std::shared_ptr<const std::string>> m_geometry; // by page id
    uint64_t m_savedGeneration = 0;
    uint64_t m_startGeneration = 0;      // the save the job thread waits for before it sends
    PageResult m_jobResult;              // set by the job thread before its last call
    HeadPosition m_lastStart;            // the start point read at the last start
    std::chrono::system_clock::time_point m_started; // when the page being worked was started
    std::optional<double> m_estimate;    // its estimated seconds, from the points sent
    std::optional<FitInputs> m_fitInputs; // what the pages in m_checked were checked with
    std::set<uint64_t> m_checked;
    std::optional<std::set<std::string>> m_recover; // claimed names the saved queue lists
    DropImporter m_importer;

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
